#pragma once
// Turning one Arrow array into ScalarValues: the type vocabulary of input data.

#include <cstdint>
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

// Whether a day number (days since 1970-01-01) is a date values may hold: the years -262143 to 262142.
bool is_calendar_day(std::int64_t days);

// The zone of a Timestamp array's type, if it has one.
std::optional<std::string> timestamp_timezone(const arrow::Array& array);

}  // namespace vantrel::source_view
