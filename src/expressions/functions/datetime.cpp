/*
 * Implements the date-time builtins year, hour, mdy and intck on values converted through
 * scalar_to_date, number_argument and text_argument. Each function converts its arguments first
 * and returns the first conversion failure unchanged. It then computes a number or a date with the
 * calendar helpers. hour() returns null for a null argument before any conversion, and reads its
 * time of day through time_of_day_nanos.
 */
#include "expressions/functions/datetime.hpp"

#include <cmath>

#include "common/calendar.hpp"
#include "common/unicode.hpp"
#include "expressions/coercions.hpp"
#include "expressions/functions/arguments.hpp"

namespace vantrel::functions {

namespace {

// Nanoseconds since midnight of the argument of hour(), or its failure.
Result<std::int64_t> time_of_day_nanos(const ScalarValue& value) {
    // Text is trimmed of white space and tried as hours-minutes-seconds before hours-minutes. Any
    // kind other than text, date-time or time is rejected.
    switch (value.kind()) {
        case ScalarKind::Text: {
            const std::string_view text = common::trim_white_space(value.as_text());
            if (auto nanos = common::parse_clock_hms(text)) return *nanos;
            if (auto nanos = common::parse_clock_hm(text)) return *nanos;
            return fail("time value required, got '" + std::string(text) + "'");
        }
        case ScalarKind::DateTime: return value.as_date_time().time.nanos_since_midnight;
        case ScalarKind::Time: return value.as_time().nanos_since_midnight;
        default: return fail("hour() requires a time-like value");
    }
}

}  // namespace

Result<ScalarValue> builtin_year(Arguments args, const CallContext&) {
    auto date = scalar_to_date(args[0]);
    if (!date) return fail(std::move(date.error()));
    return ScalarValue::number(static_cast<double>(common::civil_from_days(date->days_since_epoch).year));
}

Result<ScalarValue> builtin_hour(Arguments args, const CallContext&) {
    if (args[0].is_null()) return ScalarValue::null();
    auto nanos = time_of_day_nanos(args[0]);
    if (!nanos) return fail(std::move(nanos.error()));
    // Whole seconds only; the sum is formed in this order so that 08:00:36 gives exactly 8.01.
    const double seconds = static_cast<double>(*nanos / kNanosPerSecond);
    const double hours = std::floor(seconds / 3600) + std::fmod(std::floor(seconds / 60), 60) / 60 +
                         std::fmod(seconds, 60) / 3600;
    return ScalarValue::number(hours);
}

Result<ScalarValue> builtin_mdy(Arguments args, const CallContext&) {
    // Arguments are read in month, day, year order, each coerced to a number; the first failure
    // stops the call.
    double fields[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = number_argument(args[i]);
        if (!value) return fail(std::move(value.error()));
        fields[i] = *value;
    }
    const std::uint32_t month = truncate_to_uint32(fields[0]);
    const std::uint32_t day = truncate_to_uint32(fields[1]);
    const std::int32_t year = truncate_to_int32(fields[2]);
    // An empty result from days_from_civil is reported as an invalid date, not as a bad field.
    const auto days = common::days_from_civil(year, month, day);
    if (!days) return fail("invalid date in mdy()");
    return ScalarValue::date(Date{*days});
}

Result<ScalarValue> builtin_intck(Arguments args, const CallContext&) {
    std::string scratch;
    auto interval_text = text_argument(args[0], scratch);
    if (!interval_text) return fail(std::move(interval_text.error()));
    // Lower-casing makes the interval name case-insensitive, so YEAR and Year both select the year
    // branch.
    const std::string interval = common::to_lower(*interval_text);
    auto start = scalar_to_date(args[1]);
    if (!start) return fail(std::move(start.error()));
    auto end = scalar_to_date(args[2]);
    if (!end) return fail(std::move(end.error()));

    const std::int64_t from = start->days_since_epoch;
    const std::int64_t to = end->days_since_epoch;
    // Only the calendar year fields are compared: from December 31 to January 1 of the next year
    // counts 1. An end before the start gives a negative count.
    if (interval == "year") {
        return ScalarValue::number(
            static_cast<double>(common::civil_from_days(to).year - common::civil_from_days(from).year));
    }
    if (interval == "month") {
        return ScalarValue::number(static_cast<double>(common::month_boundaries_between(start->days_since_epoch,
                                                                                         end->days_since_epoch)));
    }
    // Plain day difference, negative when end precedes start.
    if (interval == "day") return ScalarValue::number(static_cast<double>(to - from));
    // An unknown interval fails only after both dates have converted, so a bad date is reported
    // first.
    return fail("unsupported intck interval: " + interval);
}

}  // namespace vantrel::functions
