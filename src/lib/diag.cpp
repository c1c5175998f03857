/*
 * Builds the Python dictionaries that report engine errors. diag creates one record.
 * result_with_diagnostic appends that record to the caller's list and stores the list in the
 * result dictionary. invalid_ast_payload_result fixes the code and location used for programs that
 * could not be read.
 */
#include "lib/diag.hpp"

#include <string>

#include "python/objects.hpp"

namespace vantrel::lib {

py::PyResult<py::Ref> diag(std::string_view code, std::string_view location, std::string_view message) {
    auto record = py::new_dict();
    if (!record) {
        return record;
    }
    // Python dicts keep insertion order, so the order of this array is the key order of the
    // record; severity is always "error".
    const std::pair<std::string_view, std::string_view> entries[] = {
        {"code", code}, {"severity", "error"}, {"location", location}, {"message", message}};
    for (const auto& [key, text] : entries) {
        auto value = py::make_str(text);
        if (!value) {
            return value;
        }
        // Any failed string creation or insertion returns its error, and the partly filled record
        // is dropped.
        if (auto status = py::dict_set(record->get(), key, value->get()); !status) {
            return std::unexpected(std::move(status.error()));
        }
    }
    return record;
}

py::PyResult<py::Ref> result_with_diagnostic(PyObject* result, PyObject* diagnostics, std::string_view code,
                                             std::string_view location, std::string_view message) {
    auto record = diag(code, location, message);
    if (!record) {
        return record;
    }
    if (auto status = py::list_append(diagnostics, record->get()); !status) {
        return std::unexpected(std::move(status.error()));
    }
    if (auto status = py::dict_set(result, "diagnostics", diagnostics); !status) {
        return std::unexpected(std::move(status.error()));
    }
    // result is borrowed from the caller, so the returned Ref is a new reference alongside the
    // caller's own.
    return py::Ref::borrow(result);
}

py::PyResult<py::Ref> invalid_ast_payload_result(PyObject* result, PyObject* diagnostics, std::string_view detail) {
    std::string message = "Engine native parser/runtime failed to deserialize AST payload: ";
    message += detail;
    // Every failure of this kind uses the same code and the location "ast"; only the detail text
    // differs.
    return result_with_diagnostic(result, diagnostics, kAstDeserializeFailed, "ast", message);
}

}  // namespace vantrel::lib
