/*
 * Checks the number-text helpers. shortest_positional_text writes the fewest digits that read back
 * to the same double and never uses an exponent. append_diagnostic_number_text keeps a trailing .0
 * or switches to exponent form at extreme magnitudes. fixed_text rounds the exact binary value to
 * a given number of decimals. parse_number_text accepts only a strict syntax and returns nullopt
 * otherwise, with is_number_text agreeing on every case. Random round trips tie the writers to the
 * parser bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "common/number_text.hpp"

namespace vantrel::common {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TextCase {
    double value;
    const char* text;
};

class ShortestPositional : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShortestPositional, WritesShortestDigitsWithoutExponent) {
    EXPECT_EQ(shortest_positional_text(GetParam().value), GetParam().text);
}

// Doubles are written with their shortest round-trip digits, then padded with zeros, so 1e23
// prints as a 1 and 23 zeros even though the stored value is not that integer. The literal
// 9007199254740993.0 is not representable and rounds to 2^53. Every NaN prints as NaN without a
// sign, while zeros and infinities keep theirs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestPositional,
    ::testing::Values(TextCase{3.0, "3"}, TextCase{2.0, "2"}, TextCase{0.1, "0.1"}, TextCase{-2.5, "-2.5"},
                      TextCase{0.1 + 0.2, "0.30000000000000004"}, TextCase{1e21, "1000000000000000000000"},
                      TextCase{1e23, "100000000000000000000000"}, TextCase{1e-7, "0.0000001"},
                      TextCase{123.456, "123.456"}, TextCase{1.5e-5, "0.000015"}, TextCase{0.0, "0"},
                      TextCase{-0.0, "-0"}, TextCase{kNaN, "NaN"}, TextCase{-kNaN, "NaN"}, TextCase{kInf, "inf"},
                      TextCase{-kInf, "-inf"}, TextCase{9007199254740993.0, "9007199254740992"}));


// The smallest subnormal's shortest digits are a single 5 in the 324th decimal place, after 323
// zeros.
TEST(ShortestPositional, SmallestSubnormalIsWrittenInFull) {
    EXPECT_EQ(shortest_positional_text(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(shortest_positional_text(-5e-324), "-0." + std::string(323, '0') + "5");
}

// The largest double's 17 shortest digits are followed by 292 padding zeros to fill 309 integer
// digits, not by the exact binary value's digits.
TEST(ShortestPositional, LargestDoubleHas309IntegerDigits) {
    const std::string text = shortest_positional_text(std::numeric_limits<double>::max());
    EXPECT_EQ(text.size(), 309u);
    EXPECT_EQ(text.substr(0, 17), "17976931348623157");
    EXPECT_EQ(text.find_first_not_of('0', 17), std::string::npos);
}

class DiagnosticNumber : public ::testing::TestWithParam<TextCase> {};

TEST_P(DiagnosticNumber, KeepsAFractionOrSwitchesToExponent) {
    std::string out;
    append_diagnostic_number_text(out, GetParam().value);
    EXPECT_EQ(out, GetParam().text);
}

// Whole numbers keep a .0 below 1e16 and switch to exponent form from 1e16. Small magnitudes
// switch below 1e-4, so 1e-4 is 0.0001 but 2.5e-5 stays 2.5e-5. The exponent has no plus sign or
// padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosticNumber,
    ::testing::Values(TextCase{1.0, "1.0"}, TextCase{-1.0, "-1.0"}, TextCase{0.0, "0.0"}, TextCase{-0.0, "-0.0"},
                      TextCase{0.5, "0.5"}, TextCase{1e16, "1e16"}, TextCase{1.5e16, "1.5e16"},
                      TextCase{9999999999999998.0, "9999999999999998.0"}, TextCase{1e15, "1000000000000000.0"},
                      TextCase{2.5e-5, "2.5e-5"}, TextCase{1e-4, "0.0001"}, TextCase{-1.25e300, "-1.25e300"},
                      TextCase{5e-324, "5e-324"}, TextCase{kNaN, "NaN"}, TextCase{kInf, "inf"},
                      TextCase{-kInf, "-inf"}, TextCase{0.1 + 0.2, "0.30000000000000004"}));

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

class FixedText : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedText, RoundsTheExactBinaryValueTiesToEven) {
    EXPECT_EQ(fixed_text(GetParam().value, GetParam().decimals), GetParam().text);
}

// Ties go to the even digit only when the binary value is an exact tie: 2.5 and 0.125 go down to 2
// and 0.12, and 3.5 and 0.375 go up to 4 and 0.38. A negative value that rounds to zero keeps its
// minus sign, and a negative decimal count acts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedText,
    ::testing::Values(FixedCase{2.5, 0, "2"}, FixedCase{3.5, 0, "4"}, FixedCase{0.125, 2, "0.12"},
                      FixedCase{0.375, 2, "0.38"},
                      // 2.675 is stored just below the tie, so it rounds down.
                      FixedCase{2.675, 2, "2.67"}, FixedCase{1234.5, 2, "1234.50"}, FixedCase{-0.001, 2, "-0.00"},
                      FixedCase{-3.14159, 2, "-3.14"}, FixedCase{1e20, 0, "100000000000000000000"},
                      FixedCase{1e-20, 3, "0.000"}, FixedCase{0.1, 20, "0.10000000000000000555"},
                      FixedCase{7.0, -3, "7"}, FixedCase{kNaN, 2, "NaN"}, FixedCase{kInf, 2, "inf"},
                      FixedCase{-kInf, 0, "-inf"}));

// Past the exact expansion the text is padded with zeros: 2^-1074 has exactly 1074 decimals,
// ending in 5, so of the 1100 requested places the last 26 are zeros.
TEST(FixedText, PadsPastTheExactDigitsWithZeros) {
    const std::string text = fixed_text(5e-324, 1100);
    ASSERT_EQ(text.size(), 2u + 1100u);
    EXPECT_EQ(text.substr(2 + 1073, 1), "5");  // 2^-1074 = 4.94...e-324 ends its exact digits at place 1074
    EXPECT_EQ(text.find_first_not_of('0', 2 + 1074), std::string::npos);
    // The lowest double needs a sign, 309 integer digits, and a point with one decimal: 1 + 309 +
    // 2.
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::lowest(), 1).size(), 1u + 309u + 2u);
}

struct ParseCase {
    const char* text;
    double value;
};

class ParseNumberAccepts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberAccepts, ReadsTheNearestDouble) {
    const auto parsed = parse_number_text(GetParam().text);
    ASSERT_TRUE(parsed.has_value()) << GetParam().text;
    // Bit patterns are compared so that -0 and +0 count as different results.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(GetParam().value))
        << GetParam().text;
    EXPECT_TRUE(is_number_text(GetParam().text));
}

// Accepted syntax is an optional sign, digits with an optional point on either side, and an
// optional exponent, or a case-insensitive inf or infinity. Overflow gives a signed infinity and
// underflow a signed zero, even for exponents far beyond any integer type. Inexact inputs round to
// the nearest double.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberAccepts,
    ::testing::Values(ParseCase{"12", 12.0}, ParseCase{"+12", 12.0}, ParseCase{"-12", -12.0}, ParseCase{"1e3", 1000.0},
                      ParseCase{"1E+3", 1000.0}, ParseCase{"2.5e-1", 0.25}, ParseCase{"1.", 1.0},
                      ParseCase{".5", 0.5}, ParseCase{"-.5", -0.5}, ParseCase{"1.e2", 100.0},
                      ParseCase{"007", 7.0}, ParseCase{"-0", -0.0}, ParseCase{"0.1", 0.1},
                      ParseCase{"inf", kInf}, ParseCase{"INF", kInf}, ParseCase{"-Infinity", -kInf},
                      ParseCase{"+iNfInItY", kInf}, ParseCase{"1e400", kInf}, ParseCase{"-1e400", -kInf},
                      ParseCase{"1e-400", 0.0}, ParseCase{"-1e-400", -0.0}, ParseCase{"0e999999", 0.0},
                      ParseCase{"1e-310", 1e-310}, ParseCase{"4.9406564584124654e-324", 5e-324},
                      ParseCase{"1e99999999999999999999999", kInf}, ParseCase{"0.000001e-99999999999999999", 0.0},
                      ParseCase{"9007199254740993", 9007199254740992.0}));

// Each text is 17 digits plus 292 zeros, 309 digits in all, so the values sit at about 1.797e308.
TEST(ParseNumber, ReadsLongDigitTextsAtTheEdgeOfTheRange) {
    const std::string zeros(292, '0');
    EXPECT_EQ(parse_number_text("17976931348623157" + zeros), std::numeric_limits<double>::max());
    // Past half an ulp above the largest double the value rounds to infinity.
    EXPECT_EQ(parse_number_text("17976931348623159" + zeros), kInf);
    EXPECT_EQ(parse_number_text("-17976931348623159" + zeros), -kInf);
    EXPECT_EQ(parse_number_text("0." + std::string(400, '0') + "1"), 0.0);
    // The parser must combine a 100,000-digit mantissa with its exponent: about 1.111e99999 times
    // 10^-99990 gives 1.111...e9.
    EXPECT_EQ(parse_number_text(std::string(100000, '1') + "e-99990"), 1.1111111111111111e9);
}

// Any case and sign of nan parses to some NaN; only isnan is checked, not the bit pattern.
TEST(ParseNumber, ReadsNotANumberInAnyCase) {
    for (const char* text : {"nan", "NaN", "NAN", "-nan", "+nan"}) {
        const auto parsed = parse_number_text(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_TRUE(std::isnan(*parsed)) << text;
    }
}

class ParseNumberRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(ParseNumberRejects, RefusesAnythingOutsideTheSyntax) {
    EXPECT_FALSE(parse_number_text(GetParam()).has_value()) << GetParam();
    EXPECT_FALSE(is_number_text(GetParam())) << GetParam();
}

// Whitespace anywhere, hex, group separators, partial or overlong infinity words, NaN payloads,
// exponents with no digits or with a fraction, other exponent letters and non-ASCII characters are
// all refused.
INSTANTIATE_TEST_SUITE_P(Cases, ParseNumberRejects,
                         ::testing::Values("", " 12", "12 ", "  7", "+", "-", ".", "+.", "e5", ".e5", "1e", "1e+",
                                           "1.2.3", "1,000", "0x10", "1_000", "--1", "+-1", "infinit", "infinityy",
                                           "nan(1)", "in f", "1e5.0", "12abc", "\t1", "1\n", "１２", "1d5",
                                           "\xEF\xBC\x91"));

// The fixed seed keeps the 200,000 random bit patterns repeatable; they include subnormals,
// infinities and extreme magnitudes. The output of both writers must read back to the same bits.
TEST(ParseNumber, RoundTripsShortestTextOfRandomDoubles) {
    std::mt19937_64 generator(20240131);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::bit_cast<double>(generator());
        // NaN is skipped because every NaN prints as plain NaN, so its sign and payload cannot
        // come back.
        if (std::isnan(value)) continue;
        const std::string text = shortest_positional_text(value);
        const auto parsed = parse_number_text(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(value)) << text;
        std::string diagnostic;
        append_diagnostic_number_text(diagnostic, value);
        const auto reread = parse_number_text(diagnostic);
        ASSERT_TRUE(reread.has_value()) << diagnostic;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*reread), std::bit_cast<std::uint64_t>(value)) << diagnostic;
    }
}

TEST(ParseNumber, RoundTripsShortestTextOfEverydayDoubles) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    for (int i = 0; i < 100000; ++i) {
        // Even iterations use plain uniform values in [-1e6, 1e6); odd ones round to two decimals.
        const double value = i % 2 == 0 ? uniform(generator) : std::round(uniform(generator) * 100) / 100;
        const auto parsed = parse_number_text(shortest_positional_text(value));
        ASSERT_TRUE(parsed.has_value());
        ASSERT_EQ(*parsed, value);
    }
}

}  // namespace
}  // namespace vantrel::common
