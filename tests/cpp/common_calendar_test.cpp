/*
 * Exercises the calendar helpers through gtest, with dates held as signed day counts where day 0
 * is 1970-01-01, and times of day held as nanoseconds past midnight. Conversions between day
 * counts and year/month/day are checked against std::chrono first. Then the edges of the 32-bit
 * day range are probed through date construction, month and day arithmetic, and text round trips.
 * Invalid or out-of-range inputs must yield std::nullopt rather than a wrapped value. Writers and
 * parsers are tested as pairs, so each fixed text pattern must read back to the value that
 * produced it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/calendar.hpp"

namespace vantrel::common {
namespace {

// Nanoseconds in one second, so clock expectations read as seconds multiplied out; for example,
// 8:30 is 30600 * kSecond.
constexpr std::int64_t kSecond = kNanosPerSecondCount;

TEST(Calendar, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(is_leap_year(2024));
    EXPECT_FALSE(is_leap_year(2023));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_TRUE(is_leap_year(2000));
    // Year 0 and negative years use the same divisibility rule: 0 and -4 are leap, while -100 is a
    // century not divisible by 400 and is not.
    EXPECT_TRUE(is_leap_year(0));
    EXPECT_TRUE(is_leap_year(-4));
    EXPECT_FALSE(is_leap_year(-100));
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(2023, 2), 28u);
    EXPECT_EQ(days_in_month(2023, 4), 30u);
    EXPECT_EQ(days_in_month(2023, 12), 31u);
    // Month numbers outside 1..12 report 0 days rather than failing.
    EXPECT_EQ(days_in_month(2023, 0), 0u);
    EXPECT_EQ(days_in_month(2023, 13), 0u);
}

// The civil conversions agree with std::chrono over its whole year range.
TEST(Calendar, CivilConversionsAgreeWithChrono) {
    using namespace std::chrono;
    // The sweep spans std::chrono's own year limits, from the first day of year::min() to the last
    // day of year::max(), as day counts from the same 1970 epoch.
    const auto first = sys_days{year_month_day{year::min(), January, day{1}}}.time_since_epoch().count();
    const auto last = sys_days{year_month_day{year::max(), December, day{31}}}.time_since_epoch().count();
    // Stepping by 997 days samples the range instead of visiting every day.
    for (std::int64_t days = first; days <= last; days += 997) {
        const year_month_day expected{sys_days{std::chrono::days{days}}};
        const CivilDate civil = civil_from_days(days);
        ASSERT_EQ(civil.year, static_cast<int>(expected.year())) << days;
        ASSERT_EQ(civil.month, static_cast<unsigned>(expected.month())) << days;
        ASSERT_EQ(civil.day, static_cast<unsigned>(expected.day())) << days;
        // Going back from the civil date must give the same count, so the two conversions are
        // checked as exact inverses on every sampled day.
        ASSERT_EQ(days_from_civil(civil.year, civil.month, civil.day), days);
        // weekday_from_days uses the C encoding, 0 for Sunday through 6 for Saturday, to match
        // chrono's c_encoding().
        ASSERT_EQ(weekday_from_days(days), weekday{sys_days{std::chrono::days{days}}}.c_encoding()) << days;
    }
}

// One construction case: the inputs, and the expected 32-bit day count or nullopt when the date
// does not exist or its count does not fit in int32.
struct CivilCase {
    std::int64_t year;
    unsigned month;
    unsigned day;
    std::optional<std::int32_t> days;
};

class DaysFromCivil : public ::testing::TestWithParam<CivilCase> {};

TEST_P(DaysFromCivil, BuildsOnlyExistingDatesInTheDayRange) {
    const CivilCase& c = GetParam();
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
}

// Worked example: 2024-01-01 is 54 years after 1970 with 13 leap days in between, so 54*365 + 13 =
// 19723, and January 31 adds 30 to give 19753. Adding 31 + 28 more reaches 19782 for 2024-02-29.
// 0000-03-01 is -719468. The int64 extreme years must come back as nullopt instead of overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DaysFromCivil,
    ::testing::Values(CivilCase{1970, 1, 1, 0}, CivilCase{2024, 1, 31, 19753}, CivilCase{2024, 2, 29, 19782},
                      CivilCase{1969, 12, 31, -1}, CivilCase{0, 3, 1, -719468}, CivilCase{2023, 2, 29, std::nullopt},
                      CivilCase{2024, 2, 30, std::nullopt}, CivilCase{2024, 4, 31, std::nullopt},
                      CivilCase{2024, 0, 1, std::nullopt}, CivilCase{2024, 13, 1, std::nullopt},
                      CivilCase{2024, 1, 0, std::nullopt},
                      // The last and first dates whose day count fits in 32 bits.
                      CivilCase{5881580, 7, 11, std::numeric_limits<std::int32_t>::max()},
                      CivilCase{5881580, 7, 12, std::nullopt},
                      CivilCase{-5877641, 6, 23, std::numeric_limits<std::int32_t>::min()},
                      CivilCase{-5877641, 6, 22, std::nullopt},
                      CivilCase{std::numeric_limits<std::int64_t>::max(), 1, 1, std::nullopt},
                      CivilCase{std::numeric_limits<std::int64_t>::min(), 1, 1, std::nullopt}));

// Day counts at both int32 limits must survive the civil round trip and the ISO text round trip,
// so neither direction overflows at the edges.
TEST(Calendar, ExtremeDayCountsRoundTrip) {
    for (std::int32_t days : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        const CivilDate civil = civil_from_days(days);
        EXPECT_EQ(days_from_civil(civil.year, civil.month, civil.day), days);
        EXPECT_EQ(parse_iso_date(iso_date_text(days)), days) << iso_date_text(days);
    }
}

// Day 0, 1970-01-01, is a Thursday, which is 4 in the Sunday-based numbering; day -1 is therefore
// Wednesday, 3.
TEST(Calendar, WeekdayAndDayOfYear) {
    EXPECT_EQ(weekday_from_days(0), 4u);                        // Thursday
    EXPECT_EQ(weekday_from_days(*days_from_civil(2024, 1, 31)), 3u);  // Wednesday
    EXPECT_EQ(weekday_from_days(-1), 3u);
    EXPECT_EQ(day_of_year(*days_from_civil(2024, 1, 1)), 1u);
    EXPECT_EQ(day_of_year(*days_from_civil(2024, 12, 31)), 366u);
    EXPECT_EQ(day_of_year(*days_from_civil(2023, 12, 31)), 365u);
    // day_of_year counts January 1 as 1. Year -1 is not divisible by 4, so it is not leap, and
    // March 1 is 31 + 28 + 1 = 60.
    EXPECT_EQ(day_of_year(*days_from_civil(-1, 3, 1)), 60u);
}

// One month-shift case; expected is nullopt when the shifted date would leave the 32-bit day
// range.
struct MonthShiftCase {
    CivilDate start;
    std::int64_t months;
    std::optional<CivilDate> expected;
};

class AddMonths : public ::testing::TestWithParam<MonthShiftCase> {};

TEST_P(AddMonths, ClampsToTheLastDayOfTheTargetMonth) {
    const MonthShiftCase& c = GetParam();
    // The start is built through days_from_civil and dereferenced without a check, so every start
    // in the table must be a valid, in-range date.
    const auto result = add_months(*days_from_civil(c.start.year, c.start.month, c.start.day), c.months);
    // Presence is compared under ASSERT first, so the dereference of expected below only runs when
    // both sides hold a value.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
        EXPECT_EQ(civil_from_days(*result), *c.expected);
    }
}

// Worked example: 2024-11-30 plus 3 months targets February 2025, which has 28 days, so day 30
// clamps to 28. Shifting by 12 * 6,000,000 months passes year 6,000,000, beyond 5881580, the last
// year in range, so it fails. The int64 extremes must fail the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddMonths,
    ::testing::Values(MonthShiftCase{{2024, 1, 31}, 1, CivilDate{2024, 2, 29}},
                      MonthShiftCase{{2023, 1, 31}, 1, CivilDate{2023, 2, 28}},
                      MonthShiftCase{{2024, 3, 31}, -1, CivilDate{2024, 2, 29}},
                      MonthShiftCase{{2024, 1, 15}, 0, CivilDate{2024, 1, 15}},
                      MonthShiftCase{{2024, 11, 30}, 3, CivilDate{2025, 2, 28}},
                      MonthShiftCase{{2024, 1, 1}, -13, CivilDate{2022, 12, 1}},
                      MonthShiftCase{{2024, 2, 29}, 12, CivilDate{2025, 2, 28}},
                      MonthShiftCase{{1, 1, 1}, -12, CivilDate{0, 1, 1}},
                      MonthShiftCase{{2024, 1, 1}, 12 * 6'000'000, std::nullopt},
                      MonthShiftCase{{2024, 1, 1}, std::numeric_limits<std::int64_t>::max(), std::nullopt},
                      MonthShiftCase{{2024, 1, 1}, std::numeric_limits<std::int64_t>::min(), std::nullopt}));

// Results one step past either int32 limit, and offsets at the int64 extremes, all come back as
// nullopt rather than wrapping.
TEST(Calendar, AddDaysStaysInTheDayRange) {
    EXPECT_EQ(add_days(0, -1), -1);
    EXPECT_EQ(add_days(std::numeric_limits<std::int32_t>::max(), 1), std::nullopt);
    EXPECT_EQ(add_days(std::numeric_limits<std::int32_t>::min(), -1), std::nullopt);
    EXPECT_EQ(add_days(0, std::numeric_limits<std::int64_t>::max()), std::nullopt);
    EXPECT_EQ(add_days(0, std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

// Only the year and month of each end count, not the day: 2024-01-31 to 2024-02-01 crosses one
// boundary in a single day, while March 1 to March 31 crosses none.
TEST(Calendar, MonthBoundariesCountCalendarMonths) {
    EXPECT_EQ(month_boundaries_between(*days_from_civil(2024, 1, 31), *days_from_civil(2024, 2, 1)), 1);
    EXPECT_EQ(month_boundaries_between(*days_from_civil(2023, 12, 31), *days_from_civil(2024, 1, 1)), 1);
    EXPECT_EQ(month_boundaries_between(*days_from_civil(2024, 3, 1), *days_from_civil(2024, 3, 31)), 0);
    // A later start gives a negative count: with months numbered from 0, (2023*12 + 0) - (2024*12
    // + 2) = -14.
    EXPECT_EQ(month_boundaries_between(*days_from_civil(2024, 3, 1), *days_from_civil(2023, 1, 31)), -14);
}

// Each clock field is checked against its own range, and 24:00:00 is refused, so valid results
// stay within [0, kNanosPerDayCount).
TEST(Calendar, ClockFieldsAndNanos) {
    EXPECT_EQ(nanos_from_clock(8, 30, 0), (8 * 3600 + 30 * 60) * kSecond);
    EXPECT_EQ(nanos_from_clock(23, 59, 59, 999'999'999), kNanosPerDayCount - 1);
    EXPECT_EQ(nanos_from_clock(24, 0, 0), std::nullopt);
    EXPECT_EQ(nanos_from_clock(0, 60, 0), std::nullopt);
    EXPECT_EQ(nanos_from_clock(0, 0, 60), std::nullopt);
    EXPECT_EQ(nanos_from_clock(0, 0, 0, 1'000'000'000), std::nullopt);
    // clock_from_nanos splits a count back into fields; the last nanosecond of the day becomes
    // 23:59:59.999999999.
    EXPECT_EQ(clock_from_nanos(kNanosPerDayCount - 1), (ClockTime{23, 59, 59, 999'999'999}));
}

// One writer case; nanos may carry a sub-second part, which the text forms drop.
struct WriteCase {
    std::int64_t days;
    std::int64_t nanos;
    const char* date;
    const char* date_time;
};

class Writers : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writers, WriteFixedPatternsAndReadThemBack) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(iso_date_text(c.days), c.date);
    EXPECT_EQ(iso_date_time_text(c.days, c.nanos), c.date_time);
    EXPECT_EQ(parse_iso_date(c.date), c.days);
    // The date-time and clock texts hold whole seconds only, so the expected parse drops the
    // fraction: for 750,000,000 ns, 750,000,000 - 750,000,000 = 0.
    const auto whole_seconds = c.nanos - c.nanos % kSecond;
    // The parser returns the day as int32, so the table's day counts are narrowed to match.
    EXPECT_EQ(parse_iso_date_time(c.date_time), (DaysAndNanos{static_cast<std::int32_t>(c.days), whole_seconds}));
    EXPECT_EQ(parse_clock_hms(clock_time_text(c.nanos)), whole_seconds);
}

// Years print with at least four digits, zero-padded and with a leading minus when negative (0000,
// -0001), and grow past four digits when needed (10000, -5473845). -719528 is 0000-01-01 because
// year 0 is leap: 719528 - 719468 = 60 days before 0000-03-01, which covers January and a 29-day
// February.
INSTANTIATE_TEST_SUITE_P(
    Cases, Writers,
    ::testing::Values(WriteCase{19753, (8 * 3600 + 30 * 60) * kSecond, "2024-01-31", "2024-01-31T08:30:00"},
                      WriteCase{0, 0, "1970-01-01", "1970-01-01T00:00:00"},
                      WriteCase{19753, 750'000'000, "2024-01-31", "2024-01-31T00:00:00"},
                      WriteCase{-719528, 86399 * kSecond, "0000-01-01", "0000-01-01T23:59:59"},
                      WriteCase{-719529, 0, "-0001-12-31", "-0001-12-31T00:00:00"},
                      WriteCase{-2'000'000'000, 0, "-5473845-12-27", "-5473845-12-27T00:00:00"},
                      WriteCase{2932897, 0, "10000-01-01", "10000-01-01T00:00:00"}));

// The lambda gives each writer an empty string and a day count, so the test compares only what the
// writer appends.
TEST(Calendar, CompactDatePatterns) {
    const auto write = [](auto writer, std::int64_t y, unsigned m, unsigned d) {
        std::string out;
        writer(out, *days_from_civil(y, m, d));
        return out;
    };
    EXPECT_EQ(write(append_basic_date, 2024, 2, 29), "20240229");
    // The basic form is YYYYMMDD with the year zero-padded to four digits, so year 12 becomes
    // 0012.
    EXPECT_EQ(write(append_basic_date, 12, 3, 4), "00120304");
    EXPECT_EQ(write(append_two_digit_year_date, 2024, 2, 29), "240229");
    EXPECT_EQ(write(append_two_digit_year_date, 1905, 12, 1), "051201");
    EXPECT_EQ(write(append_two_digit_year_date, 2000, 1, 1), "000101");
    // The two-digit form keeps the year modulo 100 as a non-negative remainder, so 1905 gives 05
    // and year -1 gives 99.
    EXPECT_EQ(write(append_two_digit_year_date, -1, 1, 1), "990101");
}

// A fraction is written with the fewest of 3, 6 or 9 digits that hold it exactly, and as nothing
// for zero: 123,456,000 ns needs 6 digits, and 1 ns needs 9.
TEST(Calendar, SecondFractionsUseThreeSixOrNineDigits) {
    const auto fraction = [](std::uint32_t nanos) {
        std::string out;
        append_second_fraction(out, nanos);
        return out;
    };
    EXPECT_EQ(fraction(0), "");
    EXPECT_EQ(fraction(500'000'000), ".500");
    EXPECT_EQ(fraction(750'000'000), ".750");
    EXPECT_EQ(fraction(123'456'000), ".123456");
    EXPECT_EQ(fraction(123'456'789), ".123456789");
    EXPECT_EQ(fraction(1), ".000000001");
    EXPECT_EQ(fraction(1'000), ".000001");
}

// Whether each of the four parsers should accept one text; a text valid for one pattern is
// expected to fail the other three.
struct ParseCase {
    const char* text;
    bool date;
    bool hms;
    bool hm;
    bool date_time;
};

class StrictParsers : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrictParsers, AcceptOnlyTheWholePattern) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(parse_iso_date(c.text).has_value(), c.date) << c.text;
    EXPECT_EQ(parse_clock_hms(c.text).has_value(), c.hms) << c.text;
    EXPECT_EQ(parse_clock_hm(c.text).has_value(), c.hm) << c.text;
    EXPECT_EQ(parse_iso_date_time(c.text).has_value(), c.date_time) << c.text;
}

// Dates take an optional plus sign and one- or two-digit month and day, and must exist. Two-digit
// years, a ten-digit year, three-digit months, surrounding spaces and other separators are
// refused. Clock texts need whole-second fields, so fractions, a trailing colon, a date-time
// without seconds, a space instead of T and a zone suffix all fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictParsers,
    ::testing::Values(ParseCase{"2024-01-31", true, false, false, false}, ParseCase{"2024-1-5", true, false, false, false},
                      ParseCase{"+2024-01-31", true, false, false, false},
                      ParseCase{"2024-02-29", true, false, false, false},
                      ParseCase{"2024-02-30", false, false, false, false},
                      ParseCase{"2023-02-29", false, false, false, false},
                      ParseCase{"24-01-31", false, false, false, false},
                      ParseCase{"2024-001-31", false, false, false, false},
                      ParseCase{"2024-01-31 ", false, false, false, false},
                      ParseCase{" 2024-01-31", false, false, false, false},
                      ParseCase{"2024/01/31", false, false, false, false},
                      ParseCase{"1234567890-01-01", false, false, false, false},
                      ParseCase{"08:30:00", false, true, false, false}, ParseCase{"8:5:7", false, true, false, false},
                      ParseCase{"08:30", false, false, true, false}, ParseCase{"23:59:59", false, true, false, false},
                      ParseCase{"24:00:00", false, false, false, false},
                      ParseCase{"12:60", false, false, false, false},
                      ParseCase{"12:00:60", false, false, false, false},
                      ParseCase{"12:00:00.5", false, false, false, false},
                      ParseCase{"12:00:", false, false, false, false}, ParseCase{"", false, false, false, false},
                      ParseCase{"2024-01-31T08:30:00", false, false, false, true},
                      ParseCase{"2024-01-31T08:30", false, false, false, false},
                      ParseCase{"2024-01-31T08:30:00.75", false, false, false, false},
                      ParseCase{"2024-01-31 08:30:00", false, false, false, false},
                      ParseCase{"2024-01-31T08:30:00Z", false, false, false, false}));

}  // namespace
}  // namespace vantrel::common
