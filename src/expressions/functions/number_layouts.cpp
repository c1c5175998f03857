/*
 * Produces the digit layouts of PUT's numeric formats, all built on fixed_point_text. Zero padding
 * and comma grouping take its text and rework it in place or into a copy, while the best layout
 * chooses between whole-number and shortest output. Each bounded layout returns nothing as soon as
 * max_bytes would be passed, and that empty result is what callers turn into the size failure.
 */
#include "expressions/functions/number_layouts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.hpp"

namespace vantrel::functions {

std::optional<std::string> fixed_point_text(double value, std::uint64_t decimals, std::size_t max_bytes) {
    // Non-finite values skip the bound checks and are written with zero decimals.
    if (!std::isfinite(value)) return common::fixed_text(value, 0);
    // The text is longer than its decimals, so a larger count cannot fit; a smaller one fits an int.
    if (decimals >= max_bytes || decimals > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    std::string text = common::fixed_text(value, static_cast<int>(decimals));
    // For example 1e300 with 2 decimals writes over 300 bytes, which a smaller bound refuses.
    if (text.size() > max_bytes) return std::nullopt;
    return text;
}

std::optional<std::string> zero_padded_text(double value, std::uint64_t decimals, std::uint64_t width,
                                            std::size_t max_bytes) {
    auto text = fixed_point_text(value, decimals, max_bytes);
    // Text already at least `width` long and non-finite values come back unpadded; an empty result
    // from fixed_point_text passes through.
    if (!text || !std::isfinite(value) || text->size() >= width) return text;
    if (width > max_bytes) return std::nullopt;
    const std::size_t sign = text->starts_with('-') ? 1 : 0;
    // Trace: -5 with 1 decimal and width 6 gives "-5.0" (4 bytes), so two zeros go after the sign:
    // "-005.0".
    text->insert(sign, static_cast<std::size_t>(width) - text->size(), '0');
    return text;
}

std::optional<std::string> format_grouped_number(std::uint64_t precision, double value, std::size_t max_bytes) {
    auto text = fixed_point_text(value, precision, max_bytes);
    if (!text) return text;
    const std::size_t sign = text->starts_with('-') ? 1 : 0;
    // Without a point, find returns npos and min turns it into the text length.
    const std::size_t point = std::min(text->find('.'), text->size());
    const std::size_t integer_digits = point - sign;
    // Trace: "-1234567.89" has sign 1, point 8, so 7 integer digits and (7 - 1) / 3 = 2 commas.
    const std::size_t commas = integer_digits == 0 ? 0 : (integer_digits - 1) / 3;
    if (commas == 0) return text;
    // Comparing commas with max_bytes first keeps the subtraction from wrapping below zero.
    if (commas > max_bytes || text->size() > max_bytes - commas) return std::nullopt;
    std::string grouped;
    grouped.reserve(text->size() + commas);
    grouped.append(*text, 0, sign);
    for (std::size_t i = 0; i < integer_digits; ++i) {
        // A comma goes before each digit whose remaining digit count is a multiple of three: with
        // 7 digits, before i = 1 and i = 4.
        if (i != 0 && (integer_digits - i) % 3 == 0) grouped += ',';
        grouped += (*text)[sign + i];
    }
    grouped.append(*text, point, std::string::npos);
    return grouped;
}

std::string format_best_number(double value) {
    // Trace: 42.0 differs from its truncation by 0 and gives "42"; 0.1 differs by 0.1 and goes to
    // the shortest writer.
    if (std::fabs(value - std::trunc(value)) < std::numeric_limits<double>::epsilon()) {
        return common::fixed_text(value, 0);
    }
    return common::shortest_positional_text(value);
}

}  // namespace vantrel::functions
