#pragma once
// Small sets and maps of code points built from a builtin's argument text once per call. ASCII
// members live in flat tables so the common case costs one lookup per character.

#include <array>
#include <bitset>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::functions {

class CodePointSet {
public:
    explicit CodePointSet(std::string_view members);
    bool contains(char32_t code_point) const noexcept;
    bool empty() const noexcept { return ascii_.none() && others_.empty(); }

private:
    std::bitset<128> ascii_;
    std::vector<char32_t> others_;  // sorted, unique
};

// A per-character replacement table: a character maps to another one or to nothing (deleted).
class CodePointMap {
public:
    // The character at position i of `from` maps to the character at position i of `to`, or is
    // deleted when `to` is shorter; a character listed twice in `from` takes its last mapping.
    CodePointMap(std::string_view to, std::string_view from);

    // Beyond every code point: the character is not in the map / is deleted.
    static constexpr char32_t kUnmapped = 0xFFFFFFFF;
    static constexpr char32_t kDeleted = 0xFFFFFFFE;

    // The replacement of a character, or kUnmapped, or kDeleted.
    char32_t find(char32_t code_point) const noexcept;

private:
    std::array<char32_t, 128> ascii_;
    std::vector<std::pair<char32_t, char32_t>> others_;  // sorted by source, unique
};

}  // namespace vantrel::functions
