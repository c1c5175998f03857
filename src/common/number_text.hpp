#pragma once
// Writing and reading doubles as decimal text, locale-free and exact: shortest round-trip digits,
// fixed-point with a given number of decimals (ties to even on the exact binary value), and a strict
// reader of the decimal syntax that texts must follow to count as numbers.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::common {

// Shortest digits that read back to the same double, written positionally without an exponent:
// 3, 0.1, 1e21 as "1" and 21 zeros, 1e-7 as "0.0000001", "-0", "NaN", "inf", "-inf".
std::string shortest_positional_text(double value);
void append_shortest_positional_text(std::string& out, double value);

// The diagnostic form of a double: shortest digits with at least one fractional digit ("1.0",
// "-0.0", "0.1"), switching to exponent notation without a plus sign or padding ("1e16", "2.5e-5",
// "1.5e300") when the magnitude is below 1e-4 (zero excepted) or at least 1e16; "NaN", "inf", "-inf".
void append_diagnostic_number_text(std::string& out, double value);

// Fixed-point text with `decimals` digits after the point (none and no point when 0), rounded from the
// exact binary value with ties to even (2.5 -> "2", 0.125 -> "0.12"); never an exponent; a negative
// value that rounds to zero keeps its sign ("-0.00"); "NaN", "inf", "-inf" without decimals.
// Negative `decimals` count as 0. Every double is exact within 1074 decimals; further places are
// zeros, so the text grows with `decimals`: callers taking the count from user input bound it.
std::string fixed_text(double value, int decimals);
void append_fixed_text(std::string& out, double value, int decimals);

// True when `text` is exactly a decimal number: an optional sign, then digits with an optional point
// (digits on at least one side) and an optional exponent ("e"/"E", optional sign, digits), or one of
// inf, infinity, nan in any letter case. No blanks, separators or empty text.
bool is_number_text(std::string_view text) noexcept;

// Reads a text of that syntax as the nearest double (overflow gives an infinity, underflow a zero of
// the right sign); anything else gives nothing.
std::optional<double> parse_number_text(std::string_view text) noexcept;

}  // namespace vantrel::common
