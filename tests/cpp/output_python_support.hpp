#pragma once
// Embedded interpreter for C++ tests that build or inspect Python objects (pyarrow included).

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::testing_support {

// Starts the interpreter once for the whole test binary; it is never finalised because extension
// modules such as pyarrow do not support re-initialisation.
inline void ensure_python() {
    if (!Py_IsInitialized()) {
        Py_InitializeEx(0);
    }
}

// A fresh namespace dict with builtins, for running test snippets.
inline py::Ref new_namespace() {
    ensure_python();
    py::Ref globals = py::Ref::steal(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    return globals;
}

// Runs statements in the namespace; a Python failure fails the test with the exception text.
inline void run(PyObject* globals, const std::string& code) {
    py::Ref result = py::Ref::steal(PyRun_String(code.c_str(), Py_file_input, globals, globals));
    if (!result) {
        FAIL() << "python failed: " << py::PyError::fetch().display() << "\n" << code;
    }
}

// Evaluates one expression in the namespace; null (and a test failure) when it raises.
inline py::Ref eval(PyObject* globals, const std::string& expression) {
    py::Ref result = py::Ref::steal(PyRun_String(expression.c_str(), Py_eval_input, globals, globals));
    if (!result) {
        ADD_FAILURE() << "python failed: " << py::PyError::fetch().display() << "\n" << expression;
    }
    return result;
}

inline std::string repr(PyObject* object) {
    py::Ref text = py::Ref::steal(PyObject_Repr(object));
    if (!text) return "<repr failed: " + py::PyError::fetch().display() + ">";
    return PyUnicode_AsUTF8(text.get());
}

class PythonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_python(); }
    void SetUp() override { globals_ = new_namespace(); }
    void run(const std::string& code) { testing_support::run(globals_.get(), code); }
    py::Ref eval(const std::string& expression) { return testing_support::eval(globals_.get(), expression); }
    py::Ref globals_;
};

}  // namespace vantrel::testing_support
