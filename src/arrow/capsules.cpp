/*
 * Wraps Arrow C structures in Python capsules and reads a stream back out of one. Each capsule
 * owns a heap copy of a structure moved from the caller. Its destructor calls the structure's
 * release callback if that is still set, then deletes the copy. A consumer that moved the
 * structure out therefore leaves only memory to free.
 */
#include "arrow/capsules.hpp"

#include <memory>

#include "python/objects.hpp"

namespace vantrel::arrow {
namespace {

template <class Struct>
void destroy_owned(PyObject* capsule, const char* name) {
    // Null means a wrong name or an invalid capsule; the structure cannot be reached, so nothing
    // is released.
    auto* owned = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (owned == nullptr) {
        // Destructors must not leave an exception behind.
        PyErr_Clear();
        return;
    }
    if (owned->release != nullptr) {
        owned->release(owned);
    }
    delete owned;
}

void destroy_schema(PyObject* capsule) { destroy_owned<ArrowSchema>(capsule, kSchemaCapsuleName); }
void destroy_array(PyObject* capsule) { destroy_owned<ArrowArray>(capsule, kArrayCapsuleName); }
void destroy_stream(PyObject* capsule) { destroy_owned<ArrowArrayStream>(capsule, kStreamCapsuleName); }

template <class Struct>
py::PyResult<py::Ref> owning_capsule(Struct& source, const char* name, PyCapsule_Destructor destructor) {
    auto owned = std::make_unique<Struct>(take_struct(source));
    auto capsule = py::make_capsule(owned.get(), name, destructor);
    if (!capsule) {
        // The capsule never took the structure: hand it back so the caller's release still applies.
        source = take_struct(*owned);
        return capsule;
    }
    // Ownership passes to the capsule only once it exists; release() stops the unique_ptr from
    // deleting the structure.
    owned.release();
    return capsule;
}

}  // namespace

py::PyResult<ArrowArrayStream*> stream_in_capsule(PyObject* capsule) {
    void* pointer = PyCapsule_GetPointer(capsule, kStreamCapsuleName);
    if (pointer == nullptr) {
        return py::fetch_error();
    }
    return static_cast<ArrowArrayStream*>(pointer);
}

py::PyResult<py::Ref> schema_capsule(ArrowSchema& schema) {
    return owning_capsule(schema, kSchemaCapsuleName, destroy_schema);
}

py::PyResult<py::Ref> array_capsule(ArrowArray& array) { return owning_capsule(array, kArrayCapsuleName, destroy_array); }

py::PyResult<py::Ref> stream_capsule(ArrowArrayStream& stream) {
    return owning_capsule(stream, kStreamCapsuleName, destroy_stream);
}

}  // namespace vantrel::arrow
