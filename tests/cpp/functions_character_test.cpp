/*
 * Checks the text builtins reached through call(). Each case names a builtin and its arguments,
 * and gives either the exact value or the exact error message expected. One parameterized test
 * runs every case from the five CallCase suites, and matches() compares the outcome with
 * gives(...) or fails(...). Two plain tests check the byte bound on built text: repeat must refuse
 * an oversized count, and tranwrd and concatenation must fail once their result would pass the
 * bound.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "functions_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using namespace test_functions;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expected error whenever a text builtin has to turn the raw timestamp RTS(1, Second) into
// text. Sharing it makes the cat, catx, substr and length cases all require the same wording.
const std::string kRawTextError =
    "raw timestamp (value=1, unit=Second, timezone=None) cannot be converted to text";

class CharacterBuiltins : public ::testing::TestWithParam<CallCase> {};

// Runs one CallCase: it calls the builtin by name with the case's arguments and requires matches()
// to accept the result as the expected value or error.
TEST_P(CharacterBuiltins, GiveTheirResultOrExactFailure) {
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args), GetParam().expected));
}

// cat joins items as they are. A missing item counts as empty text, and numbers appear in plain
// decimal without an exponent, so 1e21 then 1e-7 gives a 22-digit integer followed by 0.0000001. A
// list prints as [1, a, ] with its missing item left empty. cats strips both ends of every item,
// and catt strips only the trailing end. catx takes the separator first and skips missing, empty
// and blank items. It strips the rest and joins them with the separator unchanged, and a missing
// separator joins with nothing.
INSTANTIATE_TEST_SUITE_P(
    Concatenation, CharacterBuiltins,
    ::testing::Values(
        CallCase{"cat", {T("a"), Nul(), N(2.5)}, gives(T("a2.5"))}, CallCase{"cat", {}, gives(T(""))},
        CallCase{"cat", {T(" a "), T(" b")}, gives(T(" a  b"))},
        CallCase{"cat", {I(-3), U(7), B(true), Dec("1.50"), D(2024, 1, 31)}, gives(T("-37true1.502024-01-31"))},
        CallCase{"cat", {N(1e21), N(1e-7)}, gives(T("10000000000000000000000.0000001"))},
        CallCase{"cat", {L({I(1), T("a"), Nul()})}, gives(T("[1, a, ]"))},
        CallCase{"cat", {T("a"), RTS(1, TimeUnit::Second)}, fails(kRawTextError)},
        CallCase{"__dsl_concat__", {T("ab"), T("cd")}, gives(T("abcd"))},
        CallCase{"__dsl_concat__", {Nul(), Nul()}, gives(T(""))},
        CallCase{"cats", {T(" a "), N(1), Nul()}, gives(T("a1"))},
        CallCase{"cats", {T("\xE3\x80\x80x\xC2\xA0"), T("\ty\n")}, gives(T("xy"))},
        CallCase{"catt", {T(" a "), T("b ")}, gives(T(" ab"))},
        CallCase{"catt", {T("a\xE2\x80\x83"), T("b")}, gives(T("ab"))},
        CallCase{"catx", {T("-"), T("a"), T(""), T("  b "), Nul()}, gives(T("a-b"))},
        CallCase{"catx", {T(" , "), T("a"), T("   "), N(3)}, gives(T("a , 3"))},
        CallCase{"catx", {T("-")}, gives(T(""))}, CallCase{"catx", {Nul(), T("a"), T("b")}, gives(T("ab"))},
        // Missing items are skipped before conversion; present ones are converted.
        CallCase{"catx", {T("-"), Nul(), RTS(1, TimeUnit::Second)}, fails(kRawTextError)},
        CallCase{"catx", {RTS(1, TimeUnit::Second), T("a")}, fails(kRawTextError)}));

// Positions and lengths count characters, not bytes. substr is 1-based: a start below 1 or NaN
// becomes 1 and the length is kept, so start -5 with length 2 gives "he". Fractions truncate, so
// 2.9 and 2.9 give "el", and a zero, negative or NaN length gives empty text. Numbers become text
// first, so 12345 from 2 for 2 gives "23", and position text must be a number with no spaces.
// propcase starts a word only after whitespace, so "o'neil" gives "O'neil". repeat truncates its
// count and returns empty text for zero, negative or NaN counts.
INSTANTIATE_TEST_SUITE_P(
    ExtractionAndCase, CharacterBuiltins,
    ::testing::Values(
        CallCase{"substr", {T("hello"), N(2), N(3)}, gives(T("ell"))}, CallCase{"substr", {T("hello"), N(0)}, gives(T("hello"))},
        CallCase{"substr", {T("hello"), N(9)}, gives(T(""))}, CallCase{"substr", {T("hello"), N(5)}, gives(T("o"))},
        CallCase{"substr", {T("hello"), N(6)}, gives(T(""))}, CallCase{"substr", {T("hello"), N(2), N(-1)}, gives(T(""))},
        CallCase{"substr", {T("hello"), N(2), N(0)}, gives(T(""))}, CallCase{"substr", {T("hello"), N(2), N(kNaN)}, gives(T(""))},
        CallCase{"substr", {T("hello"), N(kNaN), N(2)}, gives(T("he"))}, CallCase{"substr", {T("hello"), N(-5), N(2)}, gives(T("he"))},
        CallCase{"substr", {T("hello"), N(2.9), N(2.9)}, gives(T("el"))}, CallCase{"substr", {T("hello"), N(4), N(99)}, gives(T("lo"))},
        CallCase{"substr", {T("hello"), N(kInf), N(kInf)}, gives(T(""))}, CallCase{"substr", {T("hello"), N(1), N(kInf)}, gives(T("hello"))},
        CallCase{"substr", {N(12345), N(2), N(2)}, gives(T("23"))}, CallCase{"substr", {Nul(), N(1)}, gives(T(""))},
        CallCase{"substr", {T("h\xC3\xA9llo w\xC3\xB6rld"), N(2), N(4)}, gives(T("\xC3\xA9llo"))},
        CallCase{"substr", {T("\xF0\x9F\x98\x80\xF0\x9F\x98\x81x"), N(2)}, gives(T("\xF0\x9F\x98\x81x"))},
        CallCase{"substr", {T("hello"), T("2")}, gives(T("ello"))},
        CallCase{"substr", {T("hello"), T("two")}, fails("numeric value required, got 'two'")},
        CallCase{"substr", {T("hello"), N(1), T(" 2")}, fails("numeric value required, got ' 2'")},
        CallCase{"substr", {RTS(1, TimeUnit::Second), N(1)}, fails(kRawTextError)},
        CallCase{"upcase", {T("stra\xC3\x9F" "e")}, gives(T("STRASSE"))}, CallCase{"upcase", {Nul()}, gives(T(""))},
        CallCase{"upcase", {T("abc1")}, gives(T("ABC1"))},
        CallCase{"lowcase", {T("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3")}, gives(T("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"))},
        CallCase{"lowcase", {T("MiXeD")}, gives(T("mixed"))},
        CallCase{"propcase", {T("hELLO wORLD")}, gives(T("Hello World"))}, CallCase{"propcase", {T("o'neil")}, gives(T("O'neil"))},
        CallCase{"propcase", {T("jean-luc  picard\tx")}, gives(T("Jean-luc  Picard\tX"))},
        CallCase{"propcase", {T("\xC3\xA9T\xC3\x89\xE3\x80\x80\xC3\xA9t\xC3\xA9")}, gives(T("\xC3\x89t\xC3\xA9\xE3\x80\x80\xC3\x89t\xC3\xA9"))},
        CallCase{"propcase", {T("\xC3\x9F" "a")}, gives(T("SSa"))}, CallCase{"propcase", {T("")}, gives(T(""))},
        CallCase{"trim", {T(" \t a b \n")}, gives(T("a b"))}, CallCase{"strip", {T("\xC2\xA0x\xE2\x80\xA9")}, gives(T("x"))},
        CallCase{"trim", {T("\xE2\x80\x8Bx")}, gives(T("\xE2\x80\x8Bx"))},  // zero width space is not White_Space
        CallCase{"reverse", {T("abc")}, gives(T("cba"))}, CallCase{"reverse", {T("a\xC3\xA9\xF0\x9F\x98\x80")}, gives(T("\xF0\x9F\x98\x80\xC3\xA9" "a"))},
        CallCase{"reverse", {Nul()}, gives(T(""))},
        CallCase{"repeat", {T("ab"), N(3)}, gives(T("ababab"))}, CallCase{"repeat", {T("ab"), N(0)}, gives(T(""))},
        CallCase{"repeat", {T("ab"), N(-2)}, gives(T(""))}, CallCase{"repeat", {T("ab"), N(kNaN)}, gives(T(""))},
        CallCase{"repeat", {T("ab"), N(2.9)}, gives(T("abab"))}, CallCase{"repeat", {T(""), N(1e18)}, gives(T(""))},
        CallCase{"repeat", {T("\xC3\xA9"), N(2)}, gives(T("\xC3\xA9\xC3\xA9"))},
        CallCase{"repeat", {T("ab"), T("x")}, fails("numeric value required, got 'x'")}));

// compress with one argument removes all whitespace. With a second argument it removes just those
// characters, and an empty or missing set leaves the text unchanged; 1.5 becomes "1.5" before "."
// is removed. translate maps each character of its third argument to the one at the same place in
// the second. A character with no partner is deleted, so "abc" gives "xc", and when a character is
// listed twice the later mapping wins, so "abca" gives "ybcy". tranwrd replaces matches left to
// right without overlap, so "aaa" gives "ba". An empty target inserts the replacement at every
// character boundary, both ends included.
INSTANTIATE_TEST_SUITE_P(
    RemovalAndReplacement, CharacterBuiltins,
    ::testing::Values(
        CallCase{"compress", {T(" a \t b\n c ")}, gives(T("abc"))},
        CallCase{"compress", {T("a\xC2\xA0" "b\xE3\x80\x80" "c")}, gives(T("abc"))},
        CallCase{"compress", {T("a-b_c"), T("-_")}, gives(T("abc"))}, CallCase{"compress", {T("a b-c"), T("-")}, gives(T("a bc"))},
        CallCase{"compress", {T("a b"), T("")}, gives(T("a b"))}, CallCase{"compress", {T("a b"), Nul()}, gives(T("a b"))},
        CallCase{"compress", {T("h\xC3\xA9l\xC3\xA9"), T("\xC3\xA9")}, gives(T("hl"))},
        CallCase{"compress", {N(1.5), T(".")}, gives(T("15"))},
        CallCase{"translate", {T("abc"), T("x"), T("ab")}, gives(T("xc"))},
        CallCase{"translate", {T("abca"), T("xy"), T("aa")}, gives(T("ybcy"))},
        CallCase{"translate", {T("h\xC3\xA9llo"), T("e\xE2\x82\xAC"), T("\xC3\xA9o")}, gives(T("hell\xE2\x82\xAC"))},
        CallCase{"translate", {T("abc"), T("xyz"), T("")}, gives(T("abc"))},
        CallCase{"tranwrd", {T("aaa"), T("a"), T("b")}, gives(T("bbb"))},
        CallCase{"tranwrd", {T("ab"), T(""), T("-")}, gives(T("-a-b-"))},
        CallCase{"tranwrd", {T(""), T(""), T("-")}, gives(T("-"))},
        CallCase{"tranwrd", {T("aaaa"), T("aa"), T("b")}, gives(T("bb"))},
        CallCase{"tranwrd", {T("aaa"), T("aa"), T("b")}, gives(T("ba"))},
        CallCase{"tranwrd", {T("Cat cat"), T("cat"), T("dog")}, gives(T("Cat dog"))},
        CallCase{"tranwrd", {T("a b"), T(" "), T("")}, gives(T("ab"))},
        CallCase{"tranwrd", {T("\xC3\xA9t\xC3\xA9"), T(""), T(".")}, gives(T(".\xC3\xA9.t.\xC3\xA9."))}));

// index and find report 1-based character positions, or 0 when nothing is found. find's third
// argument sets the start and becomes 1 when below 1 or NaN. Past the end the result is 0, except
// that an empty needle is then found just after the last character, so 9 on "abc" gives 4. A
// fourth argument of "i" or "I" ignores case, while "t" keeps the search case-sensitive. scan
// returns the nth word and skips empty words between delimiters, so word 2 of "a,,b" is "b". By
// default a space separates words but a tab does not, and an empty delimiter set returns the whole
// text.
INSTANTIATE_TEST_SUITE_P(
    Searching, CharacterBuiltins,
    ::testing::Values(
        CallCase{"index", {T("abc"), T("")}, gives(N(1))}, CallCase{"index", {T("abcbc"), T("bc")}, gives(N(2))},
        CallCase{"index", {T("abc"), T("x")}, gives(N(0))}, CallCase{"index", {T(""), T("")}, gives(N(1))},
        CallCase{"index", {T("\xC3\xA9\xC3\xA9x"), T("x")}, gives(N(3))},
        CallCase{"find", {T("abcabc"), T("c"), N(4)}, gives(N(6))}, CallCase{"find", {T("ABC"), T("b"), N(1), T("i")}, gives(N(2))},
        CallCase{"find", {T("ABC"), T("b"), N(1), T("I")}, gives(N(2))}, CallCase{"find", {T("ABC"), T("b"), N(1), T("t")}, gives(N(0))},
        CallCase{"find", {T("abc"), T("x")}, gives(N(0))}, CallCase{"find", {T("abc"), T("c"), N(9)}, gives(N(0))},
        CallCase{"find", {T("abc"), T("a"), N(-3)}, gives(N(1))}, CallCase{"find", {T("abc"), T("a"), N(kNaN)}, gives(N(1))},
        CallCase{"find", {T("abc"), T(""), N(2)}, gives(N(2))}, CallCase{"find", {T("abc"), T(""), N(9)}, gives(N(4))},
        CallCase{"find", {T("abc"), T(""), N(-1)}, gives(N(1))}, CallCase{"find", {T("abc"), T("")}, gives(N(1))},
        CallCase{"find", {T("\xC3\xA9" "a\xC3\xA9" "a"), T("a"), N(3)}, gives(N(4))},
        // Case-insensitive positions are reported in the given text even when lower-casing changes lengths.
        CallCase{"find", {T("\xC4\xB0STANBUL x"), T("x"), N(1), T("i")}, gives(N(10))},
        CallCase{"find", {T("\xC3\x89T\xC3\x89"), T("t\xC3\xA9"), N(1), T("i")}, gives(N(2))},
        CallCase{"find", {T("abcABC"), T("B"), N(3), T("i")}, gives(N(5))},
        CallCase{"find", {T("abc"), T("b"), T("x")}, fails("numeric value required, got 'x'")},
        CallCase{"scan", {T("a,,b"), N(2), T(",")}, gives(T("b"))}, CallCase{"scan", {T("a,,b"), N(0), T(",")}, gives(T(""))},
        CallCase{"scan", {T("a,,b"), N(3), T(",")}, gives(T(""))}, CallCase{"scan", {T("a,,b"), N(-1), T(",")}, gives(T(""))},
        CallCase{"scan", {T("  one two  "), N(2)}, gives(T("two"))}, CallCase{"scan", {T("a\tb c"), N(1)}, gives(T("a\tb"))},
        CallCase{"scan", {T("a;b,c"), N(3), T(",;")}, gives(T("c"))}, CallCase{"scan", {T("a b"), N(1), T("")}, gives(T("a b"))},
        CallCase{"scan", {T("x\xC2\xB7y\xC2\xB7z"), N(2), T("\xC2\xB7")}, gives(T("y"))},
        CallCase{"scan", {T("a b"), N(1.9)}, gives(T("a"))},
        CallCase{"countw", {T("  two words  ")}, gives(N(2))}, CallCase{"countw", {T("")}, gives(N(0))},
        CallCase{"countw", {Nul()}, gives(N(0))}, CallCase{"countw", {T("a,,b,"), T(",")}, gives(N(2))},
        CallCase{"countw", {T(" a,b "), T(",")}, gives(N(2))}, CallCase{"countw", {T("a\tb")}, gives(N(1))},
        CallCase{"countw", {T("\xE3\x80\x80" "a b\xE3\x80\x80")}, gives(N(2))}));

// length counts characters, keeps trailing spaces and gives 0 for missing. A non-text value is
// measured as text, so -0.5 counts 4 and false counts 5, while a raw timestamp fails conversion.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CharacterBuiltins,
    ::testing::Values(CallCase{"length", {Nul()}, gives(N(0))}, CallCase{"length", {T("ab  ")}, gives(N(4))},
                      CallCase{"lengthn", {T("")}, gives(N(0))}, CallCase{"length", {T("h\xC3\xA9\xF0\x9F\x98\x80")}, gives(N(3))},
                      CallCase{"length", {N(-0.5)}, gives(N(4))}, CallCase{"lengthn", {B(false)}, gives(N(5))},
                      CallCase{"length", {RTS(1, TimeUnit::Second)}, fails(kRawTextError)}));

// 134217729 copies of "ab" would take 268435458 bytes, two over the bound of 268435456. 134217729
// is the smallest count that passes the bound, since 134217728 copies fill it exactly.
TEST(TextResultBound, RepeatRefusesBeforeBuilding) {
    auto result = call("repeat", {T("ab"), N(134217729)});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "repeat() result would exceed 268435456 bytes");
    // 1e300 copies of a single byte must be refused as well.
    EXPECT_FALSE(call("repeat", {T("x"), N(1e300)}));
}

TEST(TextResultBound, TranwrdAndConcatenationStopAsTheyGrow) {
    // 1000 replacements of 300 kB each would make 300 MB.
    auto replaced = call("tranwrd", {T(std::string(1000, 'a')), T("a"), T(std::string(300'000, 'b'))});
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "tranwrd() result would exceed 268435456 bytes");
    // An empty target inserts at all 1001 boundaries of 1000 characters, which comes to
    // 300,300,000 bytes of insertions.
    auto inserted = call("tranwrd", {T(std::string(1000, 'a')), T(""), T(std::string(300'000, 'b'))});
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error(), "tranwrd() result would exceed 268435456 bytes");

    // Program concatenation in a loop doubles a text; the bound stops it (cat shares the code).
    const ScalarValue big = T(std::string(90'000'000, 'a'));
    // Three copies of 90,000,000 bytes make 270,000,000 bytes, just past 268,435,456, while two
    // copies would fit.
    auto concatenated = call("__dsl_concat__", {big, big, big});
    ASSERT_FALSE(concatenated);
    EXPECT_EQ(concatenated.error(), "__dsl_concat__() result would exceed 268435456 bytes");
}

}  // namespace
}  // namespace vantrel
