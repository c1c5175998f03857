#pragma once
// Column names of the logical row are compared by their normalised form: surrounding White_Space
// removed, then upper-cased. Computing it once per name (at lowering or schema time) keeps the row
// loop free of per-row normalisation.

#include <string>
#include <string_view>

#include "common/unicode.hpp"

namespace vantrel::common {

inline std::string normalize_name(std::string_view name) { return to_upper(trim_white_space(name)); }

// ASCII case-insensitive equality, used by output-side name comparisons.
inline bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace vantrel::common
