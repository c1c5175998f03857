#pragma once
// Columns whose values all share one plain kind are built straight from their collected lanes, with
// exactly the Arrow type and values that pyarrow.array would give for the equivalent Python objects:
// int64, double (snapped), bool, utf8, date32, timestamp[us], time64[us], and raw timestamps or times
// in their own type. Non-negative integers beyond the int64 range, which pyarrow cannot take as Python
// ints, become a uint64 column.

#include <optional>
#include <string>

#include "arrow/array.hpp"
#include "output/collected_column.hpp"
#include "output/temporal_output_type.hpp"

namespace vantrel::output {

// The array, built from the lane's buffers (which the column gives up), or nothing when the column
// must go through Python objects (mixed kinds, a type expectation that asks for a conversion, values
// Python objects could not hold). `temporal` is the column's resolved temporal type, if any.
// Whether the column holds non-negative integers of which some lie beyond the int64 range: such a
// column is typed uint64 (pyarrow cannot infer a type for those Python ints).
bool needs_unsigned_type(const CollectedColumn& column);

std::optional<arrow::ArrayPtr> build_native_column(CollectedColumn& column,
                                                   const std::optional<TemporalOutputType>& temporal,
                                                   const std::string* expectation);

}  // namespace vantrel::output
