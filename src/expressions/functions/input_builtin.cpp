// The built-in informats of INPUT.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/calendar.hpp"
#include "common/number_text.hpp"
#include "common/unicode.hpp"
#include "expressions/functions/put_input.hpp"
#include "expressions/scalar_render.hpp"

namespace vantrel::functions {
namespace {

// Appends the offending text as given after the message, as in "Invalid date value: 2024-13-01".
std::unexpected<std::string> invalid(std::string_view message, std::string_view text) {
    return fail(std::string(message) + std::string(text));
}

// A field of digits with an optional leading "+" (and "-" when allowed). Every byte must be ASCII, so
// a field boundary inside a multi-byte character never reads as a number.
std::optional<std::int64_t> parse_field(std::string_view field, bool allow_minus) {
    bool negative = false;
    // A sign is taken only at the front; "+-1" leaves "-1", which then fails on the "-".
    if (!field.empty() && (field.front() == '+' || (allow_minus && field.front() == '-'))) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');  // at most four digits
    }
    return negative ? -value : value;
}

// yymmdd6 (year_digits 2, year 2000 + field) and yymmdd8 (year_digits 4, the field itself).
std::optional<Date> parse_field_layout(std::string_view text, std::size_t year_digits, std::int64_t century) {
    // The fields sit at fixed offsets: year first, then two month digits, then two day digits.
    // Shorter text fails here.
    if (text.size() < year_digits + 4) return std::nullopt;
    // Only the year may carry a "-". Trace for yymmdd6 "240315": year 24 plus century 2000 gives
    // 2024, month 3, day 15.
    auto year = parse_field(text.substr(0, year_digits), true);
    auto month = parse_field(text.substr(year_digits, 2), false);
    auto day = parse_field(text.substr(year_digits + 2, 2), false);
    if (!year || !month || !day) return std::nullopt;
    auto days = common::days_from_civil(century + *year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // An empty result from days_from_civil becomes the informat's invalid-value failure.
    if (!days) return std::nullopt;
    return Date{*days};
}

Result<ScalarValue> read_best(std::string_view text) {
    auto number = common::parse_number_text(text);
    if (!number) return invalid("Invalid numeric value: ", text);
    return ScalarValue::number(*number);
}

Result<ScalarValue> read_time(std::string_view text) {
    auto nanos = common::parse_clock_hms(text);
    // The hours-minutes parse is tried only when the hours-minutes-seconds parse gives nothing.
    if (!nanos) nanos = common::parse_clock_hm(text);
    // Unlike the other readers, this failure quotes the text and does not go through invalid().
    if (!nanos) return fail("time value required, got '" + std::string(text) + "'");
    return ScalarValue::time(Time{*nanos});
}

Result<ScalarValue> read_iso_date(std::string_view text) {
    auto days = common::parse_iso_date(text);
    if (!days) return invalid("Invalid date value: ", text);
    return ScalarValue::date(Date{*days});
}

Result<ScalarValue> read_iso_date_time(std::string_view text) {
    auto parsed = common::parse_iso_date_time(text);
    if (!parsed) return invalid("Invalid datetime value: ", text);
    return ScalarValue::date_time(DateTime{Date{parsed->days}, Time{parsed->nanos}});
}

Result<ScalarValue> read_yymmdd6(std::string_view text) {
    auto date = parse_field_layout(text, 2, 2000);
    if (!date) return invalid("Invalid yymmdd6 value: ", text);
    return ScalarValue::date(*date);
}

Result<ScalarValue> read_yymmdd8(std::string_view text) {
    auto date = parse_field_layout(text, 4, 0);
    if (!date) return invalid("Invalid yymmdd8 value: ", text);
    return ScalarValue::date(*date);
}

// One row of the informat table: a lower-case lookup name and the reader that receives the already
// trimmed text.
struct Informat {
    std::string_view name;
    Result<ScalarValue> (*read)(std::string_view trimmed_text);
};

// Searched by exact name; "yymmdd10" and "e8601da" share the ISO date reader.
constexpr Informat kInformats[] = {
    {"best", read_best},          {"time", read_time},       {"yymmdd10", read_iso_date},
    {"e8601da", read_iso_date},   {"e8601dt", read_iso_date_time}, {"yymmdd6", read_yymmdd6},
    {"yymmdd8", read_yymmdd8},
};

}  // namespace

Result<ScalarValue> input_builtin(const ScalarValue& value, std::string_view lookup_name) {
    // The value is read as text whatever its variant, and a failure of that conversion is returned
    // unchanged.
    auto text = scalar_to_text(value);
    if (!text) return fail(std::move(text.error()));
    const std::string_view trimmed = common::trim_white_space(*text);
    // Blank text gives Null before the name is checked, so an unsupported informat on blank text
    // is not reported.
    if (trimmed.empty()) return ScalarValue::null();
    for (const Informat& informat : kInformats) {
        // The first row whose name equals the lookup name wins.
        if (informat.name == lookup_name) return informat.read(trimmed);
    }
    return fail("Unsupported informat: " + std::string(lookup_name));
}

}  // namespace vantrel::functions
