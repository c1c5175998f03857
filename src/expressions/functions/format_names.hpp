#pragma once
// How PUT and INPUT read the name of a format or informat: trimmed, ASCII letters lower-cased, a
// leading "$" marking a character format (PUT only), trailing periods dropped; and the width[.precision]
// suffix that several built-in formats carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::functions {

struct FormatName {
    std::string lookup_name;  // trimmed, lower-cased, without "$" (PUT) and trailing periods
    bool character = false;   // PUT: the written name began with "$"
    bool has_dot = false;     // the written name contained a period anywhere
};

// PUT's reading of a format name.
FormatName normalize_format_name(std::string_view written);
// INPUT's reading of an informat name: no "$" rule (a "$" stays part of the name).
std::string normalize_informat_name(std::string_view written);

struct WidthPrecision {
    std::uint64_t width = 0;
    std::optional<std::uint64_t> precision;
};

// "width" or "width.precision": unsigned 64-bit decimals with an optional leading "+"; an empty
// precision means none. Nothing for anything else ("", ".2", "8.2.1", "-1", "+").
std::optional<WidthPrecision> parse_width_precision(std::string_view text) noexcept;

// True when a format name written without any period names a width-carrying built-in format (a bare
// width, z<width> or comma<width>); such a name needs its period (8 and z5 are refused, 8. accepted).
bool requires_numeric_format_dot(std::string_view lookup_name, bool has_dot) noexcept;

}  // namespace vantrel::functions
