/*
 * Checks the prxmatch and prxchange builtins, and the pattern translator behind them, against
 * tables of calls with their exact results or error messages. RegexBuiltins runs each CallCase
 * three times: once with no cache, then twice sharing one RegexCache, so a cached regex must give
 * the same outcome as a fresh compile. prxmatch gives a 1-based character position, or 0 when
 * nothing matches. prxchange takes an s/regex/replacement/flags pattern, a count and a text.
 * Separate tests pin the output bounds of repeated rewriting, how the cache shares and replaces
 * entries, and translate_pattern's rewrites into RE2 syntax.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "expressions/functions/regex.hpp"
#include "expressions/functions/regex_translate.hpp"
#include "functions_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using namespace test_functions;

// Used as a prxchange count; the Rewriting table shows that a NaN count replaces every match, just
// as 0 or -1 do.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every case runs twice: compiling per call, and through an execution's pattern cache.
class RegexBuiltins : public ::testing::TestWithParam<CallCase> {};

// A row must give the same value or the same message however the pattern is compiled, so a cached
// regex cannot drift from a freshly compiled one.
TEST_P(RegexBuiltins, GiveTheirResultOrExactFailure) {
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args), GetParam().expected));
    functions::RegexCache cache;
    // The first cached call compiles the pattern and stores it; the identical call after it has to
    // be answered from that entry, which exercises the hit path.
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args, &cache), GetParam().expected));
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args, &cache), GetParam().expected));
}

// Builds a prxmatch row that expects a 1-based character position, or 0 when there is no match.
CallCase match(std::string pattern, std::string text, double position) {
    return CallCase{"prxmatch", {T(std::move(pattern)), T(std::move(text))}, gives(N(position))};
}
// The text is fixed at "abc" because these rows fail while the pattern is being read, before any
// matching happens.
CallCase match_fails(std::string pattern, std::string message) {
    return CallCase{"prxmatch", {T(std::move(pattern)), T("abc")}, fails(std::move(message))};
}
// Builds a prxchange row; a count of 0, a negative count or NaN replaces every match, while a
// positive count limits how many replacements are made.
CallCase change(std::string pattern, double times, std::string text, std::string result) {
    return CallCase{"prxchange", {T(std::move(pattern)), N(times), T(std::move(text))}, gives(T(std::move(result)))};
}
// Uses count -1 and text "abc" so that only the shape or compilation of the pattern can cause the
// expected failure.
CallCase change_fails(std::string pattern, std::string message) {
    return CallCase{"prxchange", {T(std::move(pattern)), N(-1), T("abc")}, fails(std::move(message))};
}

// Positions count characters, not bytes. A two-byte character before c counts once, so c is at 3,
// and a four-byte character after ab is found at 3. An empty regex, or one that matches empty
// text, gives 1, and a null text gives 0. A numeric pattern is turned into text first, so 1
// searches for "1" in "a1" and gives 2.
INSTANTIATE_TEST_SUITE_P(
    MatchPositions, RegexBuiltins,
    ::testing::Values(
        match("/b+/", "abbc", 2), match("/B/i", "abc", 2), match("/x/", "abc", 0), match("b", "abc", 2),
        // One slash only: the whole text is the regex.
        match("/a", "x/a", 2), match("/", "a/", 2),
        // The last slash ends the regex; slashes inside need no escape.
        match("/a/b/", "xa/b", 2), match("//", "abc", 1), match("a/i", "xa/i", 2),
        match("/c/", "\xC3\xA4" "bc", 3), match("/\xF0\x9F\x98\x80/", "ab\xF0\x9F\x98\x80", 3),
        match("/^$/", "", 1), match("/x*/", "abc", 1), match("/c$/", "abc", 3),
        CallCase{"prxmatch", {T("/x/"), Nul()}, gives(N(0))}, CallCase{"prxmatch", {N(1), T("a1")}, gives(N(2))},
        CallCase{"prxmatch", {RTS(1, TimeUnit::Second), T("a")},
                 fails("raw timestamp (value=1, unit=Second, timezone=None) cannot be converted to text")}));

// Flags ignore case and may repeat: SIM means s, i and m, and the error for Q reports it in lower
// case. Without s a dot skips the newline, and without m, ^ and $ anchor only at the ends of the
// text. Under x, unescaped whitespace and # comments disappear, even inside a class, so [a b]
// matches only the b of "x b", at 3. An escaped space stays literal, and without x a # is an
// ordinary character. A space after the closing slash is reported as an unsupported flag.
INSTANTIATE_TEST_SUITE_P(
    Flags, RegexBuiltins,
    ::testing::Values(match("/a.b/", "a\nb", 0), match("/a.b/s", "a\nb", 1), match("/^b/", "a\nb", 0),
                      match("/^b/m", "a\nb", 3), match("/a$/m", "a\nb", 1), match("/A.B/SIM", "xa\nb", 2),
                      match("/a/iiii", "A", 1), match("/a b # comment\n c/x", "xabc", 2),
                      match("/a\\ b/x", "a b", 1), match("/[a b]/x", "x b", 3), match("/a#b/", "a#b", 1),
                      match("/\xC3\x89/i", "caf\xC3\xA9", 4),
                      match_fails("/a/ ", "Unsupported PRX flag:  "), match_fails("/a/q", "Unsupported PRX flag: q"),
                      match_fails("/a/Q", "Unsupported PRX flag: q"), match_fails("/a/ig", "Unsupported PRX flag: g"),
                      match_fails("/a/\xC3\xA9", "Unsupported PRX flag: \xC3\xA9")));

INSTANTIATE_TEST_SUITE_P(
    UnicodeClasses, RegexBuiltins,
    ::testing::Values(
        match("/\\d/", "x\xD9\xA3", 2), match("/\\d/", "x\xC2\xB2", 0), match("/\\D/", "1\xD9\xA3x", 3),
        match("/\\s/", "a\xC2\xA0" "b", 2), match("/\\s/", "a\xE2\x80\x83" "b", 2), match("/\\s/", "a\xE2\x80\x8B" "b", 0),
        match("/\\S/", "\xE3\x80\x80x", 2), match("/[\\S]/", "  x", 3), match("/[^\\s]/", " \xC2\xA0x", 3),
        match("/\\w+/", "--\xC3\xA9t\xC3\xA9", 3), match("/\\W/", "\xC3\xA9t\xC3\xA9!", 4), match("/[\\W]/", "\xC3\xA9t\xC3\xA9!", 4),
        match("/[^\\w]/", "\xC3\xA9t\xC3\xA9!", 4), match("/\\w/", "\xE2\x91\xA0\xE2\x92\xB6", 2),  // circled A is Alphabetic
        match("/\\p{Greek}/", "ab\xCE\xB3", 3), match("/\\p{White_Space}/", "a\xE2\x80\xA8", 2),
        match("/\\p{Letter}+/", "12ab", 3), match("/\\p{^L}/", "ab1", 3), match("/\\P{Lu}/", "ABc", 3),
        match("/\\pL/", "1a", 2), match("/[\\p{Nd}x]/", "-x", 2), match("/\\p{sc=Greek}/", "ab\xCE\xB3", 3),
        match("/\\p{gc!=Lu}/", "ABc", 3), match("/[\\P{Alphabetic}]/", "ab1", 3),
        match("/\\u00e9/", "caf\xC3\xA9", 4), match("/\\u{E9}/", "caf\xC3\xA9", 4), match("/\\U000000e9/", "caf\xC3\xA9", 4),
        match("/[[:alpha:]]+/", "12ab", 3), match("/(?<first>b)/", "ab", 2)));

// Each message carries the builtin's name and names the construct that is refused:
// back-references, look-ahead, nested or set-operation classes, unknown properties, \C, \Q,
// turning Unicode mode off, duplicate group names, extended word boundaries, surrogate code
// points, reversed counts and an oversized program. In the last row the closing slash is the one
// that ends the regex, so the regex is a followed by a trailing backslash.
INSTANTIATE_TEST_SUITE_P(
    InvalidPatterns, RegexBuiltins,
    ::testing::Values(
        match_fails("/(/", "Invalid prxmatch pattern: missing closing ): ("),
        match_fails("/a)/", "Invalid prxmatch pattern: unexpected ): a)"),
        match_fails("/(a)\\1/", "Invalid prxmatch pattern: backreferences and octal escapes are not supported"),
        match_fails("/a(?=b)/", "Invalid prxmatch pattern: invalid or unsupported group syntax (look-around is not supported): (?="),
        match_fails("/[a[b]]/", "Invalid prxmatch pattern: nested character classes are not supported"),
        match_fails("/[a&&b]/", "Invalid prxmatch pattern: character class set operations are not supported"),
        match_fails("/[a--b]/", "Invalid prxmatch pattern: character class set operations are not supported"),
        match_fails("/\\p{Nope}/", "Invalid prxmatch pattern: unknown Unicode class: Nope"),
        match_fails("/\\p{L/", "Invalid prxmatch pattern: missing closing } in Unicode class escape"),
        match_fails("/\\C/", "Invalid prxmatch pattern: \\C (a single byte) is not supported"),
        match_fails("/\\Qa\\E/", "Invalid prxmatch pattern: invalid escape sequence: \\Q"),
        match_fails("/(?-u)a/", "Invalid prxmatch pattern: Unicode mode cannot be disabled"),
        match_fails("/(?<n>a)(?P<n>b)/", "Invalid prxmatch pattern: duplicate capture group name: n"),
        match_fails("/\\b{start}a/", "Invalid prxmatch pattern: word boundary \\b{...} is not supported"),
        match_fails("/\\<a/", "Invalid prxmatch pattern: word boundary \\< is not supported"),
        match_fails("/\\u{D800}/", "Invalid prxmatch pattern: invalid code point in \\u escape: D800"),
        match_fails("/a{2,1}/", "Invalid prxmatch pattern: invalid repetition count: {2,1}"),
        match_fails("/\\w{1000}/", "Invalid prxmatch pattern: pattern too large"),
        match_fails("/a\\/", "Invalid prxmatch pattern: trailing \\ at end of pattern")));

// RE2's \b only knows ASCII word characters; the dialect's is Unicode. This pins the difference.
TEST(RegexTranslationLimits, WordBoundariesAreAscii) {
    // The character after "caf" is not an ASCII word character, so a boundary lies between it and
    // the f, and the match is reported at 4.
    EXPECT_TRUE(matches(call("prxmatch", {T("/\\b\xC3\xA9/"), T("caf\xC3\xA9")}), gives(N(4))));
}

INSTANTIATE_TEST_SUITE_P(
    Rewriting, RegexBuiltins,
    ::testing::Values(
        change("s/a/b/", -1, "banana", "bbnbnb"), change("s/a/b/", 0, "banana", "bbnbnb"),
        change("s/a/b/", 2, "banana", "bbnbna"), change("s/a/b/", 1.9, "banana", "bbnana"),
        change("s/a/b/", kNaN, "banana", "bbnbnb"), change("s/a/aa/", 2, "a", "aaa"),
        change("s/(\\w+) (\\w+)/$2 $1/", 0, "hello world", "world hello"),
        change("s/A/x/i", 0, "aAa", "xxx"), change("s/q/x/", 3, "abc", "abc"),
        change("s/\xC3\xA9/e/", 0, "\xC3\xA9t\xC3\xA9", "ete"),
        // Empty matches: none right after the previous match.
        change("s/a*/-/", 0, "baaac", "-b-c-"), change("s/x*/-/", 0, "abc", "-a-b-c-"), change("s/x*/-/", 0, "", "-"),
        change("s/x*/-/", 0, "\xC3\xA9\xC3\xA9", "-\xC3\xA9-\xC3\xA9-"), change("s/^/> /m", 0, "a\nb", "> a\n> b"),
        change("s/^/x/", 3, "a", "xxxa"), change("s/$/!/", 0, "a", "a!"),
        CallCase{"prxchange", {T("s/a/b/"), Nul(), T("aa")}, gives(T("bb"))},
        CallCase{"prxchange", {T("s/a/b/"), N(1), Nul()}, gives(T(""))}));

// $n and ${n} expand a numbered group, $name and ${name} a named group, and $0 the whole match; a
// group that took no part, or a name that no group has, expands to nothing. $1a reads the name 1a,
// which no group has, so "hi" becomes empty, while ${1}a gives "hia". $$ gives one $, and a $ with
// no name or closed brace after it ($ at the end, $-, ${oops) stays as written; ${+1} and ${01}
// both mean group 1.
INSTANTIATE_TEST_SUITE_P(
    ReplacementExpansion, RegexBuiltins,
    ::testing::Values(
        change("s/(a)|b/[$1]/", 0, "ab", "[a][]"), change("s/(?<w>\\w+)/<${w}>/", 0, "hi there", "<hi> <there>"),
        change("s/(?<w>\\w+)/<$w>/", 0, "hi", "<hi>"), change("s/(\\w+)/$1a/", 0, "hi", ""),
        change("s/(\\w+)/${1}a/", 0, "hi", "hia"), change("s/b/$$/", 0, "abc", "a$c"),
        change("s/b/$0$0/", 0, "abc", "abbc"), change("s/b/$9/", 0, "abc", "ac"), change("s/b/$/", 0, "abc", "a$c"),
        change("s/b/${oops/", 0, "abc", "a${oopsc"), change("s/b/$-/", 0, "abc", "a$-c"),
        change("s/(b)/${+1}${01}/", 0, "abc", "abbc"), change("s/b/${}/", 0, "abc", "ac"),
        change("s/b/$nope/", 0, "abc", "ac"), change("s/(b)/$1\xC3\xA9/", 0, "abc", "ab\xC3\xA9" "c"),
        change("s/(?P<x>b)/${x}$x/", 0, "abc", "abbc")));

// Shape errors come from prxchange itself, and only a lower-case s/ prefix is accepted. Text after
// an extra separator is read as flags, so s/a/b/c/i reports c. The last two rows show the order of
// checks: a count given as text fails as non-numeric only once the pattern is well formed.
INSTANTIATE_TEST_SUITE_P(
    PatternShape, RegexBuiltins,
    ::testing::Values(change_fails("a/b/", "prxchange pattern must start with s/"),
                      change_fails("S/a/b/", "prxchange pattern must start with s/"),
                      change_fails("s", "prxchange pattern must start with s/"),
                      change_fails("s/a", "prxchange pattern is missing replacement separator"),
                      change_fails("s/a/b", "prxchange pattern is missing closing separator"),
                      change_fails("s/a/b/c/i", "Unsupported PRX flag: c"),
                      change_fails("s/(/b/", "Invalid prxchange pattern: missing closing ): ("),
                      CallCase{"prxchange", {T("s/a/b/"), T("x"), T("a")}, fails("numeric value required, got 'x'")},
                      // The pattern is judged before the count is converted.
                      CallCase{"prxchange", {T("s/a"), T("x"), T("a")}, fails("prxchange pattern is missing replacement separator")}));

// Each of the 1000 matches adds 300,000 bytes, about 300,000,000 bytes in all, so a single
// replace-all call already passes the 268,435,456-byte result bound.
TEST(RewritingBounds, ReplacingEveryMatchStopsAtTheResultBound) {
    const std::string pattern = "s/a/" + std::string(300'000, 'b') + "/";
    auto result = call("prxchange", {T(pattern), N(0), T(std::string(1000, 'a'))});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "prxchange() result would exceed 268435456 bytes");
}

// Without m, ^ matches once per round, so each round grows the text by 1,048,576 bytes. The
// message shows that the output summed over all rounds reaches the 1,073,741,824-byte bound before
// the text itself reaches the result bound.
TEST(RewritingBounds, RoundsStopWhenTheirTotalOutputWouldPassTheBound) {
    const std::string pattern = "s/^/" + std::string(1 << 20, 'b') + "/";
    auto result = call("prxchange", {T(pattern), N(1e18), T("a")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "prxchange() rewriting would exceed 1073741824 bytes");
}

// A round whose output equals its input ends the rounds, so counts of 1e18 still finish. The three
// rows rewrite a match to itself, rewrite a group to itself, and replace an empty start anchor
// with nothing.
TEST(RewritingBounds, ARoundThatChangesNothingEndsTheRounds) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(matches(call("prxchange", {T("s/a/a/"), N(1e18), T(std::string(1'000'000, 'a'))}),
                        gives(T(std::string(1'000'000, 'a')))));
    EXPECT_TRUE(matches(call("prxchange", {T("s/(a)/$1/"), N(1e18), T("xa")}), gives(T("xa"))));
    EXPECT_TRUE(matches(call("prxchange", {T("s/^//"), N(1e18), T("abc")}), gives(T("abc"))));
    // The five-second limit holds only if the first unchanged round ends the loop, instead of the
    // loop repeating up to the count.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Two short texts that a pattern turns into each other never end the rounds early; each round is
// charged a floor of work so that the call ends within seconds instead of after billions of rounds.
TEST(RewritingBounds, RoundsFlippingBetweenShortTextsStopAtTheWorkBound) {
    // Swaps an adjacent a and b in either order, so "ab" and "ba" alternate and every round
    // changes the text.
    const std::string flip = "s/(a)(b)|(b)(a)/$2$1$4$3/";
    const auto started = std::chrono::steady_clock::now();
    auto result = call("prxchange", {T(flip), N(2147483647), T("ab")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "prxchange() rewriting would exceed 1073741824 bytes");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // 1001 rounds is an odd number, so the text ends flipped as "ba"; a count this small stays
    // under the work bound.
    EXPECT_TRUE(matches(call("prxchange", {T(flip), N(1001), T("ab")}), gives(T("ba"))));
}

// Repeated requests for the same text must return handles whose get() pointers are equal, showing
// that the compiled regex is reused and not compiled again.
TEST(RegexCache, CompilesEachPatternOnce) {
    functions::RegexCache cache;
    auto first = cache.match_pattern("/a+/i");
    auto second = cache.match_pattern("/a+/i");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), second->get());
    auto changed = cache.change_pattern("s/a/b/");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->get(), cache.change_pattern("s/a/b/")->get());
    // The two builtins read the same text differently, so they never share an entry.
    auto as_match = cache.match_pattern("s/a/b/");
    ASSERT_TRUE(as_match);
    // (*changed)->regex is the compiled regex inside a change entry; the match entry for the same
    // text must be a different object.
    EXPECT_NE(as_match->get(), (*changed)->regex.get());
}

// Asking again for a pattern that failed must produce the same error message, word for word.
TEST(RegexCache, KeepsFailuresOut) {
    functions::RegexCache cache;
    auto failed = cache.match_pattern("/(/");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Invalid prxmatch pattern: missing closing ): (");
    EXPECT_EQ(cache.match_pattern("/(/").error(), failed.error());
}

// Two rounds over twice kMaxEntries distinct patterns push the cache past its capacity. Every call
// must still match at 3 in "xx" plus its needle, so a replaced entry never returns another
// pattern's regex.
TEST(RegexCache, StaysCorrectPastItsCapacity) {
    functions::RegexCache cache;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < functions::RegexCache::kMaxEntries * 2; ++i) {
            const std::string needle = "n" + std::to_string(i);
            // The $ anchor means a regex built for a different needle would not match at the end,
            // which would give 0 instead of 3.
            auto result = call("prxmatch", {T("/" + needle + "$/"), T("xx" + needle)}, &cache);
            ASSERT_TRUE(matches(result, gives(N(3)))) << needle;
        }
    }
}

// Holds one translate_pattern input, whether extended (x) mode is on from the start, and the exact
// RE2 text expected back.
struct TranslationCase {
    std::string regex;
    bool extended;
    std::string translated;
};

class PatternTranslation : public ::testing::TestWithParam<TranslationCase> {};

// Input that RE2 already reads the same way must come back unchanged, as the first row shows.
TEST_P(PatternTranslation, RewritesOnlyWhatRe2ReadsDifferently) {
    auto translated = functions::translate_pattern(GetParam().regex, GetParam().extended);
    ASSERT_TRUE(translated) << translated.error();
    EXPECT_EQ(*translated, GetParam().translated);
}

// Named groups get RE2's (?P<...>) form, \d becomes \p{Nd}, and code-point escapes become \x{...}.
// In extended mode, whitespace and comments are dropped and an escaped space becomes \x{20}; an x
// flag is consumed while others such as i remain, and a u flag is removed. A ] at the start of a
// class, after an optional ^, is escaped, and in extended mode the blanks before it do not count;
// without extended mode a leading space makes ^ literal. \pL gains braces, and a property RE2
// lacks is spelled out as ranges. Look-behind passes through untouched, leaving the compile step
// to judge it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternTranslation,
    ::testing::Values(
        TranslationCase{"a(b)c|d*?", false, "a(b)c|d*?"}, TranslationCase{"(?<n>a)", false, "(?P<n>a)"},
        TranslationCase{"(?P<n>a)", false, "(?P<n>a)"}, TranslationCase{"(?<=a)", false, "(?<=a)"},
        TranslationCase{"\\d[\\d]\\D", false, "\\p{Nd}[\\p{Nd}]\\P{Nd}"},
        TranslationCase{"\\u00e9\\U{1F600}", false, "\\x{e9}\\x{1f600}"},
        TranslationCase{"a b # c\n d", true, "abd"}, TranslationCase{"a b", false, "a b"},
        TranslationCase{"(?x: a )b c", false, "(?:a)b c"}, TranslationCase{"(?ix)a b", false, "(?i)ab"},
        TranslationCase{"(?x)a(?-x) b", false, "a b"}, TranslationCase{"( a (?-x) b ) c", true, "(a b )c"},
        TranslationCase{"(?u)a(?iu:b)", false, "a(?i:b)"}, TranslationCase{"a\\ b\\#", true, "a\\x{20}b\\#"},
        TranslationCase{"[]a]", false, "[\\]a]"}, TranslationCase{"[^]a]", false, "[^\\]a]"},
        TranslationCase{"[ ^ ]a # x\n]", true, "[^\\]a]"}, TranslationCase{"[ ^a]", false, "[ ^a]"},
        TranslationCase{"\\pL\\p{Lu}\\P{N}", false, "\\p{L}\\p{Lu}\\P{N}"},
        TranslationCase{"\\p{ASCII_Hex_Digit}", false, "[\\x{30}-\\x{39}\\x{41}-\\x{46}\\x{61}-\\x{66}]"}));

}  // namespace
}  // namespace vantrel
