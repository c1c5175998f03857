/*
 * Looks up compiled patterns by their exact text and compiles on a miss, through one template
 * shared by the prxmatch and prxchange maps. Failures and pattern texts over kMaxPatternBytes are
 * returned but not stored, and a map at kMaxEntries is emptied before a new entry goes in.
 */
#include "expressions/functions/regex_cache.hpp"

namespace vantrel::functions {

namespace {

template <class Map, class Compile>
auto cached(Map& map, std::string_view pattern_text, Compile compile) -> decltype(compile(pattern_text)) {
    // The transparent hash and equal_to<> let a string_view key be looked up without building a
    // std::string.
    if (auto found = map.find(pattern_text); found != map.end()) return found->second;
    auto compiled = compile(pattern_text);
    if (!compiled || pattern_text.size() > RegexCache::kMaxPatternBytes) return compiled;
    if (map.size() >= RegexCache::kMaxEntries) map.clear();
    map.emplace(std::string(pattern_text), *compiled);
    return compiled;
}

}  // namespace

Result<std::shared_ptr<const re2::RE2>> RegexCache::match_pattern(std::string_view pattern_text) {
    return cached(match_patterns_, pattern_text, compile_prx_pattern);
}

Result<std::shared_ptr<const PrxChangePattern>> RegexCache::change_pattern(std::string_view pattern_text) {
    return cached(change_patterns_, pattern_text, parse_prxchange_pattern);
}

}  // namespace vantrel::functions
