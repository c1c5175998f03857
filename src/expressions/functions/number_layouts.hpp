#pragma once
// The number layouts of PUT's built-in formats. Each writes fixed-point text from the exact binary
// value (ties to even), never with an exponent; "NaN", "inf" and "-inf" carry no decimals, padding or
// grouping. Layouts that a format's width or precision can make arbitrarily long take a byte bound
// and give nothing when the text would exceed it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::functions {

// Fixed-point with `decimals` digits after the point (no point for 0).
std::optional<std::string> fixed_point_text(double value, std::uint64_t decimals, std::size_t max_bytes);

// Fixed-point, then zeros inserted after any "-" until sign, zeros and digits are `width` long.
std::optional<std::string> zero_padded_text(double value, std::uint64_t decimals, std::uint64_t width,
                                            std::size_t max_bytes);

// Fixed-point with the integer digits grouped in threes by ",": 1,234,567.89.
std::optional<std::string> format_grouped_number(std::uint64_t precision, double value, std::size_t max_bytes);

// Whole numbers (within the double epsilon of their truncation) with no decimals, others as their
// shortest round-trip digits written positionally: 42, 0.1, 0.0000001.
std::string format_best_number(double value);

}  // namespace vantrel::functions
