#include "lib/render_diagnostics.hpp"

namespace vantrel::lib {

py::PyResult<py::Ref> render_diagnostics_annotated(PyObject* /*payload*/) {
    return std::unexpected(py::PyError::runtime_error("render_diagnostics_annotated is not available yet"));
}

}  // namespace vantrel::lib
