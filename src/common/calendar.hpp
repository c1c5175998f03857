#pragma once
// Proleptic Gregorian calendar arithmetic and the fixed text patterns of dates and times.
//
// Dates are counts of days since 1970-01-01 held in 32 bits (as Arrow's date32 holds them), times of
// day are nanoseconds since midnight. std::chrono's civil types only reach years -32767..32767, well
// short of that day range, so the civil conversions here compute in 64-bit integers with the same
// era-based (400-year cycle) algorithm.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::common {

inline constexpr std::int64_t kNanosPerSecondCount = 1'000'000'000;
inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kNanosPerDayCount = kSecondsPerDay * kNanosPerSecondCount;

// Day counts taken as std::int64_t may lie anywhere within +-2^60 (far past the 32-bit range), so
// intermediate values such as the difference of two dates need no narrowing first.

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct ClockTime {
    unsigned hour = 0;    // 0..23
    unsigned minute = 0;  // 0..59
    unsigned second = 0;  // 0..59
    std::uint32_t nanosecond = 0;
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

bool is_leap_year(std::int64_t year) noexcept;
// 28..31 for months 1..12; 0 for any other month.
unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

// Days since 1970-01-01 of a civil date; valid only for an existing date (month 1..12, day within the
// month) whose day count fits in 32 bits, else nothing.
std::optional<std::int32_t> days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept;
CivilDate civil_from_days(std::int64_t days) noexcept;

// 0 = Sunday .. 6 = Saturday.
unsigned weekday_from_days(std::int64_t days) noexcept;
// 1..366.
unsigned day_of_year(std::int64_t days) noexcept;

// Adds whole months; a day past the end of the target month is clamped to its last day
// (2024-01-31 + 1 month = 2024-02-29). Nothing when the result leaves the 32-bit day range.
std::optional<std::int32_t> add_months(std::int32_t days, std::int64_t months) noexcept;
// Nothing when the result leaves the 32-bit day range.
std::optional<std::int32_t> add_days(std::int32_t days, std::int64_t delta) noexcept;
// Calendar month boundaries crossed from `start` to `end`: (12 * year + month) difference.
std::int64_t month_boundaries_between(std::int32_t start, std::int32_t end) noexcept;

// Splits nanoseconds since midnight (0 <= nanos < kNanosPerDayCount) into clock fields.
ClockTime clock_from_nanos(std::int64_t nanos_since_midnight) noexcept;
// Nanoseconds since midnight of valid clock fields (hour < 24, minute < 60, second < 60,
// nanosecond < 1e9), else nothing.
std::optional<std::int64_t> nanos_from_clock(unsigned hour, unsigned minute, unsigned second,
                                             std::uint32_t nanosecond = 0) noexcept;

// Writers. "%Y" writes at least four digits, a "-" before negative years; fractions of a second are
// never written by the clock patterns.
void append_iso_date(std::string& out, std::int64_t days);              // %Y-%m-%d
void append_clock_time(std::string& out, std::int64_t nanos);           // %H:%M:%S
void append_iso_date_time(std::string& out, std::int64_t days, std::int64_t nanos);  // %Y-%m-%dT%H:%M:%S
void append_basic_date(std::string& out, std::int64_t days);            // %Y%m%d
// %y%m%d: the year's last two digits, counted upwards from a multiple of 100 also before year 0
// (-1 writes 99).
void append_two_digit_year_date(std::string& out, std::int64_t days);
// The fraction of a second for diagnostics: nothing for zero, else "." and the shortest of three, six
// or nine digits that is exact (".500", ".123456", ".000000001").
void append_second_fraction(std::string& out, std::uint32_t subsecond_nanos);
std::string iso_date_text(std::int64_t days);
std::string clock_time_text(std::int64_t nanos);
std::string iso_date_time_text(std::int64_t days, std::int64_t nanos);

// Strict readers: the whole text must match the pattern. "%Y" reads an optional sign and four to nine
// digits; "%m", "%d", "%H", "%M", "%S" read one or two digits; there is no fraction of a second and no
// leap second. The fields must form an existing date and a valid time.
std::optional<std::int32_t> parse_iso_date(std::string_view text) noexcept;    // %Y-%m-%d
std::optional<std::int64_t> parse_clock_hms(std::string_view text) noexcept;   // %H:%M:%S
std::optional<std::int64_t> parse_clock_hm(std::string_view text) noexcept;    // %H:%M
struct DaysAndNanos {
    std::int32_t days = 0;
    std::int64_t nanos = 0;
    friend bool operator==(const DaysAndNanos&, const DaysAndNanos&) = default;
};
std::optional<DaysAndNanos> parse_iso_date_time(std::string_view text) noexcept;  // %Y-%m-%dT%H:%M:%S

}  // namespace vantrel::common
