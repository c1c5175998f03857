#pragma once
// What execute_block does once the typed program has been read and validated: lowering, the
// driver's checks, setup, the row loop and the export hang off this function.

#include "python/error.hpp"
#include "python/ref.hpp"
#include "runtime/driver.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::lib {

// `result` and `diagnostics` are the call's result dictionary and its (empty) diagnostics list;
// `started` is when the call began (the import phase counts from there).
py::PyResult<py::Ref> execute_typed_program(PyObject* payload, PyObject* result, PyObject* diagnostics,
                                            typed_ast::TypedAstPayload program, runtime::Clock::time_point started);

}  // namespace vantrel::lib
