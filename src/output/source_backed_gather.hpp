#pragma once
// Nested input data (lists, structs) reaches the output exactly as it came in: the collected cell
// references are gathered straight from the input Arrow arrays, never converted to values.

#include <span>
#include <string_view>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"
#include "cells/owned_value.hpp"
#include "common/result.hpp"

namespace vantrel::output {

struct GatheredColumn {
    arrow::ArrayPtr array;  // one element per collected value, in collection order
    arrow::FieldPtr field;  // the input field, named after the output column
};

// Every value must be a cell reference of one field type or Null.
Result<GatheredColumn> gather_source_backed_column(std::string_view column, std::span<const cells::OwnedValue> values);

}  // namespace vantrel::output
