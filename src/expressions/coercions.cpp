/*
 * Turns scalar values into doubles, truth values and calendar values for the expression operators,
 * and builds each failure's message from the value's diagnostic rendering. It also compares raw
 * temporal counts exactly in 128-bit integers. scale_temporal_value rescales a count to the finer
 * of two units, where a larger unit index is the finer unit and each index step is a factor of
 * 1000. A DateTime or Time is first turned into nanoseconds and compared against a count scaled to
 * nanoseconds. exact_temporal_comparison is the entry the comparison code calls first, and it
 * leaves pairs with no raw side to the ordinary rules.
 */
#include "expressions/coercions.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/calendar.hpp"
#include "common/number_text.hpp"
#include "expressions/scalar_render.hpp"

namespace vantrel {

namespace {

std::string integer_text(std::int64_t value) {
    // 24 bytes hold any int64 in decimal, which is at most 20 characters with the sign, so
    // to_chars cannot run out of room and its error code need not be checked.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return std::string(digits, end);
}

std::string lossless_failure(const ScalarValue& value, std::string_view context) {
    std::string message = "exact integer requires lossless numeric coercion during ";
    message += context;
    message += ": ";
    append_diagnostic_rendering(message, value);
    message += " cannot be represented losslessly as f64";
    return message;
}

// 2^63 and 2^64 as doubles: the first values past the integer ranges.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

// The range test runs before the cast back because converting a double at or past 2^63 to int64 is
// undefined. INT64_MAX rounds up to exactly 2^63 and is rejected there. Inside the range, 2^53 + 1
// rounds to 2^53, casts back to a different integer and is rejected as well.
bool integer_is_exact(std::int64_t value, double converted) noexcept {
    return converted >= -kTwoPow63 && converted < kTwoPow63 && static_cast<std::int64_t>(converted) == value;
}

// An unsigned value always converts to a non-negative double, so only the upper bound is tested;
// UINT64_MAX rounds to 2^64 and fails that bound before any cast.
bool unsigned_is_exact(std::uint64_t value, double converted) noexcept {
    return converted < kTwoPow64 && static_cast<std::uint64_t>(converted) == value;
}

std::string quoted_failure(std::string_view prefix, std::string_view text) {
    std::string message(prefix);
    message += '\'';
    message += text;
    message += '\'';
    return message;
}

constexpr __int128 kNanosPerSecond128 = 1'000'000'000;

int unit_index(TimeUnit unit) noexcept { return static_cast<int>(unit); }

// Scaling to the unit with the larger index never discards precision, so that unit is the common
// one.
TimeUnit finer_unit(TimeUnit a, TimeUnit b) noexcept { return unit_index(a) >= unit_index(b) ? a : b; }

Result<std::strong_ordering> compare_counts(std::int64_t left, TimeUnit left_unit, std::int64_t right,
                                            TimeUnit right_unit) {
    // Both counts go to the finer unit so neither is truncated. For example, 2 against 1500 in a
    // unit one step finer scales 2 to 2000, which orders greater.
    const TimeUnit common_unit = finer_unit(left_unit, right_unit);
    auto a = scale_temporal_value(left, left_unit, common_unit);
    if (!a) return fail(std::move(a.error()));
    auto b = scale_temporal_value(right, right_unit, common_unit);
    if (!b) return fail(std::move(b.error()));
    return *a <=> *b;
}

Result<std::strong_ordering> compare_count_with_nanos(std::int64_t count, TimeUnit unit, __int128 nanos,
                                                      bool count_on_left) {
    auto scaled = scale_temporal_value(count, unit, TimeUnit::Nanosecond);
    if (!scaled) return fail(std::move(scaled.error()));
    // The flag keeps the result oriented as left against right, whichever side held the count.
    return count_on_left ? (*scaled <=> nanos) : (nanos <=> *scaled);
}

bool is_raw(const ScalarValue& value) noexcept {
    return value.is(ScalarKind::RawTimestamp) || value.is(ScalarKind::RawTime);
}

// The ordering of the pairings that can be compared exactly; nothing for any other pairing.
std::optional<Result<std::strong_ordering>> raw_pair_ordering(const ScalarValue& left, const ScalarValue& right) {
    const ScalarKind l = left.kind();
    const ScalarKind r = right.kind();
    // The outer optional is empty for a pairing not listed here, and the inner Result carries a
    // scaling failure. Only a raw timestamp's value and unit are used, never its timezone, and a
    // DateTime is taken as UTC nanoseconds.
    if (l == ScalarKind::RawTimestamp && r == ScalarKind::RawTimestamp) {
        const RawTimestamp& a = left.as_raw_timestamp();
        const RawTimestamp& b = right.as_raw_timestamp();
        return compare_counts(a.value, a.unit, b.value, b.unit);
    }
    if (l == ScalarKind::RawTimestamp && r == ScalarKind::DateTime) {
        const RawTimestamp& a = left.as_raw_timestamp();
        return compare_count_with_nanos(a.value, a.unit, date_time_epoch_nanos(right.as_date_time()), true);
    }
    if (l == ScalarKind::DateTime && r == ScalarKind::RawTimestamp) {
        const RawTimestamp& b = right.as_raw_timestamp();
        return compare_count_with_nanos(b.value, b.unit, date_time_epoch_nanos(left.as_date_time()), false);
    }
    if (l == ScalarKind::RawTime && r == ScalarKind::RawTime) {
        const RawTime& a = left.as_raw_time();
        const RawTime& b = right.as_raw_time();
        return compare_counts(a.value, a.unit, b.value, b.unit);
    }
    if (l == ScalarKind::RawTime && r == ScalarKind::Time) {
        const RawTime& a = left.as_raw_time();
        return compare_count_with_nanos(a.value, a.unit, right.as_time().nanos_since_midnight, true);
    }
    if (l == ScalarKind::Time && r == ScalarKind::RawTime) {
        const RawTime& b = right.as_raw_time();
        return compare_count_with_nanos(b.value, b.unit, left.as_time().nanos_since_midnight, false);
    }
    return std::nullopt;
}

}  // namespace

// The value and unit, plus the zone for a timestamp, are written inside parentheses that are
// closed once after the branches. The fallback branch returns early because it opens none.
std::string raw_temporal_conversion_error(const ScalarValue& raw, std::string_view target) {
    std::string message;
    if (raw.is(ScalarKind::RawTime)) {
        const RawTime& time = raw.as_raw_time();
        message = "raw time (value=" + integer_text(time.value) + ", unit=";
        message += time_unit_name(time.unit);
    } else if (raw.is(ScalarKind::RawTimestamp)) {
        const RawTimestamp& stamp = raw.as_raw_timestamp();
        message = "raw timestamp (value=" + integer_text(stamp.value) + ", unit=";
        message += time_unit_name(stamp.unit);
        message += ", timezone=";
        append_timezone_rendering(message, stamp.timezone);
    } else {
        // Not a raw value: callers never ask, but the message still names what was seen.
        message = "value ";
        append_diagnostic_rendering(message, raw);
        message += " cannot be converted to ";
        message += target;
        return message;
    }
    message += ") cannot be converted to ";
    message += target;
    return message;
}

// Unlike the coercion below, this never fails and never parses text, and it refuses Unsigned,
// Decimal, Bool and Null. A caller can therefore read nothing as "take the general path".
std::optional<double> plain_number_value(const ScalarValue& value) noexcept {
    if (value.is(ScalarKind::Number)) return value.as_number();
    if (!value.is(ScalarKind::Integer)) return std::nullopt;
    const double converted = static_cast<double>(value.as_integer());
    if (!integer_is_exact(value.as_integer(), converted)) return std::nullopt;
    return converted;
}

// Exact integers pass only when the double holds them exactly, Bool gives 1 or 0, and Decimal and
// Text go through parse_number_text. Calendar, list, struct and raw kinds always fail. Decimal and
// raw failures name the context, while a Text failure quotes only the text.
Result<double> coerce_scalar_to_number_for_operation(const ScalarValue& value, std::string_view context) {
    switch (value.kind()) {
        case ScalarKind::Number: return value.as_number();
        case ScalarKind::Integer: {
            const double converted = static_cast<double>(value.as_integer());
            if (!integer_is_exact(value.as_integer(), converted)) return fail(lossless_failure(value, context));
            return converted;
        }
        case ScalarKind::Unsigned: {
            const double converted = static_cast<double>(value.as_unsigned());
            if (!unsigned_is_exact(value.as_unsigned(), converted)) return fail(lossless_failure(value, context));
            return converted;
        }
        case ScalarKind::Bool: return value.as_bool() ? 1.0 : 0.0;
        case ScalarKind::Decimal: {
            if (auto parsed = common::parse_number_text(value.as_decimal())) return *parsed;
            std::string message = "numeric value required during ";
            message += context;
            message += ", got '";
            message += value.as_decimal();
            message += '\'';
            return fail(std::move(message));
        }
        case ScalarKind::Text: {
            if (auto parsed = common::parse_number_text(value.as_text())) return *parsed;
            return fail(quoted_failure("numeric value required, got ", value.as_text()));
        }
        case ScalarKind::Date: return fail("date value cannot be converted to number");
        case ScalarKind::DateTime: return fail("datetime value cannot be converted to number");
        case ScalarKind::Time: return fail("time value cannot be converted to number");
        case ScalarKind::List: return fail("list value cannot be converted to number");
        case ScalarKind::Struct: return fail("struct value cannot be converted to number");
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: {
            std::string message = raw_temporal_conversion_error(value, "number");
            message += " during ";
            message += context;
            return fail(std::move(message));
        }
        // Because Null gives 0 here, an ordering comparison that reaches the numeric path treats a
        // missing value as 0.
        case ScalarKind::Null: return 0.0;
    }
    return 0.0;
}

// A Number is true when its magnitude reaches the epsilon, so 1e-17 is false, and NaN is false
// because no comparison with it holds. Texts, lists and structs are true when non-empty, so the
// text "0" is true. Calendar values are always true and Null is false.
Result<bool> coerce_scalar_to_bool(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Bool: return value.as_bool();
        case ScalarKind::Integer: return value.as_integer() != 0;
        case ScalarKind::Unsigned: return value.as_unsigned() != 0;
        case ScalarKind::Number: return std::fabs(value.as_number()) >= kTruthEpsilon;
        case ScalarKind::Decimal: {
            if (auto parsed = common::parse_number_text(value.as_decimal())) return std::fabs(*parsed) >= kTruthEpsilon;
            return fail(quoted_failure("boolean value required, got ", value.as_decimal()));
        }
        case ScalarKind::Text: return !value.as_text().empty();
        case ScalarKind::List: return !value.as_list().empty();
        case ScalarKind::Struct: return !value.as_struct().empty();
        case ScalarKind::Date:
        case ScalarKind::DateTime:
        case ScalarKind::Time: return true;
        case ScalarKind::Null: return false;
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "boolean"));
    }
    return false;
}

Result<Date> scalar_to_date(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Date: return value.as_date();
        // A DateTime gives its date and drops the time of day.
        case ScalarKind::DateTime: return value.as_date_time().date;
        case ScalarKind::Text: {
            if (auto days = common::parse_iso_date(value.as_text())) return Date{*days};
            return fail(quoted_failure("date value required, got ", value.as_text()));
        }
        case ScalarKind::List: return fail("date value required, got list");
        case ScalarKind::Struct: return fail("date value required, got struct");
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "date"));
        default: return fail("date value required");
    }
}

Result<Time> scalar_to_time(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Time: return value.as_time();
        case ScalarKind::DateTime: return value.as_date_time().time;
        case ScalarKind::Text: {
            const std::string& text = value.as_text();
            if (auto nanos = common::parse_clock_hms(text)) return Time{*nanos};
            if (auto nanos = common::parse_clock_hm(text)) return Time{*nanos};
            return fail(quoted_failure("time value required, got ", text));
        }
        case ScalarKind::List: return fail("time value required, got list");
        case ScalarKind::Struct: return fail("time value required, got struct");
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "time"));
        default: return fail("time value required");
    }
}

Result<DateTime> scalar_to_datetime(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::DateTime: return value.as_date_time();
        // A Date becomes a DateTime at midnight.
        case ScalarKind::Date: return DateTime{value.as_date(), Time{0}};
        case ScalarKind::Text: {
            if (auto parsed = common::parse_iso_date_time(value.as_text())) {
                return DateTime{Date{parsed->days}, Time{parsed->nanos}};
            }
            return fail(quoted_failure("datetime value required, got ", value.as_text()));
        }
        case ScalarKind::List: return fail("datetime value required, got list");
        case ScalarKind::Struct: return fail("datetime value required, got struct");
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "datetime"));
        default: return fail("datetime value required");
    }
}

// The factor is 1000 per unit step. For example, 5 scaled two steps finer gets factor 1,000,000
// and product 5,000,000. A negative step count fails instead of dividing, and both the factor and
// the product are checked for 128-bit overflow.
Result<__int128> scale_temporal_value(std::int64_t value, TimeUnit from, TimeUnit to) {
    const int steps = unit_index(to) - unit_index(from);
    if (steps < 0) {
        std::string message = "temporal conversion from ";
        message += time_unit_name(from);
        message += " to ";
        message += time_unit_name(to);
        message += " would discard precision";
        return fail(std::move(message));
    }
    __int128 factor = 1;
    for (int i = 0; i < steps; ++i) {
        if (__builtin_mul_overflow(factor, static_cast<__int128>(1000), &factor)) {
            std::string message = "temporal conversion from ";
            message += time_unit_name(from);
            message += " to ";
            message += time_unit_name(to);
            message += " overflowed";
            return fail(std::move(message));
        }
    }
    __int128 product = 0;
    if (__builtin_mul_overflow(static_cast<__int128>(value), factor, &product)) {
        std::string message = "temporal value " + integer_text(value) + " overflowed during ";
        message += time_unit_name(from);
        message += "->";
        message += time_unit_name(to);
        message += " conversion";
        return fail(std::move(message));
    }
    return product;
}

// A day is 86,400 s times 1e9 ns, so day 1 with 5 ns past midnight gives 86,400,000,000,005. The
// day count is widened to 128 bits before multiplying.
__int128 date_time_epoch_nanos(const DateTime& value) noexcept {
    return static_cast<__int128>(value.date.days_since_epoch) * 86'400 * kNanosPerSecond128 +
           value.time.nanos_since_midnight;
}

Result<std::optional<std::strong_ordering>> exact_temporal_comparison(const ScalarValue& left,
                                                                      const ScalarValue& right) {
    // There are three outcomes. Neither side raw gives an empty optional. A raw side paired with a
    // kind it cannot be compared with, or a failed scaling, gives a failure. Otherwise the exact
    // ordering is returned.
    if (!is_raw(left) && !is_raw(right)) return std::optional<std::strong_ordering>{};
    auto ordering = raw_pair_ordering(left, right);
    if (!ordering) {
        std::string message = "raw temporal values cannot be compared with ";
        append_diagnostic_rendering(message, left);
        message += " and ";
        append_diagnostic_rendering(message, right);
        return fail(std::move(message));
    }
    if (!*ordering) return fail(std::move(ordering->error()));
    return std::optional<std::strong_ordering>(**ordering);
}

}  // namespace vantrel
