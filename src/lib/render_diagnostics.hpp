#pragma once

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::lib {

// Renders diagnostic records as one text; `payload` is a dict (checked by the caller).
py::PyResult<py::Ref> render_diagnostics_annotated(PyObject* payload);

}  // namespace vantrel::lib
