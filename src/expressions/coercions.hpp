#pragma once
// Coercions of a value to a number, a truth value and the calendar types, with the messages a failed
// coercion carries, and the exact arithmetic on raw temporal counts (timestamps and times kept in
// their Arrow unit). A successful numeric, boolean or temporal coercion allocates nothing.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel {

// The double epsilon: the magnitude below which a number counts as false, and the tolerance of the
// `=` operator's numeric path.
inline constexpr double kTruthEpsilon = 2.220446049250313e-16;

// "raw time (value={}, unit={}) cannot be converted to {}" or "raw timestamp (value={}, unit={},
// timezone={}) cannot be converted to {}". Only meaningful for RawTime and RawTimestamp values.
std::string raw_temporal_conversion_error(const ScalarValue& raw, std::string_view target);

// The value as a double for an operation named by `context` ("numeric expression", "expression
// comparison", ...). Null gives 0: callers with a missing-value rule test for Null first.
Result<double> coerce_scalar_to_number_for_operation(const ScalarValue& value, std::string_view context);
// A Number, or an Integer that a double holds exactly, as the double the coercion above gives; nothing
// for every other value.
std::optional<double> plain_number_value(const ScalarValue& value) noexcept;

Result<bool> coerce_scalar_to_bool(const ScalarValue& value);

Result<Date> scalar_to_date(const ScalarValue& value);
Result<Time> scalar_to_time(const ScalarValue& value);
Result<DateTime> scalar_to_datetime(const ScalarValue& value);

// Rescales a count to a unit at least as fine, exactly, in 128 bits.
Result<__int128> scale_temporal_value(std::int64_t value, TimeUnit from, TimeUnit to);

// Nanoseconds since 1970-01-01T00:00:00 of a date-time read as UTC.
__int128 date_time_epoch_nanos(const DateTime& value) noexcept;

// The exact ordering of two values when at least one is a raw timestamp or raw time: raw against raw
// of the same kind (scaled to the finer unit; zones are not consulted), raw timestamp against
// DateTime, raw time against Time. Other pairings with a raw side fail; with no raw side the answer is
// nothing and the caller applies its ordinary rules.
Result<std::optional<std::strong_ordering>> exact_temporal_comparison(const ScalarValue& left,
                                                                      const ScalarValue& right);

}  // namespace vantrel
