/*
 * Runs an embedded CPython interpreter for the test binary. A global gtest environment starts it
 * before any test and keeps it running until exit. Python code runs in one dictionary that is
 * created lazily and shared by eval_python and run_python, so helpers that run_python defines stay
 * visible to later expressions.
 */
#include "python_interpreter.hpp"

#include <gtest/gtest.h>

#include "python/error.hpp"

namespace vantrel::testing {
namespace {

class PythonInterpreterEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Shared with other suites of the binary. It is never finalised: extension modules such as
        // pyarrow do not survive it, and other suites may still hold references at exit.
        if (!Py_IsInitialized()) Py_InitializeEx(0);
    }
    // The shared namespace is released at teardown while the interpreter is still running, because
    // the interpreter is never finalised.
    void TearDown() override { namespace_.reset(); }
    static py::Ref namespace_;
};

py::Ref PythonInterpreterEnvironment::namespace_;

// Registering at static initialisation makes gtest run SetUp before the first test; gtest takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PythonInterpreterEnvironment);

PyObject* globals() {
    py::Ref& scope = PythonInterpreterEnvironment::namespace_;
    if (!scope) {
        scope = py::Ref::steal(PyDict_New());
        PyDict_SetItemString(scope.get(), "__builtins__", PyEval_GetBuiltins());
        py::Ref imported =
            py::Ref::steal(PyRun_String("import datetime, decimal", Py_file_input, scope.get(), scope.get()));
        // A failed import is reported against the current test, but the dictionary is kept, so
        // later calls do not retry the import.
        if (!imported) ADD_FAILURE() << "cannot import datetime and decimal: " << take_python_error();
    }
    return scope.get();
}

py::Ref run(std::string_view code, int start) {
    std::string text(code);
    // The same dictionary serves as globals and locals, so top-level names that a statement
    // defines land where later expressions look them up.
    py::Ref result = py::Ref::steal(PyRun_String(text.c_str(), start, globals(), globals()));
    if (!result) ADD_FAILURE() << "Python raised for `" << text << "`: " << take_python_error();
    return result;
}

}  // namespace

py::Ref eval_python(std::string_view expression) { return run(expression, Py_eval_input); }

void run_python(std::string_view statements) { run(statements, Py_file_input); }

std::string take_python_error() {
    // Returns an empty string when no exception is pending, which keeps error-message
    // concatenation harmless on paths that did not raise.
    if (!PyErr_Occurred()) return {};
    return py::PyError::fetch().display();
}

}  // namespace vantrel::testing
