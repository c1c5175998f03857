#pragma once
// Debug renderings of types and fields as messages show them: "Int64", "Decimal128(5, -2)",
// "Timestamp(Millisecond, Some(\"UTC\"))", "List(Field { name: \"item\", data_type: Int64, ... })".

#include <string>

#include "arrow/data_type.hpp"

namespace vantrel::arrow {

std::string render_type(const DataType& type);
std::string render_field(const Field& field);
std::string render_time_unit(TimeUnit unit);

}  // namespace vantrel::arrow
