#include "lib/execute_typed_program.hpp"

#include "lib/diag.hpp"

namespace vantrel::lib {

py::PyResult<py::Ref> execute_typed_program(PyObject* /*payload*/, PyObject* result, PyObject* diagnostics,
                                            typed_ast::TypedAstPayload /*program*/) {
    // Lowering and the driver are not part of this build yet; a valid program stops here.
    return invalid_ast_payload_result(result, diagnostics,
                                      "typed program lowering is not supported by this build yet");
}

}  // namespace vantrel::lib
