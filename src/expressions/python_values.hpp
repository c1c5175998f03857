#pragma once
// Exchange of single values with Python: the arguments and results of `apply` calls and the keys and
// values of the payload's format catalogues. Both directions need the interpreter lock.

#include <optional>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::expressions {

// Converts any Python object (borrowed) into a value. None gives Null; datetime, date and time objects
// give DateTime, Date and Time (a time zone is ignored); Decimal gives its str() as Decimal text; lists
// and tuples give List; dicts give Struct; bool gives Bool; anything with a float conversion gives
// Number; everything else gives Text of str(). Containers nested deeper than
// kMaxPythonNestingDepth fail with RecursionError instead of exhausting the stack.
py::PyResult<ScalarValue> convert_py_to_scalar(PyObject* object);

// The temporal part of the conversion: nothing when the object is no datetime, date or time.
py::PyResult<std::optional<ScalarValue>> py_temporal_to_scalar(PyObject* object);

// A list or tuple as a List value, or the first failing element's error.
py::PyResult<ScalarValue> py_sequence_to_scalar_list(PyObject* sequence);

// A new Python object for a value, or a message: the raw temporal conversion message for RawTimestamp
// and RawTime, or "TypeName: message" when the interpreter refuses (datetime.date for year 0).
Result<py::Ref> scalar_to_pyobject(const ScalarValue& value);

inline constexpr int kMaxPythonNestingDepth = 512;

}  // namespace vantrel::expressions
