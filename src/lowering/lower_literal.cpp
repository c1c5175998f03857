/*
 * Turns a typed literal's lexeme into an expression node according to its kind: missing, string
 * and numeric lexemes become literal values, and a format lexeme becomes a name node or text.
 * Numbers are tried as signed 64-bit, then unsigned 64-bit, then fixed-notation double. Anything
 * that fits none of these yields a failure result, not a default value.
 */
#include "lowering/lower_literal.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "common/quoted_text.hpp"

namespace vantrel::lowering {

namespace {

using typed_ast::TypedLiteralKind;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), is_digit); }

Expression literal(ScalarValue value) { return Expression{LiteralNode{std::move(value)}}; }

// A width-and-decimals text such as "8." or ".5." reads as the text itself.
bool is_width_text(std::string_view lexeme) noexcept {
    // Callers must pass a non-empty lexeme because back() is read first; lower_string only calls
    // this with at least two characters. "8." and ".5." pass, while ".." fails because a leading
    // period must be followed by a digit.
    if (lexeme.back() != '.') return false;
    if (!std::all_of(lexeme.begin(), lexeme.end(), [](char c) { return is_digit(c) || c == '.'; })) return false;
    return is_digit(lexeme[0]) || (lexeme[0] == '.' && lexeme.size() > 1 && is_digit(lexeme[1]));
}

Result<Expression> lower_string(std::string_view lexeme) {
    if (lexeme.size() >= 2) {
        // Width text is checked before quotes and keeps its periods, so "8." becomes the text "8."
        // unchanged.
        if (is_width_text(lexeme)) return literal(ScalarValue::text(lexeme));
        const char first = lexeme.front();
        if ((first == '\'' || first == '"') && lexeme.back() == first) {
            // Both ends must carry the same quote character. The inner characters are kept exactly
            // as written, so a pair of quotes alone yields empty text and nothing inside is
            // unescaped.
            return literal(ScalarValue::text(lexeme.substr(1, lexeme.size() - 2)));
        }
    }
    // Reached for lexemes shorter than two characters or whose closing quote does not match the
    // opening one.
    return fail("invalid quoted string literal: " + common::quoted(lexeme));
}

Result<Expression> lower_numeric(std::string_view lexeme) {
    const bool negative = !lexeme.empty() && lexeme.front() == '-';
    const std::string_view body = negative ? lexeme.substr(1) : lexeme;
    // Parsing runs over the whole lexeme, not the body, so from_chars itself reads the leading
    // minus for the signed and floating forms.
    const char* const begin = lexeme.data();
    const char* const end = lexeme.data() + lexeme.size();

    if (!body.empty() && all_digits(body)) {
        std::int64_t signed_value = 0;
        if (auto [ptr, ec] = std::from_chars(begin, end, signed_value); ec == std::errc() && ptr == end) {
            return literal(ScalarValue::integer(signed_value));
        }
        // Only reached when the value overflows int64. 9223372036854775808 fits uint64 and becomes
        // an unsigned integer, whereas -9223372036854775809 fails, since unsigned from_chars takes
        // no minus sign.
        std::uint64_t unsigned_value = 0;
        if (!negative) {
            if (auto [ptr, ec] = std::from_chars(begin, end, unsigned_value); ec == std::errc() && ptr == end) {
                return literal(ScalarValue::unsigned_integer(unsigned_value));
            }
        }
        return fail("invalid integer literal: " + std::string(lexeme));
    }

    // A plus sign, an exponent or any letter makes the lexeme fail below. A body of periods with
    // no digit, such as "..", fails too.
    const bool has_digit = std::any_of(body.begin(), body.end(), is_digit);
    const bool has_period = body.find('.') != std::string_view::npos;
    const bool digits_and_periods =
        std::all_of(body.begin(), body.end(), [](char c) { return is_digit(c) || c == '.'; });
    if (has_digit && has_period && digits_and_periods) {
        double value = 0.0;
        // Fixed format accepts no exponent. For "1.2.3" parsing stops at the second period, ptr
        // misses end, and the literal fails.
        auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
        if (ptr == end && ec == std::errc()) return literal(ScalarValue::number(value));
        if (ptr == end && ec == std::errc::result_out_of_range) {
            // Beyond the double range: a huge integer part reads as infinity, a tiny fraction as zero.
            const std::string_view integer_part = body.substr(0, body.find('.'));
            // Looks for any non-zero digit before the period. A 400-digit integer part gives plus
            // or minus infinity, while an underflowing fraction such as 0.000…1 gives zero, signed
            // like the lexeme.
            const bool huge = integer_part.find_first_not_of('0') != std::string_view::npos;
            const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
            return literal(ScalarValue::number(negative ? -magnitude : magnitude));
        }
        return fail("invalid number literal: " + std::string(lexeme));
    }
    return fail("invalid numeric literal: " + std::string(lexeme));
}

bool starts_like_name(std::string_view lexeme) noexcept {
    if (lexeme.empty()) return false;
    const char c = lexeme.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

}  // namespace

Result<Expression> lower_literal(TypedLiteralKind kind, std::string_view lexeme) {
    switch (kind) {
        case TypedLiteralKind::Missing:
            // Only the single period is a missing value, and it becomes a null scalar.
            if (lexeme == ".") return literal(ScalarValue::null());
            return fail("invalid missing-value lexeme: " + common::quoted(lexeme));
        case TypedLiteralKind::String:
            return lower_string(lexeme);
        case TypedLiteralKind::Numeric:
            return lower_numeric(lexeme);
        case TypedLiteralKind::Format:
            // A format lexeme starting with a letter, underscore or dollar sign is resolved as a
            // name; any other, such as "8.", stays as text.
            if (starts_like_name(lexeme)) return Expression{NameNode{NameRef::from_format_literal(std::string(lexeme))}};
            return literal(ScalarValue::text(lexeme));
    }
    // Reached only when kind holds a value that none of the cases covers.
    return fail("invalid numeric literal: " + std::string(lexeme));
}

}  // namespace vantrel::lowering
