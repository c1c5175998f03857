#pragma once
// Python objects for output cells. Numbers are snapped on the way out; raw timestamps and times are
// refused because a Python object would lose their Arrow type (the column builder handles them).

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

// Holds the standard-library classes an export needs, imported on first use and reused for every
// cell of the export.
class OutputObjectFactory {
public:
    Result<py::Ref> scalar_to_pyobject(const ScalarValue& value);

private:
    Result<PyObject*> datetime_class(py::Ref& slot, const char* name);
    Result<PyObject*> decimal_class();

    py::Ref datetime_module_;
    py::Ref date_;
    py::Ref datetime_;
    py::Ref time_;
    py::Ref decimal_;
};

}  // namespace vantrel::output
