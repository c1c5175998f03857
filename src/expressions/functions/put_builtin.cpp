// The built-in formats of PUT.

#include <cstdint>
#include <string>
#include <utility>

#include "common/calendar.hpp"
#include "expressions/coercions.hpp"
#include "expressions/functions/arguments.hpp"
#include "expressions/functions/format_names.hpp"
#include "expressions/functions/number_layouts.hpp"
#include "expressions/functions/put_input.hpp"

namespace vantrel::functions {
namespace {

// Quotes the lookup name, not the name as written; put refuses some names earlier showing the
// written form instead.
std::unexpected<std::string> unsupported(std::string_view lookup_name) {
    return fail("Unsupported format: " + std::string(lookup_name));
}

std::unexpected<std::string> too_long() {
    // Passes a size one byte over kMaxTextResultBytes to check_text_result_size to borrow its size
    // message for "put".
    return std::unexpected(check_text_result_size("put", kMaxTextResultBytes + 1).error());
}

// An empty layout result means only that the byte bound was passed, so it becomes the size
// failure.
Result<ScalarValue> text_or_too_long(std::optional<std::string> text) {
    if (!text) return too_long();
    return ScalarValue::text(std::move(*text));
}

// Writes a date with one of the calendar's day-count writers.
template <void (*Append)(std::string&, std::int64_t)>
std::string date_text(Date date) {
    // The calendar writer, chosen as a template argument, appends into an empty string, so each
    // instantiation fits the format table's function shape.
    std::string text;
    Append(text, date.days_since_epoch);
    return text;
}

template <class Coerced, class Write>
Result<ScalarValue> write_temporal(Result<Coerced> coerced, Write write) {
    // A coercion failure passes through unchanged; the writer runs only on a value of the right
    // temporal kind.
    if (!coerced) return fail(std::move(coerced.error()));
    return ScalarValue::text(write(*coerced));
}

Result<ScalarValue> put_clock_time(const ScalarValue& value) {
    return write_temporal(scalar_to_time(value), [](Time t) { return common::clock_time_text(t.nanos_since_midnight); });
}
Result<ScalarValue> put_iso_date(const ScalarValue& value) {
    return write_temporal(scalar_to_date(value), date_text<common::append_iso_date>);
}
Result<ScalarValue> put_compact_date(const ScalarValue& value) {
    return write_temporal(scalar_to_date(value), date_text<common::append_basic_date>);
}
Result<ScalarValue> put_two_digit_year_date(const ScalarValue& value) {
    return write_temporal(scalar_to_date(value), date_text<common::append_two_digit_year_date>);
}
Result<ScalarValue> put_iso_date_time(const ScalarValue& value) {
    return write_temporal(scalar_to_datetime(value), [](DateTime dt) {
        return common::iso_date_time_text(dt.date.days_since_epoch, dt.time.nanos_since_midnight);
    });
}

struct TemporalFormat {
    std::string_view name;
    Result<ScalarValue> (*write)(const ScalarValue&);
};

constexpr TemporalFormat kTemporalFormats[] = {
    {"time", put_clock_time},          {"yymmdd10", put_iso_date},          {"e8601da", put_iso_date},
    {"yymmdd8", put_compact_date},     {"yymmdd6", put_two_digit_year_date}, {"e8601dt", put_iso_date_time},
};

}  // namespace

Result<ScalarValue> put_builtin(const ScalarValue& value, std::string_view lookup_name) {
    // Null is returned before the name is parsed, so even an unsupported name gives Null for a
    // missing value.
    if (value.is_null()) return ScalarValue::null();

    std::optional<WidthPrecision> zoned;
    // A name starting with "z" must be z followed by a width, else it is refused at once and never
    // reaches the temporal table.
    if (lookup_name.starts_with('z')) {
        zoned = parse_width_precision(lookup_name.substr(1));
        if (!zoned) return unsupported(lookup_name);
    }
    const std::optional<WidthPrecision> plain = zoned ? std::nullopt : parse_width_precision(lookup_name);
    std::optional<WidthPrecision> grouped;
    // A "comma" name with a bad suffix leaves grouped empty and falls through to the temporal
    // table, ending as unsupported.
    if (!zoned && !plain && lookup_name.starts_with("comma")) {
        grouped = parse_width_precision(lookup_name.substr(5));
    }
    // "best" is the only numeric format without a width, and its layout takes no byte bound.
    if (zoned || plain || grouped || lookup_name == "best") {
        auto number = number_argument(value);
        if (!number) return fail(std::move(number.error()));
        if (zoned) {
            return text_or_too_long(
                zero_padded_text(*number, zoned->precision.value_or(0), zoned->width, kMaxTextResultBytes));
        }
        // For "8.2" only the precision is used; the width 8 is parsed but does not shape this
        // text.
        if (plain) return text_or_too_long(fixed_point_text(*number, plain->precision.value_or(0), kMaxTextResultBytes));
        if (grouped) {
            // "comma10.2" writes 1234567.891 as "1,234,567.89"; here too the width does not shape
            // the text.
            return text_or_too_long(format_grouped_number(grouped->precision.value_or(0), *number, kMaxTextResultBytes));
        }
        return ScalarValue::text(format_best_number(*number));
    }

    for (const TemporalFormat& format : kTemporalFormats) {
        // Temporal writers coerce the value themselves, so the numeric coercion above never
        // applies to them.
        if (format.name == lookup_name) return format.write(value);
    }
    return unsupported(lookup_name);
}

}  // namespace vantrel::functions
