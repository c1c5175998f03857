/*
 * The calendar builders dereference the results of days_from_civil and nanos_from_clock without
 * checking them, so every test must pass a valid date and clock time. PrintTo sits in the vantrel
 * namespace beside ScalarValue so gtest finds it by argument-dependent lookup.
 */
#pragma once
// Short builders for values in test tables, and gtest printing of values by their diagnostic form.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.hpp"
#include "expressions/scalar_render.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel {

// Used by gtest when it prints test parameters and the operands of a failed EXPECT_EQ on values.
inline void PrintTo(const ScalarValue& value, std::ostream* os) { *os << diagnostic_rendering(value); }

namespace test_values {

inline ScalarValue I(std::int64_t v) { return ScalarValue::integer(v); }
inline ScalarValue U(std::uint64_t v) { return ScalarValue::unsigned_integer(v); }
inline ScalarValue N(double v) { return ScalarValue::number(v); }
inline ScalarValue T(std::string v) { return ScalarValue::text(std::move(v)); }
inline ScalarValue Dec(std::string v) { return ScalarValue::decimal(std::move(v)); }
inline ScalarValue B(bool v) { return ScalarValue::boolean(v); }
inline ScalarValue Nul() { return ScalarValue::null(); }
inline ScalarValue L(std::vector<ScalarValue> items) { return ScalarValue::list(std::move(items)); }
inline ScalarValue S(std::vector<std::pair<std::string, ScalarValue>> fields) {
    return ScalarValue::structure(std::move(fields));
}

// The year may be negative, as in D(-1, 12, 31).
inline Date date_of(std::int64_t y, unsigned m, unsigned d) { return Date{*common::days_from_civil(y, m, d)}; }
// Nanoseconds default to 0, so Tm(8, 30, 0) is exactly 08:30:00.
inline Time time_of(unsigned h, unsigned m, unsigned s, std::uint32_t ns = 0) {
    return Time{*common::nanos_from_clock(h, m, s, ns)};
}
inline ScalarValue D(std::int64_t y, unsigned m, unsigned d) { return ScalarValue::date(date_of(y, m, d)); }
inline ScalarValue Tm(unsigned h, unsigned m, unsigned s, std::uint32_t ns = 0) {
    return ScalarValue::time(time_of(h, m, s, ns));
}
inline ScalarValue DT(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                      std::uint32_t ns = 0) {
    return ScalarValue::date_time(DateTime{date_of(y, mo, d), time_of(h, mi, s, ns)});
}
// Leaves the time zone empty, which the diagnostic form shows as None; the overload below sets it
// and shows Some("zone").
inline ScalarValue RTS(std::int64_t v, TimeUnit unit) { return ScalarValue::raw_timestamp(RawTimestamp{v, unit, {}}); }
inline ScalarValue RTS(std::int64_t v, TimeUnit unit, std::string zone) {
    return ScalarValue::raw_timestamp(RawTimestamp{v, unit, TimeZoneName(std::move(zone))});
}
inline ScalarValue RT(std::int64_t v, TimeUnit unit) { return ScalarValue::raw_time(RawTime{v, unit}); }

}  // namespace test_values
}  // namespace vantrel
