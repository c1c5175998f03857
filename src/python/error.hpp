#pragma once
// A Python exception taken out of the interpreter's error indicator so that it can travel as a value
// (PyResult) through engine code and be raised again at the module boundary.

#include <expected>
#include <string>
#include <string_view>

#include "python/ref.hpp"

namespace vantrel::py {

class PyError {
public:
    // Takes the pending exception out of the indicator (which is left clear). When nothing is pending,
    // a SystemError describes the broken contract instead.
    static PyError fetch();
    static PyError value_error(std::string_view message);
    static PyError type_error(std::string_view message);
    static PyError runtime_error(std::string_view message);
    static PyError of_type(PyObject* exception_type, std::string_view message);

    // Puts the exception back into the indicator; the caller then returns NULL to the interpreter.
    void restore() &&;
    bool is_instance_of(PyObject* exception_type) const;
    // "TypeName: message", or just "TypeName" when the message is empty.
    std::string display() const;
    // str() of the exception value.
    std::string message() const;
    std::string type_name() const;

private:
    PyError(Ref type, Ref value, Ref traceback)
        : type_(std::move(type)), value_(std::move(value)), traceback_(std::move(traceback)) {}
    Ref type_;
    Ref value_;
    Ref traceback_;
};

template <class T>
using PyResult = std::expected<T, PyError>;

inline std::unexpected<PyError> fetch_error() { return std::unexpected<PyError>(PyError::fetch()); }

}  // namespace vantrel::py
