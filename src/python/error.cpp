/*
 * Captures, raises and formats Python exceptions. fetch moves the pending exception out of the
 * interpreter into owned references, normalised so the value is an exception instance. The named
 * constructors build an exception by setting the indicator and fetching it back, so they have the
 * same shape as one raised by Python. restore hands ownership back to the indicator. message and
 * display format the exception while keeping any exception pending at that moment intact.
 */
#include "python/error.hpp"

#include <string>

namespace vantrel::py {
namespace {

// If decoding fails, the Python error is cleared and an empty string is returned. display then
// shows only the type name.
std::string utf8_of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) {
        PyErr_Clear();
        return {};
    }
    return std::string(data, static_cast<size_t>(size));
}

}  // namespace

PyError PyError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // With nothing pending, a RuntimeError describing that state is built and returned in its
    // place.
    if (type == nullptr) {
        return runtime_error("error return without exception set");
    }
    // Normalisation turns a lazily stored value, such as a bare string, into an instance of the
    // type, so str() of value_ yields the message.
    PyErr_NormalizeException(&type, &value, &traceback);
    return PyError(Ref::steal(type), Ref::steal(value), Ref::steal(traceback));
}

PyError PyError::of_type(PyObject* exception_type, std::string_view message) {
    PyObject* text = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    // If the message string itself cannot be created, the error raised by that failure is returned
    // instead.
    if (text == nullptr) {
        return fetch();
    }
    PyErr_SetObject(exception_type, text);
    Py_DECREF(text);
    return fetch();
}

PyError PyError::value_error(std::string_view message) { return of_type(PyExc_ValueError, message); }
PyError PyError::type_error(std::string_view message) { return of_type(PyExc_TypeError, message); }
PyError PyError::runtime_error(std::string_view message) { return of_type(PyExc_RuntimeError, message); }

// Releasing the three references empties this object, because PyErr_Restore takes them over.
void PyError::restore() && {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

bool PyError::is_instance_of(PyObject* exception_type) const {
    return type_ && PyErr_GivenExceptionMatches(type_.get(), exception_type);
}

std::string PyError::type_name() const {
    if (!type_ || !PyType_Check(type_.get())) {
        return "Exception";
    }
    return reinterpret_cast<PyTypeObject*>(type_.get())->tp_name;
}

std::string PyError::message() const {
    if (!value_) {
        return {};
    }
    // Formatting must not disturb an exception that the caller may be handling.
    PyObject* saved_type = nullptr;
    PyObject* saved_value = nullptr;
    PyObject* saved_traceback = nullptr;
    PyErr_Fetch(&saved_type, &saved_value, &saved_traceback);
    std::string result;
    if (PyObject* text = PyObject_Str(value_.get())) {
        result = utf8_of(text);
        Py_DECREF(text);
    } else {
        PyErr_Clear();
        result = "<exception str() failed>";
    }
    PyErr_Restore(saved_type, saved_value, saved_traceback);
    return result;
}

std::string PyError::display() const {
    std::string name = type_name();
    // Builtin exception types print without their module, as the interpreter does.
    if (auto dot = name.rfind('.'); dot != std::string::npos) {
        name = name.substr(dot + 1);
    }
    std::string text = message();
    return text.empty() ? name : name + ": " + text;
}

}  // namespace vantrel::py
