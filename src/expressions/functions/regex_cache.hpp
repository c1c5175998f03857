#pragma once
// Compiled prxmatch/prxchange patterns kept for one execution, so that a pattern applied to every
// row is translated and compiled once. Only successful compilations are kept; the cache is bounded
// in entries and pattern length, and a full cache starts over.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.hpp"
#include "expressions/functions/regex.hpp"

namespace vantrel::functions {

class RegexCache {
public:
    static constexpr std::size_t kMaxEntries = 32;
    static constexpr std::size_t kMaxPatternBytes = 4096;

    Result<std::shared_ptr<const re2::RE2>> match_pattern(std::string_view pattern_text);
    Result<std::shared_ptr<const PrxChangePattern>> change_pattern(std::string_view pattern_text);

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    template <class T>
    using Map = std::unordered_map<std::string, std::shared_ptr<const T>, TextHash, std::equal_to<>>;

    Map<re2::RE2> match_patterns_;
    Map<PrxChangePattern> change_patterns_;
};

}  // namespace vantrel::functions
