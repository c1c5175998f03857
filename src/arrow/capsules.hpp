#pragma once
// Arrow C structures inside Python capsules, under the capsule names the PyCapsule interface uses:
// "arrow_schema", "arrow_array" and "arrow_array_stream".

#include "arrow/abi.hpp"
#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::arrow {

inline constexpr const char* kSchemaCapsuleName = "arrow_schema";
inline constexpr const char* kArrayCapsuleName = "arrow_array";
inline constexpr const char* kStreamCapsuleName = "arrow_array_stream";

// The stream held by a capsule named "arrow_array_stream" (still owned by the capsule; move it out with
// StreamReader::open). Fails with the interpreter's error for another name or an invalid capsule.
py::PyResult<ArrowArrayStream*> stream_in_capsule(PyObject* capsule);

// Capsules that own a structure moved onto the heap; their destructor releases it unless a consumer
// has taken it (left it released), then frees the memory. The source structure is left released.
py::PyResult<py::Ref> schema_capsule(ArrowSchema& schema);
py::PyResult<py::Ref> array_capsule(ArrowArray& array);
py::PyResult<py::Ref> stream_capsule(ArrowArrayStream& stream);

}  // namespace vantrel::arrow
