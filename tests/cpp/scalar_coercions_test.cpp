/*
 * Pins down the scalar coercion rules in a table for each conversion: to number, to bool, to the
 * three calendar types, rescaling of raw temporal counts, and exact ordering of raw temporal
 * values. Each table is a parameterised suite whose row names a ScalarValue and an Outcome, which
 * is either the expected value or the full error text, and expect_outcome checks both. The
 * standalone tests cover what a table cannot state well: NaN results, the caller's context inside
 * error text, errors that print both operands, and the full date range.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <string>

#include "expressions/coercions.hpp"
#include "scalar_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The two int64 ends: -2^63 is a power of two and exact as a double, while 2^63-1 is not.
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();

// An expected outcome: a value, or the exact error message.
template <class T>
struct Outcome {
    // A set value means success is expected, and then error is ignored; an empty value means the
    // exact error text must match.
    std::optional<T> value;
    std::string error;
};
template <class T>
Outcome<T> ok(T value) {
    return {value, {}};
}
template <class T>
Outcome<T> err(std::string message) {
    return {std::nullopt, std::move(message)};
}

template <class T>
void expect_outcome(const Result<T>& actual, const Outcome<T>& expected) {
    if (expected.value) {
        // On failure, the actual error is streamed so the report shows why a success was expected
        // but not produced; ASSERT returns only from this helper.
        ASSERT_TRUE(actual.has_value()) << actual.error();
        EXPECT_EQ(*actual, *expected.value);
    } else {
        ASSERT_FALSE(actual.has_value());
        EXPECT_EQ(actual.error(), expected.error);
    }
}

struct NumberCase {
    ScalarValue value;
    Outcome<double> expected;
};

class NumberCoercion : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberCoercion, FollowsTheVariantTable) {
    const auto actual = coerce_scalar_to_number_for_operation(GetParam().value, "numeric expression");
    if (GetParam().expected.value) {
        ASSERT_TRUE(actual.has_value()) << actual.error();
        // Bits are compared so that -0.0 and 0.0 count as different, which a plain double equality
        // would hide.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*actual), std::bit_cast<std::uint64_t>(*GetParam().expected.value));
    } else {
        expect_outcome(actual, GetParam().expected);
    }
}

// 2^53 = 9007199254740992 is the last point where every integer is exact, so 2^53+1 in either sign
// is refused rather than rounded. Null reads as 0.0. Texts are parsed without trimming, so leading
// spaces fail, while "inf" and "-.5" pass. Decimal errors name the operation, but text errors do
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberCoercion,
    ::testing::Values(
        NumberCase{N(2.5), ok(2.5)}, NumberCase{N(-0.0), ok(-0.0)}, NumberCase{I(-7), ok(-7.0)},
        NumberCase{I(9007199254740992), ok(9007199254740992.0)},
        NumberCase{I(9007199254740993),
                   err<double>("exact integer requires lossless numeric coercion during numeric expression: "
                               "Integer(9007199254740993) cannot be represented losslessly as f64")},
        NumberCase{I(-9007199254740993),
                   err<double>("exact integer requires lossless numeric coercion during numeric expression: "
                               "Integer(-9007199254740993) cannot be represented losslessly as f64")},
        // Both ends of the range: -2^63 is exact, 2^63 - 1 would round up to 2^63.
        NumberCase{I(kMinI64), ok(-9223372036854775808.0)},
        NumberCase{I(kMaxI64), err<double>("exact integer requires lossless numeric coercion during numeric "
                                           "expression: Integer(9223372036854775807) cannot be represented "
                                           "losslessly as f64")},
        NumberCase{U(5), ok(5.0)}, NumberCase{U(9223372036854775808u), ok(9223372036854775808.0)},
        NumberCase{U(std::numeric_limits<std::uint64_t>::max()),
                   err<double>("exact integer requires lossless numeric coercion during numeric expression: "
                               "Unsigned(18446744073709551615) cannot be represented losslessly as f64")},
        NumberCase{B(true), ok(1.0)}, NumberCase{B(false), ok(0.0)}, NumberCase{Dec("12.50"), ok(12.5)},
        NumberCase{Dec("-1e3"), ok(-1000.0)},
        NumberCase{Dec("1 000"), err<double>("numeric value required during numeric expression, got '1 000'")},
        NumberCase{T("1e3"), ok(1000.0)}, NumberCase{T("-.5"), ok(-0.5)}, NumberCase{T("inf"), ok(kInf)},
        NumberCase{T("  7"), err<double>("numeric value required, got '  7'")},
        NumberCase{T(" 12"), err<double>("numeric value required, got ' 12'")},
        NumberCase{T(""), err<double>("numeric value required, got ''")},
        NumberCase{T("1,5"), err<double>("numeric value required, got '1,5'")},
        NumberCase{D(2024, 1, 31), err<double>("date value cannot be converted to number")},
        NumberCase{DT(2024, 1, 31, 0, 0, 0), err<double>("datetime value cannot be converted to number")},
        NumberCase{Tm(8, 0, 0), err<double>("time value cannot be converted to number")},
        NumberCase{L({I(1)}), err<double>("list value cannot be converted to number")},
        NumberCase{S({}), err<double>("struct value cannot be converted to number")},
        NumberCase{RTS(5, TimeUnit::Second),
                   err<double>("raw timestamp (value=5, unit=Second, timezone=None) cannot be converted to number "
                               "during numeric expression")},
        NumberCase{RTS(5, TimeUnit::Second, "UTC"),
                   err<double>("raw timestamp (value=5, unit=Second, timezone=Some(\"UTC\")) cannot be converted "
                               "to number during numeric expression")},
        NumberCase{RT(-3, TimeUnit::Microsecond),
                   err<double>("raw time (value=-3, unit=Microsecond) cannot be converted to number during numeric "
                               "expression")},
        NumberCase{Nul(), ok(0.0)}));

// NaN cannot go in the table: NaN never compares equal, and its payload bits are not pinned.
TEST(NumberCoercion, ReadsNotANumberText) {
    const auto value = coerce_scalar_to_number_for_operation(T("NaN"), "numeric expression");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
}

// The second argument only changes the "during ..." part of the message, as these two contexts
// show.
TEST(NumberCoercion, NamesTheCallersContext) {
    EXPECT_EQ(coerce_scalar_to_number_for_operation(I(9007199254740993), "BY").error(),
              "exact integer requires lossless numeric coercion during BY: Integer(9007199254740993) cannot be "
              "represented losslessly as f64");
    EXPECT_EQ(coerce_scalar_to_number_for_operation(Dec("x"), "expression comparison").error(),
              "numeric value required during expression comparison, got 'x'");
}

struct BoolCase {
    ScalarValue value;
    Outcome<bool> expected;
};

class BoolCoercion : public ::testing::TestWithParam<BoolCase> {};

// Any value other than a raw timestamp, a raw time or a non-numeric decimal converts.
TEST_P(BoolCoercion, FollowsTheVariantTable) { expect_outcome(coerce_scalar_to_bool(GetParam().value), GetParam().expected); }

// The two near-epsilon numbers straddle the double epsilon, so a magnitude at or above it reads
// true and a smaller one reads false, NaN included. Non-empty text is true even when it is "0" or
// "false". A list or struct is true when it has any element, even a Null one. Every date, datetime
// and time is true, including the epoch and midnight.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoolCoercion,
    ::testing::Values(
        BoolCase{B(true), ok(true)}, BoolCase{B(false), ok(false)}, BoolCase{I(0), ok(false)},
        BoolCase{I(-1), ok(true)}, BoolCase{U(0), ok(false)}, BoolCase{U(3), ok(true)}, BoolCase{N(1e-20), ok(false)},
        BoolCase{N(1e-15), ok(true)}, BoolCase{N(-1e-15), ok(true)}, BoolCase{N(2.220446049250313e-16), ok(true)},
        BoolCase{N(2.2204460492503128e-16), ok(false)},
        BoolCase{N(std::numeric_limits<double>::quiet_NaN()), ok(false)}, BoolCase{N(-kInf), ok(true)},
        BoolCase{N(-0.0), ok(false)}, BoolCase{Dec("0.00"), ok(false)}, BoolCase{Dec("0.5"), ok(true)},
        BoolCase{Dec("yes"), err<bool>("boolean value required, got 'yes'")}, BoolCase{T("0"), ok(true)},
        BoolCase{T("false"), ok(true)}, BoolCase{T(" "), ok(true)}, BoolCase{T(""), ok(false)},
        BoolCase{L({}), ok(false)}, BoolCase{L({Nul()}), ok(true)}, BoolCase{S({}), ok(false)},
        BoolCase{S({{"a", Nul()}}), ok(true)}, BoolCase{D(1970, 1, 1), ok(true)},
        BoolCase{DT(1970, 1, 1, 0, 0, 0), ok(true)}, BoolCase{Tm(0, 0, 0), ok(true)}, BoolCase{Nul(), ok(false)},
        BoolCase{RTS(0, TimeUnit::Second),
                 err<bool>("raw timestamp (value=0, unit=Second, timezone=None) cannot be converted to boolean")},
        BoolCase{RT(0, TimeUnit::Nanosecond),
                 err<bool>("raw time (value=0, unit=Nanosecond) cannot be converted to boolean")}));

// One row of the calendar coercion table: the outcome of each of the three conversions.
struct CalendarCase {
    // Each ScalarValue is run through all three conversions, so one row documents the whole
    // calendar behaviour of a variant.
    ScalarValue value;
    Outcome<Date> date;
    Outcome<Time> time;
    Outcome<DateTime> date_time;
};

class CalendarCoercion : public ::testing::TestWithParam<CalendarCase> {};

// The three checks are independent, so one failing conversion does not hide the others.
TEST_P(CalendarCoercion, FollowsTheVariantTable) {
    expect_outcome(scalar_to_date(GetParam().value), GetParam().date);
    expect_outcome(scalar_to_time(GetParam().value), GetParam().time);
    expect_outcome(scalar_to_datetime(GetParam().value), GetParam().date_time);
}

// Shared expectations for the rows that accept 2024-01-31 or 08:30.
const Date kJan31 = date_of(2024, 1, 31);
const Time k0830 = time_of(8, 30, 0);

// Builds a row where all three conversions fail with the bare message, which has no "got" part.
CalendarCase refused_everywhere(ScalarValue value) {
    return CalendarCase{std::move(value), err<Date>("date value required"), err<Time>("time value required"),
                        err<DateTime>("datetime value required")};
}

// A date widens to a datetime at midnight. A datetime yields both its date and its time. A time
// yields neither a date nor a datetime. Text is read only in one exact form per type:
// "YYYY-MM-DD", "HH:MM" or "HH:MM:SS", and "YYYY-MM-DDTHH:MM:SS" with no fraction. An impossible
// day such as Feb 30 and a leading space are refused. Lists and structs report their kind in the
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarCoercion,
    ::testing::Values(
        CalendarCase{ScalarValue::date(kJan31), ok(kJan31), err<Time>("time value required"),
                     ok(DateTime{kJan31, Time{0}})},
        CalendarCase{ScalarValue::date_time(DateTime{kJan31, time_of(8, 30, 0, 750'000'000)}), ok(kJan31),
                     ok(time_of(8, 30, 0, 750'000'000)), ok(DateTime{kJan31, time_of(8, 30, 0, 750'000'000)})},
        CalendarCase{ScalarValue::time(k0830), err<Date>("date value required"), ok(k0830),
                     err<DateTime>("datetime value required")},
        CalendarCase{T("2024-01-31"), ok(kJan31), err<Time>("time value required, got '2024-01-31'"),
                     err<DateTime>("datetime value required, got '2024-01-31'")},
        CalendarCase{T("08:30"), err<Date>("date value required, got '08:30'"), ok(k0830),
                     err<DateTime>("datetime value required, got '08:30'")},
        CalendarCase{T("08:30:00"), err<Date>("date value required, got '08:30:00'"), ok(k0830),
                     err<DateTime>("datetime value required, got '08:30:00'")},
        CalendarCase{T("2024-01-31T08:30:00"), err<Date>("date value required, got '2024-01-31T08:30:00'"),
                     err<Time>("time value required, got '2024-01-31T08:30:00'"), ok(DateTime{kJan31, k0830})},
        CalendarCase{T("2024-02-30"), err<Date>("date value required, got '2024-02-30'"),
                     err<Time>("time value required, got '2024-02-30'"),
                     err<DateTime>("datetime value required, got '2024-02-30'")},
        CalendarCase{T("2024-01-31T08:30:00.5"), err<Date>("date value required, got '2024-01-31T08:30:00.5'"),
                     err<Time>("time value required, got '2024-01-31T08:30:00.5'"),
                     err<DateTime>("datetime value required, got '2024-01-31T08:30:00.5'")},
        CalendarCase{T(" 08:30"), err<Date>("date value required, got ' 08:30'"),
                     err<Time>("time value required, got ' 08:30'"),
                     err<DateTime>("datetime value required, got ' 08:30'")},
        CalendarCase{L({}), err<Date>("date value required, got list"), err<Time>("time value required, got list"),
                     err<DateTime>("datetime value required, got list")},
        CalendarCase{S({}), err<Date>("date value required, got struct"),
                     err<Time>("time value required, got struct"), err<DateTime>("datetime value required, got struct")},
        CalendarCase{RTS(5, TimeUnit::Second),
                     err<Date>("raw timestamp (value=5, unit=Second, timezone=None) cannot be converted to date"),
                     err<Time>("raw timestamp (value=5, unit=Second, timezone=None) cannot be converted to time"),
                     err<DateTime>("raw timestamp (value=5, unit=Second, timezone=None) cannot be converted to datetime")},
        CalendarCase{RT(5, TimeUnit::Second), err<Date>("raw time (value=5, unit=Second) cannot be converted to date"),
                     err<Time>("raw time (value=5, unit=Second) cannot be converted to time"),
                     err<DateTime>("raw time (value=5, unit=Second) cannot be converted to datetime")},
        // A number is never read as a calendar value, nor is any other scalar.
        refused_everywhere(N(19753)), refused_everywhere(I(20240131)), refused_everywhere(U(1)),
        refused_everywhere(Dec("2024-01-31")), refused_everywhere(B(true)), refused_everywhere(Nul())));

struct ScaleCase {
    std::int64_t value;
    TimeUnit from;
    TimeUnit to;
    // 128-bit so that scaling a full int64 count to nanoseconds cannot overflow the expected
    // value.
    Outcome<__int128> expected;
};

class ScaleTemporal : public ::testing::TestWithParam<ScaleCase> {};

// Only the same unit or a finer one is accepted, and the result is the count times the unit ratio.
TEST_P(ScaleTemporal, RescalesExactlyToFinerUnits) {
    expect_outcome(scale_temporal_value(GetParam().value, GetParam().from, GetParam().to), GetParam().expected);
}

constexpr __int128 kBillion = 1'000'000'000;

// Refusal depends on the direction alone: 1000 ms divides exactly into 1 s and 0 ns loses nothing,
// yet both conversions to coarser units are refused. int64 max seconds times 10^9 fits only
// because the result is 128-bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleTemporal,
    ::testing::Values(
        ScaleCase{5, TimeUnit::Second, TimeUnit::Second, ok<__int128>(5)},
        ScaleCase{-5, TimeUnit::Second, TimeUnit::Millisecond, ok<__int128>(-5000)},
        ScaleCase{7, TimeUnit::Millisecond, TimeUnit::Nanosecond, ok<__int128>(7'000'000)},
        ScaleCase{kMaxI64, TimeUnit::Second, TimeUnit::Nanosecond, ok(static_cast<__int128>(kMaxI64) * kBillion)},
        ScaleCase{kMinI64, TimeUnit::Second, TimeUnit::Nanosecond, ok(static_cast<__int128>(kMinI64) * kBillion)},
        ScaleCase{1000, TimeUnit::Millisecond, TimeUnit::Second,
                  err<__int128>("temporal conversion from Millisecond to Second would discard precision")},
        ScaleCase{0, TimeUnit::Nanosecond, TimeUnit::Microsecond,
                  err<__int128>("temporal conversion from Nanosecond to Microsecond would discard precision")}));

struct OrderCase {
    ScalarValue left;
    ScalarValue right;
    // An empty expected value means the comparison succeeds but yields no ordering.
    std::optional<std::strong_ordering> expected;
};

class ExactTemporal : public ::testing::TestWithParam<OrderCase> {};

// Success is asserted first, so a pairing the function refuses fails with its error text instead
// of a confusing value check.
TEST_P(ExactTemporal, OrdersRawValuesWithoutDoubles) {
    const auto actual = exact_temporal_comparison(GetParam().left, GetParam().right);
    ASSERT_TRUE(actual.has_value()) << actual.error();
    EXPECT_EQ(*actual, GetParam().expected);
}

// Units are brought to a common scale before comparing, so 1 s equals 1000 ms. The timezone does
// not shift the count: 1 s in UTC is still less than 1001 ms in another zone. 1706689800 s equals
// the datetime 2024-01-31 08:30:00, and 30600 s is 8.5 hours, which equals 08:30. A pair with no
// raw value on either side yields no ordering instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactTemporal,
    ::testing::Values(
        OrderCase{RTS(1, TimeUnit::Second), RTS(1000, TimeUnit::Millisecond), std::strong_ordering::equal},
        OrderCase{RTS(1000, TimeUnit::Millisecond), RTS(1, TimeUnit::Second), std::strong_ordering::equal},
        OrderCase{RTS(1, TimeUnit::Second, "UTC"), RTS(1001, TimeUnit::Millisecond, "Asia/Tokyo"),
                  std::strong_ordering::less},
        // Counts that differ by one nanosecond where doubles could not tell them apart.
        OrderCase{RTS(kMaxI64, TimeUnit::Nanosecond), RTS(kMaxI64 - 1, TimeUnit::Nanosecond),
                  std::strong_ordering::greater},
        OrderCase{RTS(kMaxI64, TimeUnit::Second), RTS(kMaxI64, TimeUnit::Nanosecond), std::strong_ordering::greater},
        OrderCase{RTS(1706689800, TimeUnit::Second), DT(2024, 1, 31, 8, 30, 0), std::strong_ordering::equal},
        OrderCase{DT(2024, 1, 31, 8, 30, 0, 1), RTS(1706689800, TimeUnit::Second), std::strong_ordering::greater},
        OrderCase{RTS(-1, TimeUnit::Nanosecond), DT(1969, 12, 31, 23, 59, 59, 999'999'999),
                  std::strong_ordering::equal},
        OrderCase{RT(30600, TimeUnit::Second), Tm(8, 30, 0), std::strong_ordering::equal},
        OrderCase{Tm(8, 30, 0), RT(30600001, TimeUnit::Millisecond), std::strong_ordering::less},
        OrderCase{RT(2, TimeUnit::Microsecond), RT(1999, TimeUnit::Nanosecond), std::strong_ordering::greater},
        OrderCase{I(1), N(2.0), std::nullopt}, OrderCase{Tm(1, 0, 0), DT(2024, 1, 1, 0, 0, 0), std::nullopt}));

// Once one side is raw and the other is not its kind of partner, the error prints both operands in
// debug form, including Null and a raw timestamp paired with a raw time.
TEST(ExactTemporal, RefusesOtherPairingsNamingBothValues) {
    EXPECT_EQ(exact_temporal_comparison(RTS(1, TimeUnit::Second), D(2024, 1, 31)).error(),
              "raw temporal values cannot be compared with RawTimestamp { value: 1, unit: Second, timezone: None } "
              "and Date(2024-01-31)");
    EXPECT_EQ(exact_temporal_comparison(T("x"), RT(1, TimeUnit::Second)).error(),
              "raw temporal values cannot be compared with Text(\"x\") and RawTime { value: 1, unit: Second }");
    EXPECT_EQ(exact_temporal_comparison(RTS(1, TimeUnit::Second), RT(1, TimeUnit::Second)).error(),
              "raw temporal values cannot be compared with RawTimestamp { value: 1, unit: Second, timezone: None } "
              "and RawTime { value: 1, unit: Second }");
    EXPECT_EQ(exact_temporal_comparison(RT(1, TimeUnit::Second), DT(2024, 1, 1, 0, 0, 0)).error(),
              "raw temporal values cannot be compared with RawTime { value: 1, unit: Second } and "
              "DateTime(2024-01-01T00:00:00)");
    EXPECT_EQ(exact_temporal_comparison(Nul(), RTS(1, TimeUnit::Second)).error(),
              "raw temporal values cannot be compared with Null and RawTimestamp { value: 1, unit: Second, "
              "timezone: None }");
}

TEST(ExactTemporal, DateTimeNanosCoverTheWholeDayRange) {
    const DateTime earliest{Date{std::numeric_limits<std::int32_t>::min()}, Time{0}};
    // The earliest int32 day times 86400 s times 10^9 ns, computed in 128 bits because the product
    // exceeds int64.
    EXPECT_EQ(date_time_epoch_nanos(earliest),
              static_cast<__int128>(std::numeric_limits<std::int32_t>::min()) * 86'400 * kBillion);
    // Far outside the raw range: the comparison is still exact, not overflowed.
    const auto order = exact_temporal_comparison(RTS(kMinI64, TimeUnit::Second), ScalarValue::date_time(earliest));
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(*order, std::strong_ordering::less);
}

}  // namespace
}  // namespace vantrel
