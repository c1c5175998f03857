/*
 * Tests scalar_eq_for_operation and scalar_compare_for_operation against tables of left and right
 * values. Each row expects either a result or an exact error message. Rows are built by
 * eq/eq_fails or cmp/cmp_fails, and one TEST_P per fixture runs every table: it first checks
 * success or failure, then checks the value or the message. The tables are grouped by rule: exact
 * integers, values of the same kind, coercion to a number, kinds that are never equal, and raw
 * temporal values. The context string passed to each call appears after "during" in several
 * messages, so those expected texts depend on kContext.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <string>

#include "expressions/comparison.hpp"
#include "scalar_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^53 is where doubles stop holding every integer: 2^53 + 1 would round to 2^53, so comparing it
// with N(2^53) as a double would wrongly report equality, and the code reports an error instead.
constexpr std::int64_t kTwo53 = 9007199254740992;
// Passed to every call in the tables; it reappears verbatim after "during" in kLossless53 and in
// the raw temporal messages.
constexpr const char* kContext = "expression comparison";

// Expected failure whenever I(kTwo53 + 1) meets a Number, whichever side it is on.
const std::string kLossless53 =
    "exact integer requires lossless numeric coercion during expression comparison: Integer(9007199254740993) "
    "cannot be represented losslessly as f64";

// One table row: a set equal means the call must succeed with that answer; otherwise it must fail
// with exactly error.
struct EqCase {
    ScalarValue left;
    ScalarValue right;
    std::optional<bool> equal;  // nothing: the error below
    std::string error;
};

EqCase eq(ScalarValue l, ScalarValue r, bool equal) { return EqCase{std::move(l), std::move(r), equal, {}}; }
EqCase eq_fails(ScalarValue l, ScalarValue r, std::string error) {
    return EqCase{std::move(l), std::move(r), std::nullopt, std::move(error)};
}

class ScalarEquality : public ::testing::TestWithParam<EqCase> {};

TEST_P(ScalarEquality, AppliesTheCrossTypeRules) {
    const auto actual = scalar_eq_for_operation(GetParam().left, GetParam().right, kContext);
    if (GetParam().equal) {
        // Streaming the error makes an unexpected failure show its message rather than only the
        // failed assertion.
        ASSERT_TRUE(actual.has_value()) << actual.error();
        EXPECT_EQ(*actual, *GetParam().equal);
    } else {
        // Streams the unexpected success value, so the output shows what was returned instead of
        // an error.
        ASSERT_FALSE(actual.has_value()) << *actual;
        EXPECT_EQ(actual.error(), GetParam().error);
    }
}

// Signed and unsigned integers compare by value, not kind. For example, I(-1) and
// U(18446744073709551615) share a bit pattern but are unequal, so the comparison is not a plain
// cast. An exact integer beyond 2^53 against a Number fails in both orders.
INSTANTIATE_TEST_SUITE_P(
    ExactIntegers, ScalarEquality,
    ::testing::Values(eq(I(kTwo53 + 1), I(kTwo53), false), eq(I(kTwo53 + 1), I(kTwo53 + 1), true),
                      eq(U(std::numeric_limits<std::uint64_t>::max()), U(std::numeric_limits<std::uint64_t>::max()), true),
                      eq(I(5), U(5), true), eq(U(5), I(5), true), eq(I(-1), U(18446744073709551615u), false),
                      eq(U(18446744073709551615u), I(-1), false),
                      eq_fails(I(kTwo53 + 1), N(static_cast<double>(kTwo53)), kLossless53),
                      eq_fails(N(static_cast<double>(kTwo53)), I(kTwo53 + 1), kLossless53)));

// Text compares byte for byte, so case and a trailing blank both matter. A DateTime differing by 1
// ns is unequal. List elements are not coerced: [I(1)] differs from [N(1.0)], even though I(10)
// equals T("10") at top level.
INSTANTIATE_TEST_SUITE_P(
    SameKind, ScalarEquality,
    ::testing::Values(eq(T("abc"), T("abc"), true), eq(T("abc"), T("abc "), false), eq(T("a"), T("A"), false),
                      eq(D(2024, 1, 31), D(2024, 1, 31), true), eq(D(2024, 1, 31), D(2024, 2, 1), false),
                      eq(DT(2024, 1, 31, 8, 0, 0, 1), DT(2024, 1, 31, 8, 0, 0), false),
                      eq(Tm(8, 30, 0), Tm(8, 30, 0), true), eq(L({I(1), T("a")}), L({I(1), T("a")}), true),
                      eq(L({I(1)}), L({N(1.0)}), false), eq(S({{"a", I(1)}}), S({{"a", I(1)}}), true),
                      eq(S({{"a", I(1)}}), S({{"b", I(1)}}), false), eq(Nul(), Nul(), true)));

// Mixed kinds go through a numeric coercion. Text is parsed ("1e1" gives 10), Bool true is 1, and
// Null acts as 0 (Null equals N(0.0) but not N(1.0)). Decimals are parsed, so 1.0 equals 1.00. NaN
// equals nothing, not even NaN, while infinities equal themselves. A one-ulp gap near 0.3 counts
// as equal, but a gap of about 1e-15 near 1.0 and a one-ulp gap at 1e20 do not.
INSTANTIATE_TEST_SUITE_P(
    NumericPath, ScalarEquality,
    ::testing::Values(eq(N(0.1 + 0.2), N(0.3), true), eq(N(1.0), N(1.0 + 1e-15), false),
                      eq(N(1e20), N(std::nextafter(1e20, kInf)), false), eq(N(0.0), N(-0.0), true),
                      eq(N(kNaN), N(1.0), false), eq(N(kNaN), N(kNaN), false), eq(N(kInf), N(kInf), true),
                      eq(N(-kInf), N(-kInf), true), eq(N(kInf), N(-kInf), false), eq(N(kInf), N(1e308), false),
                      eq(T("10"), N(10.0), true), eq(N(10.0), T("10"), true), eq(T("1e1"), I(10), true),
                      eq(I(10), T("10.0"), true), eq(B(true), I(1), true), eq(B(true), T("1"), true),
                      eq(B(false), Nul(), true), eq(Dec("1.0"), Dec("1.00"), true), eq(Dec("2"), T("2"), true),
                      eq(Nul(), N(0.0), true), eq(Nul(), I(0), true), eq(N(0.0), Nul(), true),
                      eq(Nul(), N(1.0), false), eq(I(0), Nul(), true),
                      eq_fails(T("abc"), N(1.0), "numeric value required, got 'abc'"),
                      eq_fails(N(1.0), T(""), "numeric value required, got ''"),
                      eq_fails(D(2024, 1, 31), N(0.0), "date value cannot be converted to number"),
                      eq_fails(I(1), L({}), "list value cannot be converted to number"),
                      eq_fails(Dec("x"), N(1.0), "numeric value required during expression comparison, got 'x'")));

// These pairs return false rather than an error. This holds even where the renderings look alike:
// text "2024-01-31" against that Date, or an empty List against "[]". Null against empty text is
// false here, while ordering the same pair fails.
INSTANTIATE_TEST_SUITE_P(
    NeverEqual, ScalarEquality,
    ::testing::Values(eq(Nul(), T(""), false), eq(T(""), Nul(), false), eq(T("2024-01-31"), D(2024, 1, 31), false),
                      eq(D(2024, 1, 31), T("2024-01-31"), false), eq(L({}), T("[]"), false),
                      eq(Tm(0, 0, 0), DT(1970, 1, 1, 0, 0, 0), false), eq(D(1970, 1, 1), DT(1970, 1, 1, 0, 0, 0), false),
                      eq(L({}), S({}), false), eq(Nul(), D(1970, 1, 1), false)));

// Raw timestamps compare after scaling units: 1 s equals 1000 ms but not 1001 ms. The epoch
// DateTime plus 1 s equals 1,000,000 µs. A raw value against any other kind, including Null and
// Number, fails with a message showing both values in diagnostic form.
INSTANTIATE_TEST_SUITE_P(
    RawTemporal, ScalarEquality,
    ::testing::Values(eq(RTS(1, TimeUnit::Second), RTS(1000, TimeUnit::Millisecond), true),
                      eq(RTS(1, TimeUnit::Second), RTS(1001, TimeUnit::Millisecond), false),
                      eq(DT(1970, 1, 1, 0, 0, 1), RTS(1'000'000, TimeUnit::Microsecond), true),
                      eq(RT(1, TimeUnit::Second), Tm(0, 0, 1), true),
                      eq_fails(RTS(1, TimeUnit::Second), D(1970, 1, 1),
                               "raw temporal values cannot be compared with RawTimestamp { value: 1, unit: Second, "
                               "timezone: None } and Date(1970-01-01) during expression comparison"),
                      eq_fails(N(1.0), RT(1, TimeUnit::Second),
                               "raw temporal values cannot be compared with Number(1.0) and RawTime { value: 1, "
                               "unit: Second } during expression comparison"),
                      eq_fails(RTS(1, TimeUnit::Second), Nul(),
                               "raw temporal values cannot be compared with RawTimestamp { value: 1, unit: Second, "
                               "timezone: None } and Null during expression comparison")));

// The context argument replaces the text after "during" in both the raw temporal and the lossless
// coercion messages.
TEST(ScalarEquality, NamesTheCallersContext) {
    EXPECT_EQ(scalar_eq_for_operation(RTS(1, TimeUnit::Second), D(1970, 1, 1), "BY").error(),
              "raw temporal values cannot be compared with RawTimestamp { value: 1, unit: Second, timezone: None } "
              "and Date(1970-01-01) during BY");
    EXPECT_EQ(scalar_eq_for_operation(I(kTwo53 + 1), N(1.0), "BY").error(),
              "exact integer requires lossless numeric coercion during BY: Integer(9007199254740993) cannot be "
              "represented losslessly as f64");
}

// Same shape as EqCase, with an expected weak ordering in place of a bool.
struct CompareCase {
    ScalarValue left;
    ScalarValue right;
    std::optional<std::weak_ordering> order;  // nothing: the error below
    std::string error;
};

CompareCase cmp(ScalarValue l, ScalarValue r, std::weak_ordering order) {
    return CompareCase{std::move(l), std::move(r), order, {}};
}
CompareCase cmp_fails(ScalarValue l, ScalarValue r, std::string error) {
    return CompareCase{std::move(l), std::move(r), std::nullopt, std::move(error)};
}

constexpr auto kLess = std::weak_ordering::less;
constexpr auto kSame = std::weak_ordering::equivalent;
constexpr auto kMore = std::weak_ordering::greater;

class ScalarOrdering : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ScalarOrdering, AppliesTheCrossTypeRules) {
    const auto actual = scalar_compare_for_operation(GetParam().left, GetParam().right, kContext);
    if (GetParam().order) {
        ASSERT_TRUE(actual.has_value()) << actual.error();
        EXPECT_TRUE(*actual == *GetParam().order);
    } else {
        ASSERT_FALSE(actual.has_value());
        EXPECT_EQ(actual.error(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SameKind, ScalarOrdering,
    ::testing::Values(cmp(I(kTwo53 + 1), I(kTwo53), kMore), cmp(I(-1), U(0), kLess), cmp(U(0), I(-1), kMore),
                      cmp(U(18446744073709551615u), I(9223372036854775807), kMore), cmp(I(7), U(7), kSame),
                      cmp(T("10"), T("9"), kLess), cmp(T("a"), T("ab"), kLess), cmp(T("ab"), T("a"), kMore),
                      cmp(T("abc"), T("abc"), kSame), cmp(T("Z"), T("a"), kLess),
                      cmp(T("\xC3\xA9"), T("z"), kMore),  // bytes compare unsigned
                      cmp(D(2024, 1, 31), D(2024, 2, 1), kLess), cmp(D(-1, 1, 1), D(1970, 1, 1), kLess),
                      cmp(DT(2024, 1, 31, 23, 0, 0), DT(2024, 2, 1, 0, 0, 0), kLess),
                      cmp(DT(2024, 1, 31, 8, 0, 0, 2), DT(2024, 1, 31, 8, 0, 0, 1), kMore),
                      cmp(Tm(8, 0, 0), Tm(8, 0, 0, 1), kLess), cmp(Tm(9, 0, 0), Tm(8, 59, 59), kMore),
                      cmp(L({I(1), I(2)}), L({I(1), I(10)}), kMore), cmp(L({T("a")}), L({T("a")}), kSame),
                      cmp(S({{"a", I(1)}}), S({{"b", I(0)}}), kLess),
                      cmp_fails(L({RT(1, TimeUnit::Second)}), L({}),
                                "raw time (value=1, unit=Second) cannot be converted to text")));

// Null orders as 0, and -0.0 is equivalent to 0.0. Unlike equality, 0.1 + 0.2 orders above 0.3.
// Any NaN, including text "nan" once parsed, fails with "comparison failed". Null against text "x"
// fails here, and so does a Date against a DateTime, though equality returns false for both kinds
// of pair.
INSTANTIATE_TEST_SUITE_P(
    NumericPath, ScalarOrdering,
    ::testing::Values(cmp(Nul(), N(1.0), kLess), cmp(N(-1.0), Nul(), kLess), cmp(Nul(), Nul(), kSame),
                      cmp(Nul(), I(0), kSame), cmp(N(0.0), N(-0.0), kSame), cmp(N(-kInf), N(kInf), kLess),
                      cmp(N(0.1 + 0.2), N(0.3), kMore), cmp(B(true), B(false), kMore), cmp(T("10"), N(9.0), kMore),
                      cmp(Dec("1.50"), Dec("1.5"), kSame), cmp(I(3), N(2.5), kMore), cmp(B(true), Nul(), kMore),
                      cmp_fails(N(kNaN), N(1.0), "comparison failed"), cmp_fails(N(1.0), N(kNaN), "comparison failed"),
                      cmp_fails(T("nan"), I(1), "comparison failed"),
                      cmp_fails(T("abc"), N(1.0), "numeric value required, got 'abc'"),
                      cmp_fails(T(""), Nul(), "numeric value required, got ''"),
                      cmp_fails(Nul(), T("x"), "numeric value required, got 'x'"),
                      cmp_fails(D(2024, 1, 31), DT(2024, 1, 31, 0, 0, 0), "date value cannot be converted to number"),
                      cmp_fails(N(1.0), S({}), "struct value cannot be converted to number"),
                      cmp_fails(I(kTwo53 + 1), N(1.0), kLossless53)));

// Raw values order after unit scaling. 1706689800 s is the DateTime 2024-01-31T08:30:00 counted in
// seconds from the epoch, so the two are equivalent. A raw time of 1 ns orders above midnight.
INSTANTIATE_TEST_SUITE_P(
    RawTemporal, ScalarOrdering,
    ::testing::Values(cmp(RTS(1, TimeUnit::Second), RTS(1000, TimeUnit::Millisecond), kSame),
                      cmp(RTS(1, TimeUnit::Second), RTS(999, TimeUnit::Millisecond), kMore),
                      cmp(DT(2024, 1, 31, 8, 30, 0), RTS(1706689800, TimeUnit::Second), kSame),
                      cmp(RT(1, TimeUnit::Nanosecond), Tm(0, 0, 0), kMore),
                      cmp_fails(RT(1, TimeUnit::Second), N(1.0),
                                "raw temporal values cannot be compared with RawTime { value: 1, unit: Second } and "
                                "Number(1.0) during expression comparison")));

}  // namespace
}  // namespace vantrel
