/*
 * Renders a value as text in two forms: the diagnostic rendering, which names the kind and wraps
 * the payload, and the character value, which writes the payload alone. Both forms recurse through
 * lists and structs and append to one shared output string, so nested elements need no
 * intermediate strings. The diagnostic form cannot fail. The character form stops at the first raw
 * timestamp or raw time, even one nested inside a list or struct, and returns its conversion
 * error.
 */
#include "expressions/scalar_render.hpp"

#include <array>
#include <charconv>

#include "common/calendar.hpp"
#include "common/number_text.hpp"
#include "common/quoted_text.hpp"
#include "common/unicode.hpp"
#include "expressions/coercions.hpp"

namespace vantrel {

namespace {

// Writes the decimal digits of an int64 or uint64 without a temporary string. Both types need at
// most 20 characters (the sign plus 19 digits, or 20 digits), so 24 characters always leave room
// and the ignored error code cannot be set.
template <class Integer>
void append_integer(std::string& out, Integer value) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec;
    out.append(digits.data(), end);
}

// Writes the date and clock time without a fraction of a second. The diagnostic form appends the
// fraction after this, and the character form leaves it out.
void append_date_time_value(std::string& out, const DateTime& value) {
    common::append_iso_date_time(out, value.date.days_since_epoch, value.time.nanos_since_midnight);
}

}  // namespace

// An unzoned timestamp renders as None, and a zone named UTC renders as Some("UTC").
void append_timezone_rendering(std::string& out, const TimeZoneName& timezone) {
    if (!timezone.has_value()) {
        out += "None";
        return;
    }
    out += "Some(";
    common::append_quoted(out, *timezone);
    out += ')';
}

// Each case writes the kind's name and then its payload. Lists and structs call this function for
// every element, so nesting is rendered to any depth. For example, a list holding Integer 5 and
// Null gives List([Integer(5), Null]).
void append_diagnostic_rendering(std::string& out, const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Integer:
            out += "Integer(";
            append_integer(out, value.as_integer());
            out += ')';
            return;
        case ScalarKind::Unsigned:
            out += "Unsigned(";
            append_integer(out, value.as_unsigned());
            out += ')';
            return;
        case ScalarKind::Number:
            out += "Number(";
            common::append_diagnostic_number_text(out, value.as_number());
            out += ')';
            return;
        case ScalarKind::RawTimestamp: {
            const RawTimestamp& raw = value.as_raw_timestamp();
            out += "RawTimestamp { value: ";
            append_integer(out, raw.value);
            out += ", unit: ";
            out += time_unit_name(raw.unit);
            out += ", timezone: ";
            append_timezone_rendering(out, raw.timezone);
            out += " }";
            return;
        }
        case ScalarKind::RawTime: {
            const RawTime& raw = value.as_raw_time();
            out += "RawTime { value: ";
            append_integer(out, raw.value);
            out += ", unit: ";
            out += time_unit_name(raw.unit);
            out += " }";
            return;
        }
        case ScalarKind::Decimal:
            out += "Decimal(";
            common::append_quoted(out, value.as_decimal());
            out += ')';
            return;
        case ScalarKind::Text:
            out += "Text(";
            common::append_quoted(out, value.as_text());
            out += ')';
            return;
        case ScalarKind::Bool:
            out += value.as_bool() ? "Bool(true)" : "Bool(false)";
            return;
        case ScalarKind::Date:
            out += "Date(";
            common::append_iso_date(out, value.as_date().days_since_epoch);
            out += ')';
            return;
        case ScalarKind::DateTime: {
            const DateTime dt = value.as_date_time();
            out += "DateTime(";
            append_date_time_value(out, dt);
            // The Time invariant keeps subsecond_nanos below one billion, so the narrowing cast
            // keeps the value.
            common::append_second_fraction(out, static_cast<std::uint32_t>(dt.time.subsecond_nanos()));
            out += ')';
            return;
        }
        case ScalarKind::Time: {
            const Time t = value.as_time();
            out += "Time(";
            common::append_clock_time(out, t.nanos_since_midnight);
            common::append_second_fraction(out, static_cast<std::uint32_t>(t.subsecond_nanos()));
            out += ')';
            return;
        }
        case ScalarKind::List: {
            out += "List([";
            bool first = true;
            for (const ScalarValue& item : value.as_list()) {
                if (!first) out += ", ";
                first = false;
                append_diagnostic_rendering(out, item);
            }
            out += "])";
            return;
        }
        case ScalarKind::Struct: {
            // Each field renders as a tuple of its quoted name and its value's rendering, for
            // example Struct([("a", Integer(1))]).
            out += "Struct([";
            bool first = true;
            for (const auto& [name, item] : value.as_struct()) {
                if (!first) out += ", ";
                first = false;
                out += '(';
                common::append_quoted(out, name);
                out += ", ";
                append_diagnostic_rendering(out, item);
                out += ')';
            }
            out += "])";
            return;
        }
        case ScalarKind::Null:
            out += "Null";
            return;
    }
}

std::string diagnostic_rendering(const ScalarValue& value) {
    std::string out;
    append_diagnostic_rendering(out, value);
    return out;
}

// A raw kind fails before appending anything of its own. A failure nested in a list or struct
// returns at once and leaves the brackets and earlier elements already written in out. Null
// appends nothing, so a list of Integer 1 and Null gives "[1, ]".
Status append_scalar_text(std::string& out, const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Integer: append_integer(out, value.as_integer()); return {};
        case ScalarKind::Unsigned: append_integer(out, value.as_unsigned()); return {};
        case ScalarKind::Number: common::append_shortest_positional_text(out, value.as_number()); return {};
        case ScalarKind::RawTimestamp:
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "text"));
        case ScalarKind::Decimal: out += value.as_decimal(); return {};
        case ScalarKind::Text: out += value.as_text(); return {};
        case ScalarKind::Bool: out += value.as_bool() ? "true" : "false"; return {};
        case ScalarKind::Date: common::append_iso_date(out, value.as_date().days_since_epoch); return {};
        case ScalarKind::DateTime: append_date_time_value(out, value.as_date_time()); return {};
        case ScalarKind::Time: common::append_clock_time(out, value.as_time().nanos_since_midnight); return {};
        case ScalarKind::List: {
            out += '[';
            bool first = true;
            for (const ScalarValue& item : value.as_list()) {
                if (!first) out += ", ";
                first = false;
                if (auto status = append_scalar_text(out, item); !status) return status;
            }
            out += ']';
            return {};
        }
        case ScalarKind::Struct: {
            out += '{';
            bool first = true;
            for (const auto& [name, item] : value.as_struct()) {
                if (!first) out += ", ";
                first = false;
                // Field names are written unquoted, unlike the diagnostic form, so a struct with
                // field a holding Integer 1 gives {a: 1}.
                out += name;
                out += ": ";
                if (auto status = append_scalar_text(out, item); !status) return status;
            }
            out += '}';
            return {};
        }
        case ScalarKind::Null: return {};
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

Result<std::string> scalar_to_text(const ScalarValue& value) {
    // Text returns a copy of its string directly, skipping the append path.
    if (value.is(ScalarKind::Text)) return value.as_text();
    std::string out;
    // On failure the partly built text is dropped and only the error is returned.
    if (auto status = append_scalar_text(out, value); !status) return fail(std::move(status.error()));
    return out;
}

}  // namespace vantrel
