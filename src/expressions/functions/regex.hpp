#pragma once
// Regular-expression builtins: prxmatch (first match position) and prxchange (rewriting), with
// patterns written "/regex/flags" (or a bare regex) and "s/regex/replacement/flags". Matching is
// RE2's: leftmost-first, linear in the text, no backreferences or look-around; the dialect is
// translated first (regex_translate.hpp). Positions count characters.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "expressions/functions/character.hpp"

namespace re2 {
class RE2;
}

namespace vantrel::functions {

struct PrxFlags {
    bool case_insensitive = false;  // i
    bool multi_line = false;        // m
    bool dot_all = false;           // s
    bool extended = false;          // x
};

// Letters i, m, s, x in either case, repeats allowed; anything else fails with
// "Unsupported PRX flag: {}".
Result<PrxFlags> parse_prx_flags(std::string_view flags);

// Compiles a regex of the dialect with the flags applied; failures are RE2's or the translation's
// description of the problem.
Result<std::shared_ptr<const re2::RE2>> compile_regex(std::string_view regex, const PrxFlags& flags);

// One piece of a parsed replacement: literal text, or the text of a capture group.
struct ReplacementPiece {
    static constexpr int kLiteral = -1;
    static constexpr int kAbsentGroup = -2;  // a group the pattern does not have: inserts nothing
    std::string literal;
    int group = kLiteral;
};

// "$n", "${n}", "$name", "${name}" insert a group (an unbraced name is the longest run of letters,
// digits and underscores, so "$1a" names the group "1a"); "$$" inserts "$"; a "$" that starts no
// reference is literal.
std::vector<ReplacementPiece> parse_replacement(std::string_view replacement, const re2::RE2& regex);

struct PrxChangePattern {
    std::shared_ptr<const re2::RE2> regex;
    std::vector<ReplacementPiece> replacement;
    int submatches = 1;  // 1 + the highest group the replacement inserts
};

// "/regex/flags" or a bare regex; failures read "Invalid prxmatch pattern: {}".
Result<std::shared_ptr<const re2::RE2>> compile_prx_pattern(std::string_view pattern_text);

// "s/regex/replacement/flags"; failures read as the separators or "Invalid prxchange pattern: {}".
Result<std::shared_ptr<const PrxChangePattern>> parse_prxchange_pattern(std::string_view pattern_text);

Result<ScalarValue> builtin_prxmatch(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_prxchange(Arguments args, const CallContext& context);

}  // namespace vantrel::functions
