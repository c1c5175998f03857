#pragma once
// The one builder of diagnostic records, and the early-failure result of execute_block.

#include <string_view>

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::lib {

inline constexpr std::string_view kAstDeserializeFailed = "PARSE_ENGINE_AST_DESERIALIZE_FAILED";

// A new record {code, severity: "error", location, message}, keys in that order.
py::PyResult<py::Ref> diag(std::string_view code, std::string_view location, std::string_view message);

// Appends one record to `diagnostics`, stores the list under "diagnostics" in `result` and returns a
// new reference to `result`.
py::PyResult<py::Ref> result_with_diagnostic(PyObject* result, PyObject* diagnostics, std::string_view code,
                                             std::string_view location, std::string_view message);

// The result of a call whose program could not be read, validated or lowered.
py::PyResult<py::Ref> invalid_ast_payload_result(PyObject* result, PyObject* diagnostics, std::string_view detail);

}  // namespace vantrel::lib
