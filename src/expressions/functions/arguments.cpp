/*
 * Provides the conversions that every builtin family applies to its arguments. Texts are borrowed
 * when possible and numbers go through the shared numeric coercion. Whole numbers come from one
 * saturating truncation template, instantiated for three integer widths. A fixed size bound
 * applies to text results.
 */
#include "expressions/functions/arguments.hpp"

#include <cmath>
#include <limits>

#include "expressions/coercions.hpp"
#include "expressions/scalar_render.hpp"

namespace vantrel::functions {

namespace {

template <class Int>
Int saturating_truncation(double value) noexcept {
    // NaN is not ordered against the bounds, so it must be handled before the comparisons.
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    // The bounds are compared as doubles: 2^63 is exact, so anything at or above it saturates.
    constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
    // For int32 the upper bound is 2147483648.0, so 3e9 yields INT32_MAX. For uint32 the lower
    // bound is 0, so -2.7 truncates to -2, which is at or below 0, and yields 0.
    if (truncated >= upper) return std::numeric_limits<Int>::max();
    if (truncated <= lower) return std::numeric_limits<Int>::min();
    return static_cast<Int>(truncated);
}

}  // namespace

// Text, Decimal and Null return without touching `scratch`. Only the remaining kinds are rendered
// by scalar_to_text and then viewed from `scratch`.
Result<std::string_view> text_argument(const ScalarValue& value, std::string& scratch) {
    switch (value.kind()) {
        case ScalarKind::Text: return std::string_view(value.as_text());
        case ScalarKind::Decimal: return std::string_view(value.as_decimal());
        case ScalarKind::Null: return std::string_view();
        default: break;
    }
    auto text = scalar_to_text(value);
    if (!text) return fail(std::move(text.error()));
    scratch = std::move(*text);
    return std::string_view(scratch);
}

Result<double> number_argument(const ScalarValue& value) {
    // A plain number is returned as is; any other kind goes through the shared coercion, whose
    // failure message carries "numeric coercion".
    if (value.is(ScalarKind::Number)) return value.as_number();
    return coerce_scalar_to_number_for_operation(value, "numeric coercion");
}

std::int64_t truncate_to_int64(double value) noexcept { return saturating_truncation<std::int64_t>(value); }
std::int32_t truncate_to_int32(double value) noexcept { return saturating_truncation<std::int32_t>(value); }
std::uint32_t truncate_to_uint32(double value) noexcept { return saturating_truncation<std::uint32_t>(value); }

Result<std::int64_t> whole_number_argument(const ScalarValue& value) {
    auto number = number_argument(value);
    if (!number) return fail(std::move(number.error()));
    return truncate_to_int64(*number);
}

// Only Null and the zero-length Text count as missing: " " and an empty Decimal do not.
bool is_missing_argument(const ScalarValue& value) noexcept {
    return value.is_null() || (value.is(ScalarKind::Text) && value.as_text().empty());
}

Status check_text_result_size(std::string_view builtin, std::size_t bytes) {
    // A result of exactly kMaxTextResultBytes bytes is still accepted; only larger sizes fail.
    if (bytes > kMaxTextResultBytes) {
        return fail(std::string(builtin) + "() result would exceed " + std::to_string(kMaxTextResultBytes) + " bytes");
    }
    return {};
}

}  // namespace vantrel::functions
