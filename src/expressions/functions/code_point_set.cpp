/*
 * Builds the lookup structures behind the character builtins by decoding argument text one code
 * point at a time. Code points below 128 go into fixed 128-slot tables indexed directly. The rest
 * are collected, sorted by code point and searched by binary search. Each constructor sorts before
 * returning, so contains and find can rely on that order.
 */
#include "expressions/functions/code_point_set.hpp"

#include <algorithm>

#include "common/unicode.hpp"

namespace vantrel::functions {

CodePointSet::CodePointSet(std::string_view members) {
    std::size_t offset = 0;
    while (offset < members.size()) {
        // decode_code_point advances offset past the character it reads; the loop ends only
        // because of that.
        const char32_t cp = common::decode_code_point(members, offset);
        if (cp < 128) {
            ascii_.set(cp);
        } else {
            others_.push_back(cp);
        }
    }
    std::sort(others_.begin(), others_.end());
    others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
}

bool CodePointSet::contains(char32_t code_point) const noexcept {
    if (code_point < 128) return ascii_.test(code_point);
    return std::binary_search(others_.begin(), others_.end(), code_point);
}

CodePointMap::CodePointMap(std::string_view to, std::string_view from) {
    ascii_.fill(kUnmapped);
    std::vector<char32_t> targets;
    for (std::size_t offset = 0; offset < to.size();) targets.push_back(common::decode_code_point(to, offset));

    std::vector<std::pair<char32_t, char32_t>> others;
    std::size_t position = 0;
    for (std::size_t offset = 0; offset < from.size(); ++position) {
        const char32_t source = common::decode_code_point(from, offset);
        // Characters of from past the length of to are deleted: with to "x" and from "ab", a maps
        // to x and b to kDeleted.
        const char32_t target = position < targets.size() ? targets[position] : kDeleted;
        if (source < 128) {
            // A later listing of the same ASCII source overwrites this slot, so the last mapping
            // wins here too.
            ascii_[source] = target;
        } else {
            others.emplace_back(source, target);
        }
    }
    // Keep the last mapping of each source: a stable sort keeps listing order among equal sources.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < others.size(); ++i) {
        // Within a run of equal sources only the final one, the latest listed, is kept.
        if (i + 1 < others.size() && others[i + 1].first == others[i].first) continue;
        others_.push_back(others[i]);
    }
}

char32_t CodePointMap::find(char32_t code_point) const noexcept {
    if (code_point < 128) return ascii_[code_point];
    auto it = std::lower_bound(others_.begin(), others_.end(), code_point,
                               [](const auto& entry, char32_t key) { return entry.first < key; });
    // lower_bound lands on the first entry not below the key; a different source there means the
    // key is absent.
    return it != others_.end() && it->first == code_point ? it->second : kUnmapped;
}

}  // namespace vantrel::functions
