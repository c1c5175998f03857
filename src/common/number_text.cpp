/*
 * Writes doubles as decimal text and reads decimal text back through std::to_chars and
 * std::from_chars, so no locale takes part. Every writer first lets append_non_finite handle NaN
 * and the infinities, then writes a "-" from the sign bit and works on the magnitude.
 * shortest_digits pulls the round-trip digits and the decimal exponent out of to_chars' scientific
 * form, and append_positional or the exponent branch lays them out again. The reader checks the
 * text's shape with classify_body before from_chars sees it, and asks body_overflows which way an
 * out-of-range text went.
 */
#include "common/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace vantrel::common {

namespace {

// Enough for any shortest scientific form of a double ("-d.dddddddddddddddde-308").
constexpr std::size_t kScientificBuffer = 32;
// 2^-1074 needs exactly 1074 fractional digits; the largest double has 309 integer digits.
constexpr int kExactFractionalDigits = 1074;
constexpr std::size_t kMaxIntegerDigits = 309;

// Returns true when it wrote the text, so the caller stops. It runs before any sign is written, so
// NaN never gets a "-".
bool append_non_finite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// Shortest round-trip digits of a finite, non-negative double and the decimal exponent of the first
// digit: value = d0.d1d2... * 10^exponent.
struct ShortestDigits {
    // A shortest round-trip double has at most 17 significant digits, so 20 places are enough.
    std::array<char, 20> digits{};
    std::size_t count = 0;
    int exponent = 0;
};

// Example: 1234.5 prints as "1.2345e+03", giving digits "12345" (the point is skipped), count 5
// and exponent 3. from_chars does not take a "+", so it is skipped, while a "-" as in "1e-07" is
// read with the number.
ShortestDigits shortest_digits(double magnitude) {
    std::array<char, kScientificBuffer> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                   std::chars_format::scientific);
    (void)ec;  // the buffer always fits a double's shortest form
    ShortestDigits result;
    const char* p = buffer.data();
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') result.digits[result.count++] = *p;
    }
    if (p != end) {
        ++p;  // 'e'
        std::from_chars(*p == '+' ? p + 1 : p, end, result.exponent);
    }
    return result;
}

// Three layouts: exponent -3 with digits "15" gives "0." + "00" + "15" = "0.0015"; 1e21 (digits
// "1", exponent 21) gives "1" and 21 zeros; 12345 with exponent 3 puts the point after four
// digits, "1234.5".
void append_positional(std::string& out, const ShortestDigits& d) {
    const int count = static_cast<int>(d.count);
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(d.digits.data(), d.count);
        return;
    }
    const int integer_digits = d.exponent + 1;
    if (integer_digits >= count) {
        out.append(d.digits.data(), d.count);
        out.append(static_cast<std::size_t>(integer_digits - count), '0');
        return;
    }
    out.append(d.digits.data(), static_cast<std::size_t>(integer_digits));
    out += '.';
    out.append(d.digits.data() + integer_digits, static_cast<std::size_t>(count - integer_digits));
}

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// `lower_word` must already be lower case; only `text` is folded.
bool equals_word(std::string_view text, std::string_view lower_word) noexcept {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

enum class NumberShape { Invalid, Finite, Infinity, NotANumber };

// Classifies an unsigned body (the text after an optional sign).
NumberShape classify_body(std::string_view body) noexcept {
    if (equals_word(body, "inf") || equals_word(body, "infinity")) return NumberShape::Infinity;
    if (equals_word(body, "nan")) return NumberShape::NotANumber;
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++mantissa_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_ascii_digit(body[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return NumberShape::Invalid;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && is_ascii_digit(body[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return NumberShape::Invalid;
    }
    return i == body.size() ? NumberShape::Finite : NumberShape::Invalid;
}

// For a finite body that the reader found out of range: true when it overflows (its decimal
// magnitude is large), false when it underflows. Only the order of magnitude matters here, so the
// exponent saturates instead of overflowing.
bool body_overflows(std::string_view body) noexcept {
    std::int64_t position = 0;  // exponent of the first significant digit, before the written exponent
    bool seen_significant = false;
    bool after_point = false;
    std::int64_t integer_digits = 0;
    std::int64_t leading_fraction_zeros = 0;
    std::size_t i = 0;
    for (; i < body.size() && body[i] != 'e' && body[i] != 'E'; ++i) {
        const char c = body[i];
        if (c == '.') {
            after_point = true;
            continue;
        }
        if (!after_point) {
            if (seen_significant || c != '0') {
                seen_significant = true;
                // The 2^40 caps keep the counts far past any double's range without int64
                // overflow.
                if (integer_digits < (std::int64_t{1} << 40)) ++integer_digits;
            }
        } else if (!seen_significant) {
            if (c == '0') {
                if (leading_fraction_zeros < (std::int64_t{1} << 40)) ++leading_fraction_zeros;
            } else {
                seen_significant = true;
            }
        }
    }
    position = integer_digits > 0 ? integer_digits - 1 : -leading_fraction_zeros - 1;
    std::int64_t exponent = 0;
    bool negative_exponent = false;
    if (i < body.size()) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
        for (; i < body.size(); ++i) {
            // Once the exponent reaches 2^40, further digits are ignored. At most about ten times
            // that is stored, which still fits in 64 bits.
            if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (body[i] - '0');
        }
    }
    if (negative_exponent) exponent = -exponent;
    return position + exponent > 0;
}

}  // namespace

// Negative zero has its sign bit set, so it writes "-0". A zero of either sign ends here and never
// reaches shortest_digits.
void append_shortest_positional_text(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    if (std::signbit(value)) out += '-';
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        out += '0';
        return;
    }
    append_positional(out, shortest_digits(magnitude));
}

std::string shortest_positional_text(double value) {
    std::string out;
    append_shortest_positional_text(out, value);
    return out;
}

// The same layout as the shortest positional text, but an integral result gets ".0" (100 ->
// "100.0"). Very small or very large magnitudes switch to d.ddde<exp>: 2.5e-5 has digits "25" and
// exponent -5, so it writes "2.5e-5".
void append_diagnostic_number_text(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    if (std::signbit(value)) out += '-';
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        out += "0.0";
        return;
    }
    const ShortestDigits d = shortest_digits(magnitude);
    if (magnitude < 1e-4 || magnitude >= 1e16) {
        out += d.digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(d.digits.data() + 1, d.count - 1);
        }
        out += 'e';
        std::array<char, 8> exponent{};
        auto [end, ec] = std::to_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
        (void)ec;
        out.append(exponent.data(), end);
        return;
    }
    // The search for a point starts at `before`, so a "." already in `out` does not count.
    const std::size_t before = out.size();
    append_positional(out, d);
    if (out.find('.', before) == std::string::npos) out += ".0";
}

void append_fixed_text(std::string& out, double value, int decimals) {
    if (append_non_finite(out, value)) return;
    if (decimals < 0) decimals = 0;
    const int exact_decimals = decimals < kExactFractionalDigits ? decimals : kExactFractionalDigits;
    const std::size_t before = out.size();
    // Space for a sign, up to 309 integer digits and the point, with one byte to spare, plus the
    // decimals. The string is grown first, then cut back to where to_chars stopped.
    const std::size_t room = 2 + kMaxIntegerDigits + 1 + static_cast<std::size_t>(exact_decimals);
    out.resize(before + room);
    auto [end, ec] = std::to_chars(out.data() + before, out.data() + out.size(), value, std::chars_format::fixed,
                                   exact_decimals);
    (void)ec;  // `room` always suffices
    out.resize(static_cast<std::size_t>(end - out.data()));
    // With decimals = 1100, to_chars writes 1074 places and 26 zeros follow here.
    out.append(static_cast<std::size_t>(decimals - exact_decimals), '0');
}

std::string fixed_text(double value, int decimals) {
    std::string out;
    append_fixed_text(out, value, decimals);
    return out;
}

// Only one sign is stripped, so "+-1" fails. Empty text fails because it has no mantissa digits.
bool is_number_text(std::string_view text) noexcept {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return classify_body(text) != NumberShape::Invalid;
}

// The sign is applied after the body is read, so "-0" and an underflowing "-1e-400" give -0.0, and
// "-nan" gives a negated NaN.
std::optional<double> parse_number_text(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    double magnitude = 0.0;
    switch (classify_body(text)) {
        case NumberShape::Invalid: return std::nullopt;
        case NumberShape::Infinity: magnitude = std::numeric_limits<double>::infinity(); break;
        case NumberShape::NotANumber: magnitude = std::numeric_limits<double>::quiet_NaN(); break;
        case NumberShape::Finite: {
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                             std::chars_format::general);
            // When from_chars reports out of range it leaves `magnitude` unchanged, so the
            // direction is taken from the text.
            if (ec == std::errc::result_out_of_range) {
                magnitude = body_overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
            } else if (ec != std::errc() || end != text.data() + text.size()) {
                return std::nullopt;
            }
            break;
        }
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace vantrel::common
