/*
 * Tests three things: diagnostic_rendering, which shows a value as its variant with its payload;
 * scalar_to_text, which gives the plain character value; and ScalarValue's operator==. Each is
 * checked through parameterized tables run by one TEST_P per fixture. The rendering quotes and
 * escapes text, always marks numbers as floating, shows time zones as Some/None and recurses into
 * lists and structs. Text conversion differs: it drops sub-second parts, prints Null as nothing
 * and fails on raw temporal values at any depth.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "expressions/scalar_render.hpp"
#include "scalar_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RenderCase {
    ScalarValue value;
    std::string rendering;
};

class DiagnosticRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(DiagnosticRendering, ShowsTheVariantAndItsPayload) {
    EXPECT_EQ(diagnostic_rendering(GetParam().value), GetParam().rendering);
}

// Numbers always show a decimal point or exponent: 1.0 gives "1.0", and 1e16 switches to exponent
// form. Digits are the shortest that round-trip, hence 0.30000000000000004. A Decimal keeps its
// string, trailing zeros included.
INSTANTIATE_TEST_SUITE_P(
    Scalars, DiagnosticRendering,
    ::testing::Values(
        RenderCase{I(5), "Integer(5)"}, RenderCase{I(std::numeric_limits<std::int64_t>::min()),
                                                   "Integer(-9223372036854775808)"},
        RenderCase{U(std::numeric_limits<std::uint64_t>::max()), "Unsigned(18446744073709551615)"},
        RenderCase{B(true), "Bool(true)"}, RenderCase{B(false), "Bool(false)"}, RenderCase{N(1.0), "Number(1.0)"},
        RenderCase{N(2.0), "Number(2.0)"}, RenderCase{N(-0.0), "Number(-0.0)"}, RenderCase{N(1e16), "Number(1e16)"},
        RenderCase{N(2.5e-5), "Number(2.5e-5)"}, RenderCase{N(0.30000000000000004), "Number(0.30000000000000004)"},
        RenderCase{N(kNaN), "Number(NaN)"}, RenderCase{N(kInf), "Number(inf)"}, RenderCase{N(-kInf), "Number(-inf)"},
        RenderCase{Dec("12.50"), "Decimal(\"12.50\")"}, RenderCase{T("abc"), "Text(\"abc\")"},
        RenderCase{T(""), "Text(\"\")"}, RenderCase{Nul(), "Null"}));

INSTANTIATE_TEST_SUITE_P(
    Escapes, DiagnosticRendering,
    ::testing::Values(RenderCase{T("a\"b\\c"), R"(Text("a\"b\\c"))"}, RenderCase{T("l1\nl2\r\t"), R"(Text("l1\nl2\r\t"))"},
                      RenderCase{T(std::string("a\0b", 3)), R"(Text("a\0b"))"},
                      RenderCase{T("\x1b[0m\x7f"), R"(Text("\u{1b}[0m\u{7f}"))"},
                      RenderCase{T("\xC2\x85"), R"(Text("\u{85}"))"},
                      RenderCase{T("caf\xC3\xA9 \xE2\x82\xAC'"), "Text(\"caf\xC3\xA9 \xE2\x82\xAC'\")"},
                      RenderCase{T("bad\xFF"), R"(Text("bad\x{ff}"))"}));

// Time zone names are quoted and escaped inside Some(...), and a missing zone shows None. Negative
// years are padded to four digits after the sign. Fractions use 3, 6 or 9 digits, the fewest that
// are exact: 500,000,000 ns gives .500, 123,456,000 ns gives .123456, and 10,000,000 ns gives
// .010.
INSTANTIATE_TEST_SUITE_P(
    Temporal, DiagnosticRendering,
    ::testing::Values(
        RenderCase{RTS(5, TimeUnit::Second), "RawTimestamp { value: 5, unit: Second, timezone: None }"},
        RenderCase{RTS(-7, TimeUnit::Millisecond, "Europe/Paris"),
                   R"(RawTimestamp { value: -7, unit: Millisecond, timezone: Some("Europe/Paris") })"},
        RenderCase{RTS(1, TimeUnit::Microsecond, "a\"b"), R"(RawTimestamp { value: 1, unit: Microsecond, timezone: Some("a\"b") })"},
        RenderCase{RT(5, TimeUnit::Nanosecond), "RawTime { value: 5, unit: Nanosecond }"},
        RenderCase{D(2024, 1, 31), "Date(2024-01-31)"}, RenderCase{D(-1, 12, 31), "Date(-0001-12-31)"},
        RenderCase{DT(2024, 1, 31, 8, 30, 0), "DateTime(2024-01-31T08:30:00)"},
        RenderCase{DT(2024, 1, 31, 8, 30, 0, 500'000'000), "DateTime(2024-01-31T08:30:00.500)"},
        RenderCase{DT(2024, 1, 31, 8, 30, 0, 123'456'000), "DateTime(2024-01-31T08:30:00.123456)"},
        RenderCase{DT(2024, 1, 31, 8, 30, 0, 123'456'789), "DateTime(2024-01-31T08:30:00.123456789)"},
        RenderCase{Tm(8, 30, 0), "Time(08:30:00)"}, RenderCase{Tm(23, 59, 59, 10'000'000), "Time(23:59:59.010)"}));

// Struct fields render as ("name", value) pairs, with the name escaped like text, and nesting
// recurses to any depth.
INSTANTIATE_TEST_SUITE_P(
    Nested, DiagnosticRendering,
    ::testing::Values(RenderCase{L({I(1), T("a")}), R"(List([Integer(1), Text("a")]))"}, RenderCase{L({}), "List([])"},
                      RenderCase{S({{"a", I(1)}, {"b", Nul()}}), R"(Struct([("a", Integer(1)), ("b", Null)]))"},
                      RenderCase{S({}), "Struct([])"},
                      RenderCase{L({S({{"k\"", L({N(1.5)})}})}), R"(List([Struct([("k\"", List([Number(1.5)]))])]))"}));

struct TextCase {
    ScalarValue value;
    std::string text;
};

class ScalarToText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScalarToText, GivesTheCharacterValue) {
    const auto text = scalar_to_text(GetParam().value);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, GetParam().text);
}

// Doubles print in fixed notation with no exponent, so 1e21 gives 22 digits and 1e-7 gives
// 0.0000001. Integral doubles drop ".0" (3.0 gives "3"), unlike the diagnostic form. Decimals keep
// leading zeros. DateTime and Time lose their fractions (750,000,000 ns and 1 ns vanish). Null
// gives empty text, which leaves an empty slot in "[1, a, ]".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalarToText,
    ::testing::Values(
        TextCase{I(-42), "-42"}, TextCase{U(18446744073709551615u), "18446744073709551615"}, TextCase{N(3.0), "3"},
        TextCase{N(2.0), "2"}, TextCase{N(0.1), "0.1"}, TextCase{N(0.1 + 0.2), "0.30000000000000004"},
        TextCase{N(1e21), "1000000000000000000000"}, TextCase{N(1e-7), "0.0000001"}, TextCase{N(-0.0), "-0"},
        TextCase{N(kNaN), "NaN"}, TextCase{N(kInf), "inf"}, TextCase{N(-kInf), "-inf"},
        TextCase{Dec("001.50"), "001.50"}, TextCase{T(" keep  blanks "), " keep  blanks "},
        TextCase{B(true), "true"}, TextCase{B(false), "false"}, TextCase{D(2024, 1, 31), "2024-01-31"},
        TextCase{DT(2024, 1, 31, 8, 30, 0, 750'000'000), "2024-01-31T08:30:00"},
        TextCase{Tm(8, 30, 15, 1), "08:30:15"}, TextCase{Nul(), ""},
        TextCase{L({I(1), T("a"), Nul()}), "[1, a, ]"}, TextCase{L({I(1), T("a"), B(true)}), "[1, a, true]"},
        TextCase{L({}), "[]"}, TextCase{S({}), "{}"}, TextCase{S({{"a", I(1)}, {"b", T("x")}}), "{a: 1, b: x}"},
        TextCase{L({L({N(0.5)}), S({{"k", Nul()}})}), "[[0.5], {k: }]"}));

// An aggregate fails with the same message its raw element gives on its own; the timezone is shown
// in Some(...) or None form.
TEST(ScalarToText, RawTemporalValuesFailEvenInsideAggregates) {
    EXPECT_EQ(scalar_to_text(RTS(5, TimeUnit::Second)).error(),
              "raw timestamp (value=5, unit=Second, timezone=None) cannot be converted to text");
    EXPECT_EQ(scalar_to_text(RT(7, TimeUnit::Millisecond)).error(),
              "raw time (value=7, unit=Millisecond) cannot be converted to text");
    EXPECT_EQ(scalar_to_text(L({I(1), RT(7, TimeUnit::Millisecond)})).error(),
              "raw time (value=7, unit=Millisecond) cannot be converted to text");
    EXPECT_EQ(scalar_to_text(S({{"t", RTS(-1, TimeUnit::Nanosecond, "UTC")}})).error(),
              "raw timestamp (value=-1, unit=Nanosecond, timezone=Some(\"UTC\")) cannot be converted to text");
}

struct EqualityCase {
    ScalarValue left;
    ScalarValue right;
    bool equal;
};

class StructuralEquality : public ::testing::TestWithParam<EqualityCase> {};

// Both operand orders are checked, so symmetry is part of what each row requires.
TEST_P(StructuralEquality, RequiresTheSameVariantAndPayload) {
    EXPECT_EQ(GetParam().left == GetParam().right, GetParam().equal);
    EXPECT_EQ(GetParam().right == GetParam().left, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StructuralEquality,
    ::testing::Values(
        EqualityCase{I(1), I(1), true}, EqualityCase{I(1), N(1.0), false}, EqualityCase{I(1), U(1), false},
        EqualityCase{N(kNaN), N(kNaN), false}, EqualityCase{N(0.0), N(-0.0), true},
        EqualityCase{T("abc"), T("abc "), false}, EqualityCase{T("abc"), T("ABC"), false},
        EqualityCase{T("1.0"), Dec("1.0"), false}, EqualityCase{Dec("1.0"), Dec("1.00"), false},
        EqualityCase{RTS(1, TimeUnit::Second), RTS(1000, TimeUnit::Millisecond), false},
        EqualityCase{RTS(1, TimeUnit::Second, "UTC"), RTS(1, TimeUnit::Second), false},
        EqualityCase{RTS(1, TimeUnit::Second, "UTC"), RTS(1, TimeUnit::Second, "UTC"), true},
        EqualityCase{RT(1, TimeUnit::Second), RT(1, TimeUnit::Millisecond), false},
        EqualityCase{DT(2024, 1, 1, 0, 0, 0, 1), DT(2024, 1, 1, 0, 0, 0), false},
        EqualityCase{Tm(1, 2, 3, 4), Tm(1, 2, 3, 4), true},
        EqualityCase{L({I(1), N(kNaN)}), L({I(1), N(kNaN)}), false}, EqualityCase{L({I(1)}), L({I(1), I(1)}), false},
        EqualityCase{S({{"a", I(1)}}), S({{"A", I(1)}}), false}, EqualityCase{S({{"a", I(1)}}), S({{"a", I(1)}}), true},
        EqualityCase{Nul(), Nul(), true}, EqualityCase{Nul(), T(""), false}));

}  // namespace
}  // namespace vantrel
