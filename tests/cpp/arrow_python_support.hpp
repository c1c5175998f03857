#pragma once
// An embedded interpreter for tests that take real Arrow data from pyarrow through the C interfaces.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "python/objects.hpp"
#include "python/ref.hpp"

namespace vantrel::arrow::testing {

class PyArrowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Py_IsInitialized()) {
            Py_Initialize();
        }
    }

    // Runs `code` with pyarrow imported as `pa` and the given objects bound to their names, and returns
    // the value it leaves in `result`.
    static py::Ref run(const std::string& code, const std::vector<std::pair<const char*, PyObject*>>& bound = {}) {
        py::Ref globals = py::Ref::steal(PyDict_New());
        PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
        for (const auto& [name, object] : bound) {
            PyDict_SetItemString(globals.get(), name, object);
        }
        std::string program = "import pyarrow as pa\nimport decimal, datetime\n" + code;
        py::Ref done = py::Ref::steal(PyRun_String(program.c_str(), Py_file_input, globals.get(), globals.get()));
        if (!done) {
            PyErr_Print();
            ADD_FAILURE() << "Python code failed:\n" << code;
            return {};
        }
        return py::Ref::borrow(PyDict_GetItemString(globals.get(), "result"));
    }

    // The stream capsule of a reader or table built by `code`.
    static py::Ref stream_capsule_of(const std::string& code) {
        return run(code + "\nresult = result.__arrow_c_stream__()");
    }
};

}  // namespace vantrel::arrow::testing
