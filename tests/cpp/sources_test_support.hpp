#pragma once
// Real input sources for the source, cursor, cell and logical-row tests: pyarrow builds the data in an
// embedded interpreter and hands it over as "arrow_array_stream" capsules, exactly as the engine
// receives it.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "python/error.hpp"
#include "python/ref.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"
#include "scalar_test_support.hpp"
#include "source_view/native_source_view.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::sources_testing {

// The interpreter is started once and never finalised: pyarrow does not support re-initialisation.
inline PyObject* python_globals() {
    static PyObject* globals = [] {
        if (!Py_IsInitialized()) Py_InitializeEx(0);
        PyObject* scope = PyDict_New();
        PyDict_SetItemString(scope, "__builtins__", PyEval_GetBuiltins());
        py::Ref done = py::Ref::steal(PyRun_String("import pyarrow as pa\nimport datetime, decimal\n", Py_file_input,
                                                   scope, scope));
        if (!done) ADD_FAILURE() << "cannot import pyarrow: " << py::PyError::fetch().display();
        return scope;
    }();
    return globals;
}

// Evaluates a Python expression (pyarrow available as `pa`).
inline py::Ref eval(const std::string& expression) {
    py::Ref value =
        py::Ref::steal(PyRun_String(expression.c_str(), Py_eval_input, python_globals(), python_globals()));
    if (!value) ADD_FAILURE() << "Python raised for `" << expression << "`: " << py::PyError::fetch().display();
    return value;
}

inline void run(const std::string& statements) {
    py::Ref done =
        py::Ref::steal(PyRun_String(statements.c_str(), Py_file_input, python_globals(), python_globals()));
    if (!done) ADD_FAILURE() << "Python raised:\n" << statements << "\n" << py::PyError::fetch().display();
}

// The stream capsule of a table or record batch reader given as a Python expression.
inline py::Ref stream_of(const std::string& data_expression) {
    return eval("(" + data_expression + ").__arrow_c_stream__()");
}

inline source_view::SourceViewPtr view_of(const std::string& data_expression) {
    py::Ref capsule = stream_of(data_expression);
    auto view = source_view::NativeSourceView::from_arrow_stream(capsule.get());
    if (!view) {
        ADD_FAILURE() << "import failed: " << view.error();
        return nullptr;
    }
    return *view;
}

// A one-column table holding the array expression as column "c".
inline source_view::SourceViewPtr column_view_of(const std::string& array_expression) {
    return view_of("pa.table({'c': " + array_expression + "})");
}

// Sources imported, registered in order and handed the registry, as the driver sets them up.
struct RegisteredSources {
    sources::RegistryPtr registry;
    std::vector<sources::CursorPtr> cursors;
};

inline RegisteredSources register_sources(const std::vector<std::string>& data_expressions) {
    RegisteredSources result{std::make_shared<sources::ExecutionSourceRegistry>(), {}};
    for (const std::string& expression : data_expressions) {
        auto cursor = std::make_shared<row_cursor::NativeArrowRowCursor>(view_of(expression));
        sources::SourceId id = result.registry->register_source(cursor);
        EXPECT_TRUE(cursor->assign_source_id(id));
        result.cursors.push_back(std::move(cursor));
    }
    for (const auto& cursor : result.cursors) EXPECT_TRUE(cursor->assign_source_registry(result.registry));
    return result;
}

// Batches of the given row counts for one int64 column "x" holding 0, 1, 2, ... across batches.
inline std::string batches_of(const std::vector<int>& row_counts) {
    std::string batches = "[";
    int next = 0;
    for (int count : row_counts) {
        batches += "pa.record_batch({'x': pa.array(list(range(" + std::to_string(next) + ", " +
                   std::to_string(next + count) + ")), pa.int64())}),";
        next += count;
    }
    batches += "]";
    return "pa.RecordBatchReader.from_batches(pa.schema([('x', pa.int64())]), " + batches + ")";
}

}  // namespace vantrel::sources_testing
