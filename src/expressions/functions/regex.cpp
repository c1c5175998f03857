/*
 * Implements prxmatch and prxchange on top of RE2. Pattern text is split into regex, replacement
 * and flags; the regex is translated by translate_pattern and compiled with the flags; the
 * replacement is parsed into literal and group pieces resolved against the compiled regex. The
 * builtins take compiled patterns from the call context's RegexCache when there is one and
 * otherwise compile on each call. prxmatch reports the first match as a 1-based character
 * position. prxchange either rewrites the first match for a number of rounds, each round searching
 * the previous round's output, or replaces all non-overlapping matches in one pass, checking the
 * result size before each append.
 */
#include "expressions/functions/regex.hpp"

#include <algorithm>
#include <charconv>

#include <re2/re2.h>

#include "common/unicode.hpp"
#include "expressions/functions/arguments.hpp"
#include "expressions/functions/regex_cache.hpp"
#include "expressions/functions/regex_translate.hpp"

namespace vantrel::functions {

namespace {

// prxchange with a positive count stops when all its rounds together would produce more text.
constexpr std::size_t kMaxRewritingBytes = std::size_t{1} << 30;
// Every round costs a match and a copy however short the text; charging each round at least this much
// keeps a rewrite that flips between two short texts from running for billions of rounds.
constexpr std::size_t kMinRoundCharge = 256;

// Error fragments longer than this are left out of compile messages (they can hold expanded classes).
constexpr std::size_t kMaxErrorFragmentBytes = 80;

// Maps RE2's error codes to short messages; any code not listed gets the generic "invalid
// pattern".
std::string_view describe(re2::RE2::ErrorCode code) noexcept {
    switch (code) {
        case re2::RE2::ErrorBadEscape: return "invalid escape sequence";
        case re2::RE2::ErrorBadCharClass: return "invalid character class";
        case re2::RE2::ErrorBadCharRange: return "invalid character class range";
        case re2::RE2::ErrorMissingBracket: return "missing closing ]";
        case re2::RE2::ErrorMissingParen: return "missing closing )";
        case re2::RE2::ErrorUnexpectedParen: return "unexpected )";
        case re2::RE2::ErrorTrailingBackslash: return "trailing \\ at end of pattern";
        case re2::RE2::ErrorRepeatArgument: return "repetition operator without an operand";
        case re2::RE2::ErrorRepeatSize: return "invalid repetition count";
        case re2::RE2::ErrorRepeatOp: return "invalid nested repetition operator";
        case re2::RE2::ErrorBadPerlOp: return "invalid or unsupported group syntax (look-around is not supported)";
        case re2::RE2::ErrorBadUTF8: return "invalid UTF-8 in pattern";
        case re2::RE2::ErrorBadNamedCapture: return "invalid named capture group";
        case re2::RE2::ErrorPatternTooLarge: return "pattern too large";
        default: return "invalid pattern";
    }
}

// RE2's offending fragment is appended only when it is non-empty and at most
// kMaxErrorFragmentBytes long; a 100-byte fragment yields just the description.
std::string compile_error(const re2::RE2& regex) {
    std::string message(describe(regex.error_code()));
    const std::string& fragment = regex.error_arg();
    if (!fragment.empty() && fragment.size() <= kMaxErrorFragmentBytes) message += ": " + fragment;
    return message;
}

// Only ASCII letters, digits and '_' continue an unbraced $name, so in "$é" the name is empty and
// the "$" stays literal.
bool is_name_character(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A group reference is a number when the whole name reads as an unsigned 32-bit number ("+1" and
// "01" included); otherwise it is a group name.
int resolve_group(std::string_view name, const re2::RE2& regex) {
    // A single leading '+' is stripped because from_chars on an unsigned type rejects a sign. A
    // number larger than the group count, such as "$5" with two groups, resolves to kAbsentGroup
    // instead of failing.
    std::string_view digits = name;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
        return number <= static_cast<std::uint32_t>(regex.NumberOfCapturingGroups()) ? static_cast<int>(number)
                                                                                       : ReplacementPiece::kAbsentGroup;
    }
    // Anything that is not wholly a number is looked up as a group name, including the empty name
    // from "${}" and digit strings too long for 32 bits; unknown names also resolve to
    // kAbsentGroup.
    const auto& names = regex.NamedCapturingGroups();
    auto found = names.find(std::string(name));
    return found == names.end() ? ReplacementPiece::kAbsentGroup : found->second;
}

// The text for one subject, kept non-null so that matched groups always have a position.
std::string_view subject_of(std::string_view text) noexcept { return text.data() ? text : std::string_view("", 0); }

// Appends the expansion of the replacement for one match.
void expand(std::string& out, const PrxChangePattern& pattern, const re2::StringPiece* groups) {
    // Group pieces insert nothing for kAbsentGroup or for a group that did not take part in this
    // match (null data). groups must have at least pattern.submatches entries, which covers every
    // group the replacement refers to.
    for (const ReplacementPiece& piece : pattern.replacement) {
        if (piece.group == ReplacementPiece::kLiteral) {
            out.append(piece.literal);
        } else if (piece.group >= 0 && groups[piece.group].data() != nullptr) {
            out.append(groups[piece.group].data(), groups[piece.group].size());
        }
    }
}

// Mirrors expand without copying, so sizes can be checked before anything is appended. Both must
// skip the same pieces, or the size checks and the equality test in rewrite_rounds stop agreeing
// with the real output.
std::size_t expansion_size(const PrxChangePattern& pattern, const re2::StringPiece* groups) {
    std::size_t size = 0;
    for (const ReplacementPiece& piece : pattern.replacement) {
        if (piece.group == ReplacementPiece::kLiteral) {
            size += piece.literal.size();
        } else if (piece.group >= 0 && groups[piece.group].data() != nullptr) {
            size += groups[piece.group].size();
        }
    }
    return size;
}

// Whether the expansion for this match is exactly `text` (whose size the caller has compared).
bool expansion_equals(const PrxChangePattern& pattern, const re2::StringPiece* groups, std::string_view text) {
    // Walks text in step with the pieces; take only advances after a piece matched, so at never
    // passes the end of text.
    std::size_t at = 0;
    auto take = [&](std::string_view piece) {
        if (text.substr(at, piece.size()) != piece) return false;
        at += piece.size();
        return true;
    };
    for (const ReplacementPiece& piece : pattern.replacement) {
        if (piece.group == ReplacementPiece::kLiteral) {
            if (!take(piece.literal)) return false;
        } else if (piece.group >= 0 && groups[piece.group].data() != nullptr) {
            if (!take(std::string_view(groups[piece.group].data(), groups[piece.group].size()))) return false;
        }
    }
    // A matching prefix is not enough; all of text must be used up.
    return at == text.size();
}

Status result_size_check(std::size_t bytes) { return check_text_result_size("prxchange", bytes); }

// Repeatedly rewrites the first match of the current text, `rounds` times at most.
Result<std::string> rewrite_rounds(const PrxChangePattern& pattern, std::string_view text, std::uint64_t rounds) {
    // current and next are swapped each round, so each round searches only the previous round's
    // output. Example: "s/a/aa/" with 3 rounds over "a" gives "aa", then "aaa", then "aaaa".
    std::string current(text);
    std::string next;
    // Only as many groups as the replacement refers to are requested, at least one so groups[0]
    // holds the whole match.
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern.submatches));
    std::size_t produced = 0;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::string_view subject = subject_of(current);
        // No match ends the rounds early and returns the current text.
        if (!pattern.regex->Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, groups.data(), pattern.submatches)) {
            break;
        }
        // groups[0] points into subject, so the pointer difference is the match's byte offset.
        const std::size_t start = static_cast<std::size_t>(groups[0].data() - subject.data());
        const std::size_t matched = groups[0].size();
        const std::size_t inserted = expansion_size(pattern, groups.data());
        // A round that reproduces the matched text changes nothing, and nor would any later round.
        if (inserted == matched && expansion_equals(pattern, groups.data(), subject.substr(start, matched))) break;
        // The new length is checked against the result limit before the round budget, so one
        // oversized result fails with the result-size error.
        const std::size_t size = current.size() - matched + inserted;
        if (auto ok = result_size_check(size); !ok) return fail(std::move(ok.error()));
        // Example: a round leaving a 10-byte text is charged 256, so the 2^30-byte budget allows
        // at most 4194304 such rounds.
        const std::size_t charge = std::max(size, kMinRoundCharge);
        // Comparing with the remaining budget rather than adding to produced keeps the sum from
        // overflowing; produced never exceeds kMaxRewritingBytes, so the subtraction cannot wrap.
        if (charge > kMaxRewritingBytes - produced) {
            return fail("prxchange() rewriting would exceed " + std::to_string(kMaxRewritingBytes) + " bytes");
        }
        produced += charge;
        // subject views current, which stays untouched until the swap, so next can be built from
        // pieces of it.
        next.clear();
        next.append(subject.substr(0, start));
        expand(next, pattern, groups.data());
        next.append(subject.substr(start + matched));
        std::swap(current, next);
    }
    return current;
}

// Replaces every non-overlapping match, left to right. An empty match right where the previous match
// ended is not taken, so "a*" over "baaac" rewrites to "-b-c-".
Result<std::string> rewrite_all(const PrxChangePattern& pattern, std::string_view text) {
    // copied marks how much of subject is already in out, search_from is where the next search
    // starts, and previous_end is the end of the last match taken (unset before the first).
    const std::string_view subject = subject_of(text);
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(pattern.submatches));
    std::string out;
    std::size_t copied = 0;
    std::size_t search_from = 0;
    std::optional<std::size_t> previous_end;
    // "<=" lets an empty match at the very end of the text still be found.
    while (search_from <= subject.size()) {
        if (!pattern.regex->Match(subject, search_from, subject.size(), re2::RE2::UNANCHORED, groups.data(),
                                  pattern.submatches)) {
            break;
        }
        const std::size_t start = static_cast<std::size_t>(groups[0].data() - subject.data());
        const std::size_t end = start + groups[0].size();
        const bool empty = start == end;
        // In the "baaac" example, after "aaa" ends at byte 4 the empty match at 4 is skipped and
        // the search restarts past 'c', where the empty match at 5 is taken. The step is one whole
        // code point, so a UTF-8 sequence is never split; previous_end and copied are left
        // unchanged.
        if (empty && previous_end && start == *previous_end) {
            if (start >= subject.size()) break;
            std::size_t after = start;
            common::decode_code_point(subject, after);
            search_from = after;
            continue;
        }
        // grown is the unmatched gap plus the expansion. It is capped at one byte above
        // kMaxTextResultBytes before it is added, so the sum cannot overflow but still goes past
        // the limit whenever grown alone does.
        const std::size_t grown = (start - copied) + expansion_size(pattern, groups.data());
        if (auto ok = result_size_check(out.size() + std::min(grown, kMaxTextResultBytes + 1)); !ok) {
            return fail(std::move(ok.error()));
        }
        out.append(subject.substr(copied, start - copied));
        expand(out, pattern, groups.data());
        // Text between matches is copied only when the next match is taken or at the end.
        copied = end;
        previous_end = end;
        // After a non-empty match the search resumes at its end. After an empty match it must step
        // over one code point, or the same empty match would be found again and again.
        if (!empty) {
            search_from = end;
        } else if (end >= subject.size()) {
            break;
        } else {
            std::size_t after = end;
            common::decode_code_point(subject, after);
            search_from = after;
        }
    }
    // Checks and appends the tail after the last match (or the whole text if nothing matched).
    if (auto ok = result_size_check(out.size() + (subject.size() - copied)); !ok) return fail(std::move(ok.error()));
    out.append(subject.substr(copied));
    return out;
}

}  // namespace

// Flags are read one code point at a time, so an unsupported multibyte flag is quoted whole in the
// error. An uppercase letter is shown lowercased: "/a/Q" fails with "Unsupported PRX flag: q".
// Empty flag text gives all flags off.
Result<PrxFlags> parse_prx_flags(std::string_view flags) {
    PrxFlags parsed;
    for (std::size_t offset = 0; offset < flags.size();) {
        const std::size_t here = offset;
        const char32_t cp = common::decode_code_point(flags, offset);
        switch (cp) {
            case 'i': case 'I': parsed.case_insensitive = true; break;
            case 'm': case 'M': parsed.multi_line = true; break;
            case 's': case 'S': parsed.dot_all = true; break;
            case 'x': case 'X': parsed.extended = true; break;
            default: {
                std::string shown(flags.substr(here, offset - here));
                if (cp >= 'A' && cp <= 'Z') shown[0] = static_cast<char>(cp + 32);
                return fail("Unsupported PRX flag: " + shown);
            }
        }
    }
    return parsed;
}

// Multi-line mode is switched on by a "(?m)" prefix added after translation, while case and
// dot-all are RE2 options. log_errors is off, so a failure is reported only through the returned
// message.
Result<std::shared_ptr<const re2::RE2>> compile_regex(std::string_view regex, const PrxFlags& flags) {
    auto translated = translate_pattern(regex, flags.extended);
    if (!translated) return fail(std::move(translated.error()));
    if (flags.multi_line) translated->insert(0, "(?m)");
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(!flags.case_insensitive);
    options.set_dot_nl(flags.dot_all);
    // RE2 signals a compile failure through ok() instead of throwing, so the object is built first
    // and checked afterwards.
    auto compiled = std::make_shared<const re2::RE2>(*translated, options);
    if (!compiled->ok()) return fail(compile_error(*compiled));
    return compiled;
}

// Text between references becomes literal pieces, and neighbouring literal text is merged into one
// piece: "a$$b" yields the single literal "a$b".
std::vector<ReplacementPiece> parse_replacement(std::string_view replacement, const re2::RE2& regex) {
    std::vector<ReplacementPiece> pieces;
    auto literal = [&](std::string_view text) {
        if (text.empty()) return;
        if (pieces.empty() || pieces.back().group != ReplacementPiece::kLiteral) pieces.push_back({});
        pieces.back().literal.append(text);
    };
    std::size_t i = 0;
    while (i < replacement.size()) {
        const std::size_t dollar = replacement.find('$', i);
        if (dollar == std::string_view::npos) {
            literal(replacement.substr(i));
            break;
        }
        literal(replacement.substr(i, dollar - i));
        i = dollar + 1;
        if (i < replacement.size() && replacement[i] == '$') {
            literal("$");
            ++i;
            continue;
        }
        std::string_view name;
        std::size_t end = i;
        // An unclosed "${" is no reference. end stays at i, the "$" is kept as a literal, and the
        // "{" and what follows are read as ordinary text.
        if (i < replacement.size() && replacement[i] == '{') {
            const std::size_t close = replacement.find('}', i + 1);
            if (close != std::string_view::npos) {
                name = replacement.substr(i + 1, close - i - 1);
                end = close + 1;
            }
        } else {
            while (end < replacement.size() && is_name_character(replacement[end])) ++end;
            name = replacement.substr(i, end - i);
        }
        // This also covers a "$" at the very end of the replacement.
        if (end == i) {
            literal("$");  // starts no reference
            continue;
        }
        // Group pieces carry an empty literal; a group resolved to kAbsentGroup expands to
        // nothing.
        pieces.push_back(ReplacementPiece{{}, resolve_group(name, regex)});
        i = end;
    }
    return pieces;
}

// The text is treated as delimited only if it starts with '/' and has a later '/'; otherwise the
// whole text, such as "a/b" or "/", is the regex with no flags. Example: "/ab/c/i" splits at the
// last slash into regex "ab/c" and flags "i".
Result<std::shared_ptr<const re2::RE2>> compile_prx_pattern(std::string_view pattern_text) {
    std::string_view regex = pattern_text;
    std::string_view flag_text;
    const std::size_t last_slash = pattern_text.rfind('/');
    if (pattern_text.size() > 1 && pattern_text.front() == '/' && last_slash != 0 && last_slash != std::string_view::npos) {
        regex = pattern_text.substr(1, last_slash - 1);
        flag_text = pattern_text.substr(last_slash + 1);
    }
    auto flags = parse_prx_flags(flag_text);
    if (!flags) return fail(std::move(flags.error()));
    auto compiled = compile_regex(regex, *flags);
    // Flag errors pass through unchanged; only translation and compile errors get the prxmatch
    // prefix.
    if (!compiled) return fail("Invalid prxmatch pattern: " + compiled.error());
    return compiled;
}

// The regex ends at the first '/' after "s/" and the replacement at the next, whatever comes
// before it. Example: "s/(x)y/$1/i" gives regex "(x)y", replacement "$1" and flags "i".
Result<std::shared_ptr<const PrxChangePattern>> parse_prxchange_pattern(std::string_view pattern_text) {
    if (!pattern_text.starts_with("s/")) return fail("prxchange pattern must start with s/");
    const std::size_t regex_end = pattern_text.find('/', 2);
    if (regex_end == std::string_view::npos) return fail("prxchange pattern is missing replacement separator");
    const std::size_t replacement_end = pattern_text.find('/', regex_end + 1);
    if (replacement_end == std::string_view::npos) return fail("prxchange pattern is missing closing separator");
    auto flags = parse_prx_flags(pattern_text.substr(replacement_end + 1));
    if (!flags) return fail(std::move(flags.error()));
    auto compiled = compile_regex(pattern_text.substr(2, regex_end - 2), *flags);
    if (!compiled) return fail("Invalid prxchange pattern: " + compiled.error());

    auto pattern = std::make_shared<PrxChangePattern>();
    pattern->regex = std::move(*compiled);
    pattern->replacement =
        parse_replacement(pattern_text.substr(regex_end + 1, replacement_end - regex_end - 1), *pattern->regex);
    // submatches becomes one more than the highest group referenced and stays 1 when none is,
    // since group 0 is always needed for the match position. Literal and absent pieces are
    // negative and never raise it.
    for (const ReplacementPiece& piece : pattern->replacement) pattern->submatches = std::max(pattern->submatches, piece.group + 1);
    return std::shared_ptr<const PrxChangePattern>(std::move(pattern));
}

// The views returned for the arguments may point into the scratch strings, so these must stay
// alive until matching is done.
Result<ScalarValue> builtin_prxmatch(Arguments args, const CallContext& context) {
    std::string pattern_scratch, text_scratch;
    auto pattern_text = text_argument(args[0], pattern_scratch);
    if (!pattern_text) return fail(std::move(pattern_text.error()));
    auto text = text_argument(args[1], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto regex = context.regex_cache ? context.regex_cache->match_pattern(*pattern_text) : compile_prx_pattern(*pattern_text);
    if (!regex) return fail(std::move(regex.error()));

    // subject_of gives even an empty, null view a real address, so the match pointer can be
    // subtracted from subject.data().
    const std::string_view subject = subject_of(*text);
    re2::StringPiece match;
    // Only group 0 is requested; no match returns 0.
    if (!(*regex)->Match(subject, 0, subject.size(), re2::RE2::UNANCHORED, &match, 1)) return ScalarValue::number(0);
    const auto start = static_cast<std::size_t>(match.data() - subject.data());
    // The byte offset becomes a 1-based code-point position: a match right after "é" (two bytes)
    // starts at byte 2 and is reported as 2.
    return ScalarValue::number(static_cast<double>(common::code_point_count(subject.substr(0, start)) + 1));
}

// The pattern is checked before the count and text are read, so a bad pattern is reported first.
Result<ScalarValue> builtin_prxchange(Arguments args, const CallContext& context) {
    std::string pattern_scratch, text_scratch;
    auto pattern_text = text_argument(args[0], pattern_scratch);
    if (!pattern_text) return fail(std::move(pattern_text.error()));
    auto pattern = context.regex_cache ? context.regex_cache->change_pattern(*pattern_text)
                                       : parse_prxchange_pattern(*pattern_text);
    if (!pattern) return fail(std::move(pattern.error()));
    auto times = whole_number_argument(args[1]);
    if (!times) return fail(std::move(times.error()));
    auto text = text_argument(args[2], text_scratch);
    if (!text) return fail(std::move(text.error()));

    // A count of 1 or more selects round-by-round rewriting; 0 or any negative count replaces
    // every match in one pass.
    auto rewritten = *times >= 1 ? rewrite_rounds(**pattern, *text, static_cast<std::uint64_t>(*times))
                                 : rewrite_all(**pattern, *text);
    if (!rewritten) return fail(std::move(rewritten.error()));
    return ScalarValue::text(std::move(*rewritten));
}

}  // namespace vantrel::functions
