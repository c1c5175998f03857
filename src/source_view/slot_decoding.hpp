#pragma once
// Turning one Arrow array into ScalarValues: the type vocabulary of input data.

#include <optional>
#include <string>
#include <vector>

#include "arrow/array.hpp"
#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::source_view {

// One value per element, or the first failure (a column decodes all or nothing).
Result<std::vector<ScalarValue>> decode_slot_values_from_array(const arrow::Array& array);
// Appends one value per element; on failure the values before the failing element stay appended.
Status extend_slot_values_from_array(std::vector<ScalarValue>& values, const arrow::Array& array);

// The zone of a Timestamp array's type, if it has one.
std::optional<std::string> timestamp_timezone(const arrow::Array& array);

}  // namespace vantrel::source_view
