/*
 * Reads the payload dict's input_streams, apply_registry and format_catalog_payload entries into a
 * PayloadInputs, checking each type and returning the first Python error met. input_streams must
 * be present and a dict. The other two are optional, but when present they must be dicts, every
 * registry key must be a str, and the catalogue's "formats" entry, if there is one, must be a
 * dict. Errors from the dict lookups themselves are passed on unchanged.
 */
#include "runtime/payload_inputs.hpp"

#include "python/objects.hpp"

namespace vantrel::runtime {

namespace {

// Walks every registry key and leaves the values unchecked; the first key that is not a str ends
// the walk with a TypeError naming that key's type.
py::PyResult<void> require_str_keys(PyObject* registry) {
    return py::dict_for_each(registry, [](PyObject* key, PyObject*) -> py::PyResult<void> {
        if (!py::is_str(key)) {
            return std::unexpected(py::PyError::type_error("'" + py::type_name(key) + "' object cannot be converted to 'PyString'"));
        }
        return {};
    });
}

}  // namespace

py::PyResult<PayloadInputs> read_payload_inputs(PyObject* payload) {
    PayloadInputs inputs;

    auto streams = py::dict_get(payload, "input_streams");
    if (!streams) return std::unexpected(std::move(streams.error()));
    // dict_get has two kinds of result: an error for a failed lookup, or an empty inner optional
    // for an absent key. Absence becomes a ValueError only for this required key.
    if (!streams->has_value()) return std::unexpected(py::PyError::value_error("payload.input_streams is required"));
    if (!py::is_dict((*streams)->get())) {
        return std::unexpected(py::PyError::value_error("payload.input_streams must be a dict"));
    }
    inputs.input_streams = std::move(**streams);

    auto registry = py::dict_get(payload, "apply_registry");
    if (!registry) return std::unexpected(std::move(registry.error()));
    if (registry->has_value()) {
        if (!py::is_dict((*registry)->get())) {
            return std::unexpected(py::PyError::value_error("payload.apply_registry must be a dict"));
        }
        if (auto status = require_str_keys((*registry)->get()); !status) return std::unexpected(std::move(status.error()));
        inputs.apply_registry = std::move(**registry);
    }

    auto catalog = py::dict_get(payload, "format_catalog_payload");
    if (!catalog) return std::unexpected(std::move(catalog.error()));
    if (catalog->has_value()) {
        PyObject* catalog_object = (*catalog)->get();
        if (!py::is_dict(catalog_object)) {
            return std::unexpected(py::PyError::value_error("payload.format_catalog_payload must be a dict"));
        }
        auto formats = py::dict_get(catalog_object, "formats");
        if (!formats) return std::unexpected(std::move(formats.error()));
        // Only the type of formats is checked, and an absent formats key passes; the whole
        // catalogue dict is kept, not the formats entry.
        if (formats->has_value() && !py::is_dict((*formats)->get())) {
            return std::unexpected(py::PyError::value_error("payload.format_catalog_payload.formats must be a dict"));
        }
        inputs.format_catalog = std::move(**catalog);
    }
    return inputs;
}

}  // namespace vantrel::runtime
