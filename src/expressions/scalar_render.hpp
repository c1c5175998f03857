#pragma once
// The two text forms of a value: its diagnostic rendering (how messages show a value, such as
// Integer(5) or Text("a")) and its character value (`scalar_to_text`, used by concatenation and the
// character functions).

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel {

// Integer(5), Number(1.0), Number(1e16), Text("a\"b"), RawTimestamp { value: 5, unit: Second,
// timezone: None }, DateTime(2024-01-31T08:30:00.500), List([...]), Struct([("a", Null)]), Null.
std::string diagnostic_rendering(const ScalarValue& value);
void append_diagnostic_rendering(std::string& out, const ScalarValue& value);

// None, or Some("zone") with the zone name quoted as above.
void append_timezone_rendering(std::string& out, const TimeZoneName& timezone);

// The character value: digits for integers, shortest positional digits for numbers, "true"/"false",
// ISO dates and times without fractions of a second, [a, b] for lists, {name: value} for structs, the
// empty text for Null. Raw timestamps and times (also inside lists and structs) fail with the raw
// conversion message for the target "text".
Result<std::string> scalar_to_text(const ScalarValue& value);
Status append_scalar_text(std::string& out, const ScalarValue& value);

}  // namespace vantrel
