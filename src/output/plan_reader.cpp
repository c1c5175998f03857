/*
 * Reads entries from the front end's plan objects, whichever of three forms they take.
 * get_attr_or_item tries, in order, a dict lookup, a call to the object's `get` method and
 * attribute access, and reports absence as an empty optional rather than an error.
 * get_nested_mapping_item reads the outer key that way, then looks the inner key up in the result
 * by dict lookup or `get`. Error messages name the key being read, and nested ones name both
 * levels.
 */
#include "output/plan_reader.hpp"

#include <string>

#include "python/objects.hpp"

namespace vantrel::output {
namespace {

std::string quoted(std::string_view key) { return "'" + std::string(key) + "'"; }

std::string mapping_read_error(std::string_view key, const py::PyError& error) {
    return "failed to read " + quoted(key) + " from mapping: " + error.display();
}

std::string nested_read_error(std::string_view outer, std::string_view inner, const py::PyError& error) {
    return "failed to read '" + std::string(outer) + "[" + std::string(inner) + "]': " + error.display();
}

// Calls object.get(key); None counts as absent.
py::PyResult<std::optional<py::Ref>> call_get(PyObject* object, PyObject* key) {
    auto value = py::call_method(object, "get", {key});
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if (py::is_none(value->get())) {
        return std::optional<py::Ref>();
    }
    return std::optional<py::Ref>(std::move(*value));
}

}  // namespace

Result<std::optional<py::Ref>> get_attr_or_item(PyObject* object, std::string_view key) {
    auto key_object = py::make_str(key);
    if (!key_object) {
        return fail(mapping_read_error(key, key_object.error()));
    }
    if (py::is_dict(object)) {
        auto value = py::dict_get(object, key_object->get());
        if (!value) {
            return fail(mapping_read_error(key, value.error()));
        }
        return std::move(*value);
    }
    auto getter = py::get_attr_optional(object, "get");
    if (!getter) {
        return fail(mapping_read_error(key, getter.error()));
    }
    // Any object with a `get` attribute is read through that call and never falls back to
    // attributes. A `get` that returns None counts as absent.
    if (getter->has_value()) {
        auto value = py::call((*getter)->get(), {key_object->get()});
        if (!value) {
            return fail(mapping_read_error(key, value.error()));
        }
        if (py::is_none(value->get())) {
            return std::optional<py::Ref>();
        }
        return std::optional<py::Ref>(std::move(*value));
    }
    // The attribute lookup takes a null-terminated name, so the key is copied into a std::string
    // first.
    std::string attribute_name(key);
    auto attribute = py::get_attr_optional(object, attribute_name.c_str());
    if (!attribute) {
        return fail("failed to read attribute " + quoted(key) + ": " + attribute.error().display());
    }
    return std::move(*attribute);
}

Result<std::optional<py::Ref>> get_nested_mapping_item(PyObject* object, std::string_view outer,
                                                       std::string_view inner) {
    auto outer_value = get_attr_or_item(object, outer);
    if (!outer_value) {
        return fail(std::move(outer_value.error()));
    }
    // An absent outer entry makes the inner entry absent as well, not an error.
    if (!outer_value->has_value()) {
        return std::optional<py::Ref>();
    }
    PyObject* mapping = (*outer_value)->get();
    auto inner_key = py::make_str(inner);
    if (!inner_key) {
        return fail(nested_read_error(outer, inner, inner_key.error()));
    }
    // The inner level is read only by dict lookup or a `get` call, without the attribute fallback
    // used at the outer level.
    auto value = py::is_dict(mapping) ? py::dict_get(mapping, inner_key->get()) : call_get(mapping, inner_key->get());
    if (!value) {
        return fail(nested_read_error(outer, inner, value.error()));
    }
    return std::move(*value);
}

}  // namespace vantrel::output
