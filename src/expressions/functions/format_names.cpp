/*
 * Normalizes the names given to PUT and INPUT and recognizes the width[.precision] suffixes that
 * numeric formats carry. normalize_format_name trims, lower-cases, records whether any period
 * appeared and strips a leading "$" before dropping trailing periods. requires_numeric_format_dot
 * then combines that has_dot flag with parse_width_precision to pick out bare widths, z<width> and
 * comma<width> written without a period. The helpers in the unnamed namespace serve only these
 * entry points.
 */
#include "expressions/functions/format_names.hpp"

#include <charconv>

#include "common/normalized_name.hpp"
#include "common/unicode.hpp"

namespace vantrel::functions {
namespace {

// Drops every trailing period, so "8..." becomes "8" and "..." becomes empty.
std::string_view without_trailing_periods(std::string_view name) noexcept {
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        // Only digits get past this loop, so from_chars never sees a sign; a lone "+" was emptied
        // above and refused.
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    // More digits than 64 bits can hold make from_chars report an error; "18446744073709551616"
    // gives nothing.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_width_after(std::string_view name, std::string_view prefix) noexcept {
    return name.starts_with(prefix) && parse_width_precision(name.substr(prefix.size())).has_value();
}

}  // namespace

FormatName normalize_format_name(std::string_view written) {
    FormatName result;
    std::string name = common::ascii_lower(common::trim_white_space(written));
    // Recorded before trailing periods are dropped, because "8." and "8" share the lookup name "8"
    // and only this flag tells them apart.
    result.has_dot = name.find('.') != std::string::npos;
    std::string_view rest = name;
    if (rest.starts_with('$')) {
        result.character = true;
        rest.remove_prefix(1);
    }
    // The "$" comes off before the periods, so "$abc." looks up "abc" with character set.
    result.lookup_name.assign(without_trailing_periods(rest));
    return result;
}

std::string normalize_informat_name(std::string_view written) {
    std::string name = common::ascii_lower(common::trim_white_space(written));
    name.resize(without_trailing_periods(name).size());
    return name;
}

std::optional<WidthPrecision> parse_width_precision(std::string_view text) noexcept {
    const std::size_t dot = text.find('.');
    // With no period, substr(0, npos) takes the whole text; ".2" leaves an empty width, which
    // fails.
    const std::string_view width_text = text.substr(0, dot);
    auto width = parse_unsigned(width_text);
    if (!width) return std::nullopt;
    WidthPrecision result{*width, std::nullopt};
    if (dot != std::string_view::npos) {
        // "8." leaves an empty precision, meaning none, while "8.2.1" gives "2.1", whose second
        // period fails the digit check.
        const std::string_view precision_text = text.substr(dot + 1);
        if (!precision_text.empty()) {
            result.precision = parse_unsigned(precision_text);
            if (!result.precision) return std::nullopt;
        }
    }
    return result;
}

bool requires_numeric_format_dot(std::string_view lookup_name, bool has_dot) noexcept {
    // A name written with a period anywhere never needs one, whatever it names.
    if (has_dot) return false;
    return parse_width_precision(lookup_name).has_value() || is_width_after(lookup_name, "z") ||
           is_width_after(lookup_name, "comma");
}

}  // namespace vantrel::functions
