/*
 * Reads one target's entries from the handoff plan. There are three nested mappings keyed by
 * target, and each is fetched with get_nested_mapping_item; an absent entry leaves that member of
 * the spec empty. Projected columns must be a sequence of str that is not itself a str. Rename and
 * type-expectation entries must be a dict of str to str, kept as pairs in dict iteration order. A
 * lookup failure is passed on unchanged, while a malformed entry is wrapped in a message naming
 * what failed and the target.
 */
#include "output/handoff_target_spec.hpp"

#include "output/plan_reader.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

// A list of texts; a lone str is refused instead of being read character by character.
Result<std::vector<std::string>> text_sequence(PyObject* object) {
    // A str is itself a sequence, so without the is_str check "col" would become three one-letter
    // columns instead of failing with a TypeError.
    if (py::is_str(object) || !PySequence_Check(object)) {
        return fail("TypeError: expected a sequence of str, got " + py::type_name(object));
    }
    auto items = py::sequence_items(object);
    if (!items) {
        return fail(items.error().display());
    }
    std::vector<std::string> texts;
    texts.reserve(items->size());
    // One non-str item fails the whole read; no partial list is returned.
    for (const py::Ref& item : *items) {
        auto text = py::str_view(item.get());
        if (!text) {
            return fail(text.error().display());
        }
        texts.emplace_back(*text);
    }
    return texts;
}

Result<NamePairs> text_mapping(PyObject* object) {
    // Only a dict is accepted, not any mapping; anything else fails with its type named.
    if (!py::is_dict(object)) {
        return fail("TypeError: expected a mapping of str to str, got " + py::type_name(object));
    }
    NamePairs pairs;
    // The first key or value that is not a str ends the walk, and its error becomes the result.
    // Dict keys are unique, so each source name appears once in the pairs.
    auto visited = py::dict_for_each(object, [&](PyObject* key, PyObject* value) -> py::PyResult<void> {
        auto key_text = py::str_view(key);
        if (!key_text) {
            return std::unexpected(std::move(key_text.error()));
        }
        auto value_text = py::str_view(value);
        if (!value_text) {
            return std::unexpected(std::move(value_text.error()));
        }
        pairs.emplace_back(std::string(*key_text), std::string(*value_text));
        return {};
    });
    if (!visited) {
        return fail(visited.error().display());
    }
    return pairs;
}

// Example: ("rename map", "t1", "TypeError: x") gives "failed to deserialize rename map for 't1':
// TypeError: x".
std::string deserialize_error(std::string_view what, std::string_view target, std::string_view detail) {
    std::string message = "failed to deserialize ";
    message += what;
    message += " for '";
    message += target;
    message += "': ";
    message += detail;
    return message;
}

}  // namespace

Result<OutputHandoffTargetSpec> read_handoff_target_spec(PyObject* handoff_plan, std::string_view target) {
    OutputHandoffTargetSpec spec;

    // An error here means the lookup itself broke; an empty optional means the target has no
    // entry, and only a present entry is parsed.
    auto projected = get_nested_mapping_item(handoff_plan, "projected_columns_by_target", target);
    if (!projected) {
        return fail(std::move(projected.error()));
    }
    if (projected->has_value()) {
        auto columns = text_sequence((*projected)->get());
        if (!columns) {
            return fail(deserialize_error("projected columns", target, columns.error()));
        }
        spec.projected_columns = std::move(*columns);
    }

    auto renames = get_nested_mapping_item(handoff_plan, "rename_map_by_target", target);
    if (!renames) {
        return fail(std::move(renames.error()));
    }
    if (renames->has_value()) {
        auto pairs = text_mapping((*renames)->get());
        if (!pairs) {
            return fail(deserialize_error("rename map", target, pairs.error()));
        }
        spec.rename_map = std::move(*pairs);
    }

    auto expectations = get_nested_mapping_item(handoff_plan, "type_expectations_by_target", target);
    if (!expectations) {
        return fail(std::move(expectations.error()));
    }
    if (expectations->has_value()) {
        auto pairs = text_mapping((*expectations)->get());
        if (!pairs) {
            return fail(deserialize_error("type expectations", target, pairs.error()));
        }
        spec.type_expectations = std::move(*pairs);
    }
    // A spec with every entry absent is still returned; has_spec then reports false.
    return spec;
}

}  // namespace vantrel::output
