/*
 * Converts between civil dates and day counts from 1970-01-01, and between clock times and
 * nanoseconds since midnight, on the proleptic Gregorian calendar. Date arithmetic works in
 * 400-year eras counted from March, so the leap day falls at the end of each year. Results that
 * must fit a 32-bit day count go through to_day_count. Formatting appends zero-padded fields to a
 * caller's string, and parsing runs a Reader that consumes text from the front and succeeds only
 * when nothing is left over.
 */
#include "common/calendar.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace vantrel::common {

namespace {

constexpr std::int64_t kDaysPerEra = 146'097;        // days in 400 Gregorian years
constexpr std::int64_t kEpochShift = 719'468;        // days from 0000-03-01 to 1970-01-01
// A 32-bit day count spans about 5.88 million years either side of 1970; years beyond this bound
// can never give a valid date, and refusing them early keeps the arithmetic far from overflow.
constexpr std::int64_t kYearBound = 6'000'000;

// Division rounding toward negative infinity: floor_div(-1, 400) is -1 where plain division gives
// 0, which keeps eras and years correct before year 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a civil date, for |year| <= kYearBound and a month of 1..12.
std::int64_t days_from_civil_unchecked(std::int64_t year, unsigned month, unsigned day) noexcept {
    // Traced for 1970-01-01: y is 1969, era 4, year_of_era 369, month_from_march 10, day_of_year
    // 306 and day_of_era 135080, and 4 * 146097 + 135080 - 719468 is 0.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t month_from_march = (month + 9) % 12;
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * kDaysPerEra + day_of_era - kEpochShift;
}

std::optional<std::int32_t> to_day_count(std::int64_t days) noexcept {
    // The year bound alone does not keep counts within 32 bits, since six million years is about
    // 2.19 billion days, so this check is what rejects the far ends.
    if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(days);
}

void append_two_digits(std::string& out, unsigned value) {
    // Only the last two digits of value are written, each as one character.
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void append_year(std::string& out, std::int64_t year) {
    if (year < 0) out += '-';
    // The magnitude is taken in unsigned arithmetic so the most negative year does not overflow on
    // negation. Years are padded to at least four digits: 5 gives 0005, -44 gives -0044, and 12345
    // stays 12345.
    const std::uint64_t magnitude = year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)ec;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < 4) out.append(4 - length, '0');
    out.append(digits.data(), length);
}

// A small cursor over the text being parsed; every reader consumes from the front.
struct Reader {
    std::string_view rest;

    bool literal(char c) noexcept {
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    }

    // min_digits..max_digits decimal digits.
    std::optional<std::int64_t> digits(std::size_t min_digits, std::size_t max_digits) noexcept {
        // Reading is greedy up to max_digits, and nothing is consumed when fewer than min_digits
        // are found, so a failed read leaves rest untouched.
        std::size_t count = 0;
        std::int64_t value = 0;
        while (count < rest.size() && count < max_digits && rest[count] >= '0' && rest[count] <= '9') {
            value = value * 10 + (rest[count] - '0');
            ++count;
        }
        if (count < min_digits) return std::nullopt;
        rest.remove_prefix(count);
        return value;
    }

    // "%Y": an optional sign and four to nine digits.
    std::optional<std::int64_t> year() noexcept {
        bool negative = false;
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            negative = rest.front() == '-';
            rest.remove_prefix(1);
        }
        // Nine digits keep the value far inside 64 bits; years that large are refused later by the
        // year bound in days_from_civil.
        auto value = digits(4, 9);
        if (!value) return std::nullopt;
        return negative ? -*value : *value;
    }

    // "%m", "%d", "%H", "%M", "%S": one or two digits.
    std::optional<unsigned> field() noexcept {
        auto value = digits(1, 2);
        if (!value) return std::nullopt;
        return static_cast<unsigned>(*value);
    }

    std::optional<std::int32_t> date() noexcept {
        auto y = year();
        if (!y || !literal('-')) return std::nullopt;
        auto m = field();
        if (!m || !literal('-')) return std::nullopt;
        auto d = field();
        if (!d) return std::nullopt;
        // Single-digit months and days are accepted, so 2024-1-5 parses; range checks happen in
        // days_from_civil.
        return days_from_civil(*y, *m, *d);
    }

    std::optional<std::int64_t> clock(bool with_seconds) noexcept {
        auto h = field();
        if (!h || !literal(':')) return std::nullopt;
        auto m = field();
        if (!m) return std::nullopt;
        unsigned s = 0;
        if (with_seconds) {
            if (!literal(':')) return std::nullopt;
            auto parsed = field();
            if (!parsed) return std::nullopt;
            s = *parsed;
        }
        // Without seconds, only hours and minutes are read and the seconds are zero.
        return nanos_from_clock(*h, *m, s);
    }
};

}  // namespace

bool is_leap_year(std::int64_t year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
    static constexpr std::array<unsigned, 12> kLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives zero, which makes every day fail the range check in
    // days_from_civil.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return kLengths[month - 1];
}

std::optional<std::int32_t> days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept {
    if (year < -kYearBound || year > kYearBound) return std::nullopt;
    if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // The month and day checks above are what make the unchecked conversion's precondition hold.
    return to_day_count(days_from_civil_unchecked(year, month, day));
}

CivilDate civil_from_days(std::int64_t days) noexcept {
    // The inverse of days_from_civil_unchecked. For day 0, era is 4, day_of_era 135080,
    // year_of_era 369, day_of_year 306 and month_from_march 10, giving 1970-01-01.
    const std::int64_t shifted = days + kEpochShift;
    const std::int64_t era = floor_div(shifted, kDaysPerEra);
    const std::int64_t day_of_era = shifted - era * kDaysPerEra;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day};
}

// The + 7 turns the negative remainder for days before 1970 into a positive one. 0 is Sunday, so
// day -1 gives 3, a Wednesday.
unsigned weekday_from_days(std::int64_t days) noexcept {
    // 1970-01-01 was a Thursday.
    return static_cast<unsigned>(((days % 7) + 7 + 4) % 7);
}

unsigned day_of_year(std::int64_t days) noexcept {
    const CivilDate civil = civil_from_days(days);
    // Day 1 is January 1 of the year that civil_from_days finds for days.
    return static_cast<unsigned>(days - days_from_civil_unchecked(civil.year, 1, 1) + 1);
}

std::optional<std::int32_t> add_months(std::int32_t days, std::int64_t months) noexcept {
    // Any shift beyond the bound leaves the day range; refusing it keeps the sums below exact.
    if (months < -12 * kYearBound || months > 12 * kYearBound) return std::nullopt;
    const CivilDate civil = civil_from_days(days);
    // Months are counted in one running total, so carries and borrows across years come out of
    // floor_div. The day is clamped to the target month's length: 2024-01-31 plus one month gives
    // 2024-02-29.
    const std::int64_t total = civil.year * 12 + (civil.month - 1) + months;
    const std::int64_t year = floor_div(total, 12);
    const auto month = static_cast<unsigned>(total - year * 12 + 1);
    if (year < -kYearBound || year > kYearBound) return std::nullopt;
    const unsigned last_day = days_in_month(year, month);
    return days_from_civil(year, month, civil.day < last_day ? civil.day : last_day);
}

std::optional<std::int32_t> add_days(std::int32_t days, std::int64_t delta) noexcept {
    // Bounding delta keeps days + delta far from 64-bit overflow; to_day_count then rejects
    // anything outside the 32-bit range.
    if (delta < -(std::int64_t{1} << 33) || delta > (std::int64_t{1} << 33)) return std::nullopt;
    return to_day_count(days + delta);
}

std::int64_t month_boundaries_between(std::int32_t start, std::int32_t end) noexcept {
    const CivilDate a = civil_from_days(start);
    const CivilDate b = civil_from_days(end);
    // Only the year and month count, not the day: 2024-01-31 to 2024-02-01 gives 1, and an end
    // before the start gives a negative number.
    return (12 * b.year + b.month) - (12 * a.year + a.month);
}

ClockTime clock_from_nanos(std::int64_t nanos_since_midnight) noexcept {
    // For 3,661,000,000,123 nanoseconds this gives 01:01:01, with 123 left as the subsecond part.
    const std::int64_t seconds = nanos_since_midnight / kNanosPerSecondCount;
    return ClockTime{static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                     static_cast<unsigned>(seconds % 60),
                     static_cast<std::uint32_t>(nanos_since_midnight % kNanosPerSecondCount)};
}

std::optional<std::int64_t> nanos_from_clock(unsigned hour, unsigned minute, unsigned second,
                                             std::uint32_t nanosecond) noexcept {
    // A second of 60 is refused, and nanosecond must be below one second.
    if (hour > 23 || minute > 59 || second > 59 || nanosecond >= kNanosPerSecondCount) return std::nullopt;
    return (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * kNanosPerSecondCount + nanosecond;
}

void append_iso_date(std::string& out, std::int64_t days) {
    const CivilDate civil = civil_from_days(days);
    append_year(out, civil.year);
    out += '-';
    append_two_digits(out, civil.month);
    out += '-';
    append_two_digits(out, civil.day);
}

void append_clock_time(std::string& out, std::int64_t nanos) {
    const ClockTime clock = clock_from_nanos(nanos);
    append_two_digits(out, clock.hour);
    out += ':';
    append_two_digits(out, clock.minute);
    out += ':';
    append_two_digits(out, clock.second);
}

void append_iso_date_time(std::string& out, std::int64_t days, std::int64_t nanos) {
    append_iso_date(out, days);
    out += 'T';
    append_clock_time(out, nanos);
}

void append_second_fraction(std::string& out, std::uint32_t subsecond_nanos) {
    if (subsecond_nanos == 0) return;
    std::array<char, 9> digits{};
    std::uint32_t rest = subsecond_nanos;
    for (int i = 8; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    std::size_t length = 9;
    // Trailing zeros are trimmed to three, six or nine digits: 500,000,000 gives .500, 123,456,000
    // gives .123456 and 1 gives .000000001.
    if (subsecond_nanos % 1'000'000 == 0) {
        length = 3;
    } else if (subsecond_nanos % 1'000 == 0) {
        length = 6;
    }
    out += '.';
    out.append(digits.data(), length);
}

void append_basic_date(std::string& out, std::int64_t days) {
    const CivilDate civil = civil_from_days(days);
    append_year(out, civil.year);
    append_two_digits(out, civil.month);
    append_two_digits(out, civil.day);
}

void append_two_digit_year_date(std::string& out, std::int64_t days) {
    const CivilDate civil = civil_from_days(days);
    // floor_div keeps the two digits non-negative for years before 0: 1999 gives 99, and -1 also
    // gives 99.
    append_two_digits(out, static_cast<unsigned>(civil.year - floor_div(civil.year, 100) * 100));
    append_two_digits(out, civil.month);
    append_two_digits(out, civil.day);
}

std::string iso_date_text(std::int64_t days) {
    std::string out;
    append_iso_date(out, days);
    return out;
}

std::string clock_time_text(std::int64_t nanos) {
    std::string out;
    append_clock_time(out, nanos);
    return out;
}

std::string iso_date_time_text(std::int64_t days, std::int64_t nanos) {
    std::string out;
    append_iso_date_time(out, days, nanos);
    return out;
}

std::optional<std::int32_t> parse_iso_date(std::string_view text) noexcept {
    Reader reader{text};
    auto days = reader.date();
    // Each parser requires the whole text to be consumed, so trailing characters such as a zone
    // suffix make it fail.
    if (!days || !reader.rest.empty()) return std::nullopt;
    return days;
}

std::optional<std::int64_t> parse_clock_hms(std::string_view text) noexcept {
    Reader reader{text};
    auto nanos = reader.clock(true);
    if (!nanos || !reader.rest.empty()) return std::nullopt;
    return nanos;
}

std::optional<std::int64_t> parse_clock_hm(std::string_view text) noexcept {
    Reader reader{text};
    auto nanos = reader.clock(false);
    if (!nanos || !reader.rest.empty()) return std::nullopt;
    return nanos;
}

std::optional<DaysAndNanos> parse_iso_date_time(std::string_view text) noexcept {
    Reader reader{text};
    auto days = reader.date();
    // The date and the time must be joined by an uppercase T.
    if (!days || !reader.literal('T')) return std::nullopt;
    auto nanos = reader.clock(true);
    if (!nanos || !reader.rest.empty()) return std::nullopt;
    return DaysAndNanos{*days, *nanos};
}

}  // namespace vantrel::common
