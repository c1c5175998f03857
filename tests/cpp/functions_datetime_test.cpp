/*
 * Checks the date and time builtins year, hour, mdy and intck through call(). One parameterized
 * test runs each suite's CallCase list against an exact value or an exact error message. The cases
 * fix which kinds of value each builtin accepts, how text is parsed, and how a wrong kind of value
 * is reported.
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

class DateTimeBuiltins : public ::testing::TestWithParam<CallCase> {};

TEST_P(DateTimeBuiltins, GiveTheirResultOrExactFailure) {
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args), GetParam().expected));
}

// year reads a date, a datetime or ISO date text and returns its year, negative years included.
// Text is not trimmed and must be a real calendar date, so a leading space or February 30 fails
// with the text quoted. A list is reported as "list", while a number, a missing value or a time
// fails without any quote.
INSTANTIATE_TEST_SUITE_P(
    Year, DateTimeBuiltins,
    ::testing::Values(CallCase{"year", {T("2024-03-01")}, gives(N(2024))}, CallCase{"year", {D(1999, 12, 31)}, gives(N(1999))},
                      CallCase{"year", {DT(2023, 12, 31, 23, 59, 59)}, gives(N(2023))},
                      CallCase{"year", {D(-44, 3, 15)}, gives(N(-44))},
                      CallCase{"year", {N(2024)}, fails("date value required")},
                      CallCase{"year", {Nul()}, fails("date value required")},
                      CallCase{"year", {T("2024-02-30")}, fails("date value required, got '2024-02-30'")},
                      CallCase{"year", {T(" 2024-03-01")}, fails("date value required, got ' 2024-03-01'")},
                      CallCase{"year", {L({})}, fails("date value required, got list")},
                      CallCase{"year", {Tm(8, 0, 0)}, fails("date value required")},
                      CallCase{"year", {RTS(1, TimeUnit::Second)},
                               fails("raw timestamp (value=1, unit=Second, timezone=None) cannot be converted to date")}));

// Unlike year, hour passes a missing value through as missing. It returns minutes and seconds as
// fractions of an hour, so 08:00:36 gives 8 + 36/3600 = 8.01, and it drops the sub-second part of
// a time value. Text is trimmed and the message quotes the trimmed text, but fractional seconds or
// an hour of 25 are refused. Dates, numbers and raw times fail with a separate message.
INSTANTIATE_TEST_SUITE_P(
    Hour, DateTimeBuiltins,
    ::testing::Values(CallCase{"hour", {Nul()}, gives(Nul())}, CallCase{"hour", {T(" 08:30 ")}, gives(N(8.5))},
                      CallCase{"hour", {T("08:00:36")}, gives(N(8.01))}, CallCase{"hour", {T("23:59:59")}, gives(N(23 + 59.0 / 60 + 59.0 / 3600))},
                      CallCase{"hour", {Tm(8, 30, 0, 999'999'999)}, gives(N(8.5))},
                      CallCase{"hour", {DT(2024, 1, 1, 12, 15, 0)}, gives(N(12.25))},
                      CallCase{"hour", {T("\xE3\x80\x80" "01:30\xC2\xA0")}, gives(N(1.5))},
                      CallCase{"hour", {T(" 25:00 ")}, fails("time value required, got '25:00'")},
                      CallCase{"hour", {T("")}, fails("time value required, got ''")},
                      CallCase{"hour", {T("08:30:00.5")}, fails("time value required, got '08:30:00.5'")},
                      CallCase{"hour", {D(2024, 1, 1)}, fails("hour() requires a time-like value")},
                      CallCase{"hour", {N(8)}, fails("hour() requires a time-like value")},
                      CallCase{"hour", {RT(5, TimeUnit::Second)}, fails("hour() requires a time-like value")}));

// mdy takes month, day and year and truncates fractions, so 1.9, 1.9, 2024.9 gives 2024-01-01.
// Year 24 stays year 24, and a NaN year reads as 0. A missing month, a NaN day, a month outside 1
// to 12, an out-of-range year or a day the month lacks gives the invalid-date error. Text
// arguments are converted as numbers first, and text that is not a number fails conversion
// instead.
INSTANTIATE_TEST_SUITE_P(
    Mdy, DateTimeBuiltins,
    ::testing::Values(CallCase{"mdy", {N(2), N(29), N(2023)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(2), N(29), N(2024)}, gives(D(2024, 2, 29))},
                      CallCase{"mdy", {N(1.9), N(1.9), N(2024.9)}, gives(D(2024, 1, 1))},
                      CallCase{"mdy", {N(12), N(31), N(24)}, gives(D(24, 12, 31))},
                      CallCase{"mdy", {N(13), N(1), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(0), N(1), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(-1), N(1), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(1), N(kNaN), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(1), N(1), N(kNaN)}, gives(D(0, 1, 1))},
                      CallCase{"mdy", {N(1), N(1), N(1e12)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {N(4e9), N(1), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {T("3"), T("4"), T("2024")}, gives(D(2024, 3, 4))},
                      CallCase{"mdy", {Nul(), N(1), N(2024)}, fails("invalid date in mdy()")},
                      CallCase{"mdy", {T("x"), N(1), N(2024)}, fails("numeric value required, got 'x'")}));

// intck counts interval boundaries crossed rather than whole intervals elapsed. So the single day
// from 2023-12-31 to 2024-01-01 counts 1 year and also 1 month. The count is negative when the
// second date is earlier: 2024-03-01 back to 2024-02-01 is -29 days. The interval name ignores
// case but not spaces, and an unsupported name is reported lower-cased. A datetime or date text
// counts by its date, which gives 4 years from 2020-06-01.
INSTANTIATE_TEST_SUITE_P(
    Intck, DateTimeBuiltins,
    ::testing::Values(
        CallCase{"intck", {T("MONTH"), D(2024, 1, 31), D(2024, 2, 1)}, gives(N(1))},
        CallCase{"intck", {T("year"), D(2023, 12, 31), D(2024, 1, 1)}, gives(N(1))},
        CallCase{"intck", {T("month"), D(2023, 12, 31), D(2024, 1, 1)}, gives(N(1))},
        CallCase{"intck", {T("day"), D(2024, 3, 1), D(2024, 2, 1)}, gives(N(-29))},
        CallCase{"intck", {T("Year"), T("2020-06-01"), DT(2024, 1, 1, 0, 0, 0)}, gives(N(4))},
        CallCase{"intck", {T("month"), D(2024, 5, 1), D(2023, 5, 31)}, gives(N(-12))},
        CallCase{"intck", {T(" month"), D(2024, 1, 1), D(2024, 2, 1)}, fails("unsupported intck interval:  month")},
        CallCase{"intck", {T("WEEK"), D(2024, 1, 1), D(2024, 2, 1)}, fails("unsupported intck interval: week")},
        // The dates are converted before the interval is judged.
        CallCase{"intck", {T("week"), N(1), D(2024, 2, 1)}, fails("date value required")},
        CallCase{"intck", {T("day"), D(2024, 1, 1), T("2024-13-01")}, fails("date value required, got '2024-13-01'")}));

}  // namespace
}  // namespace vantrel
