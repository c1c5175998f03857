#pragma once

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::lib {

// Runs one program over its input streams; `payload` is a dict (checked by the caller).
py::PyResult<py::Ref> execute_block(PyObject* payload);

}  // namespace vantrel::lib
