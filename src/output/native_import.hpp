#pragma once
// Arrays and fields built or gathered here cross into pyarrow through the Arrow C data interface
// (capsules named "arrow_schema" and "arrow_array"), without any conversion of their values.

#include <string_view>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"
#include "common/result.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

// A pyarrow.Array over the array's buffers.
Result<py::Ref> import_native_array(PyObject* pyarrow, const arrow::ArrayPtr& array, std::string_view column);
// A pyarrow.Field equal to the field.
Result<py::Ref> import_native_field(PyObject* pyarrow, const arrow::Field& field, std::string_view column);

}  // namespace vantrel::output
