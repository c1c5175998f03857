#pragma once
// Owning reference to a Python object. Business code holds every PyObject* it owns in a Ref and never
// calls Py_DECREF itself; borrowed references are passed as plain PyObject* parameters.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace vantrel::py {

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }

    // Takes over a new reference (may be null).
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Adds a reference to a borrowed object.
    static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference to the caller (for returning to the interpreter or stealing APIs).
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    Ref clone() const noexcept { return borrow(object_); }
    void reset() noexcept { Py_CLEAR(object_); }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

}  // namespace vantrel::py
