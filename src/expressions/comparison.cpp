/*
 * Decides equality and ordering between two scalar values of any kinds. Both entry points first
 * ask exact_temporal_comparison, so a raw temporal value never reaches a coercion. They then
 * settle exact integer pairs and same-kind pairs directly, and only after that coerce both sides
 * to doubles under the caller's context. Equality answers false for pairs it does not send to the
 * numeric path. Ordering sends every remaining pair there, so a mismatch such as a date against a
 * text fails instead.
 */
#include "expressions/comparison.hpp"

#include <cmath>
#include <string>

#include "expressions/coercions.hpp"
#include "expressions/scalar_render.hpp"

namespace vantrel {

namespace {

bool is_exact_integer(ScalarKind kind) noexcept { return kind == ScalarKind::Integer || kind == ScalarKind::Unsigned; }

bool is_numeric_like(ScalarKind kind) noexcept {
    return is_exact_integer(kind) || kind == ScalarKind::Number || kind == ScalarKind::Decimal ||
           kind == ScalarKind::Bool;
}

// Exact order of two integers that may mix signed and unsigned: a negative signed value is below every
// unsigned one.
std::strong_ordering compare_exact_integers(const ScalarValue& left, const ScalarValue& right) noexcept {
    // Integer -1 against Unsigned 0 gives less without casting, since the cast would wrap -1 to
    // the largest unsigned. Integer 5 against Unsigned 5 casts exactly and gives equal.
    const bool left_signed = left.is(ScalarKind::Integer);
    const bool right_signed = right.is(ScalarKind::Integer);
    if (left_signed && right_signed) return left.as_integer() <=> right.as_integer();
    if (!left_signed && !right_signed) return left.as_unsigned() <=> right.as_unsigned();
    if (left_signed) {
        if (left.as_integer() < 0) return std::strong_ordering::less;
        return static_cast<std::uint64_t>(left.as_integer()) <=> right.as_unsigned();
    }
    if (right.as_integer() < 0) return std::strong_ordering::greater;
    return left.as_unsigned() <=> static_cast<std::uint64_t>(right.as_integer());
}

std::string during(std::string message, std::string_view context) {
    message += " during ";
    message += context;
    return message;
}

std::strong_ordering date_time_order(const DateTime& a, const DateTime& b) noexcept {
    if (auto by_date = a.date.days_since_epoch <=> b.date.days_since_epoch; by_date != 0) return by_date;
    return a.time.nanos_since_midnight <=> b.time.nanos_since_midnight;
}

// Same-kind pairs decided without the numeric path; nothing for every other pair.
std::optional<bool> same_kind_equality(const ScalarValue& left, const ScalarValue& right) noexcept {
    const ScalarKind l = left.kind();
    const ScalarKind r = right.kind();
    // Integer against Unsigned is settled exactly, before the kind check. Same-kind Number,
    // Decimal and Bool fall through to nothing and take the numeric path with its tolerance. Null
    // equals Null.
    if (is_exact_integer(l) && is_exact_integer(r)) return compare_exact_integers(left, right) == 0;
    if (l != r) return std::nullopt;
    switch (l) {
        case ScalarKind::Text: return left.as_text() == right.as_text();
        case ScalarKind::Date: return left.as_date() == right.as_date();
        case ScalarKind::DateTime: return left.as_date_time() == right.as_date_time();
        case ScalarKind::Time: return left.as_time() == right.as_time();
        case ScalarKind::List:
        case ScalarKind::Struct: return left == right;
        case ScalarKind::Null: return true;
        default: return std::nullopt;
    }
}

// Number 1 against Text "1" parses and is equal, while Number against Text "abc" fails in the
// coercion. Text against Date is not numeric-like on either side, so `=` answers false without
// coercing.
bool takes_numeric_equality_path(ScalarKind left, ScalarKind right) noexcept {
    if (left == ScalarKind::Number || left == ScalarKind::Decimal || left == ScalarKind::Bool) return true;
    if (is_exact_integer(left)) return !is_exact_integer(right);
    return is_numeric_like(right);
}

// Lists and structs have no order of their own, so their text renderings are compared byte-wise.
Result<std::weak_ordering> compare_renderings(const ScalarValue& left, const ScalarValue& right) {
    auto a = scalar_to_text(left);
    if (!a) return fail(std::move(a.error()));
    auto b = scalar_to_text(right);
    if (!b) return fail(std::move(b.error()));
    return std::string_view(*a) <=> std::string_view(*b);
}

}  // namespace

Result<bool> scalar_eq_for_operation(const ScalarValue& left, const ScalarValue& right, std::string_view context) {
    auto exact = exact_temporal_comparison(left, right);
    if (!exact) return fail(during(std::move(exact.error()), context));
    // A raw pairing is settled here or fails with the context appended, so nothing later sees a
    // raw value.
    if (*exact) return **exact == 0;

    if (auto same = same_kind_equality(left, right)) return *same;

    if (!takes_numeric_equality_path(left.kind(), right.kind())) return false;
    auto a = coerce_scalar_to_number_for_operation(left, context);
    if (!a) return fail(std::move(a.error()));
    auto b = coerce_scalar_to_number_for_operation(right, context);
    if (!b) return fail(std::move(b.error()));
    return numbers_equal(*a, *b);
}

bool numbers_equal(double left, double right) noexcept {
    // The tolerance is absolute. For magnitudes of 1 and above, distinct doubles are never closer
    // than the epsilon, so equality is exact there.
    return left == right || std::fabs(left - right) < kTruthEpsilon;
}

Result<std::weak_ordering> scalar_compare_for_operation(const ScalarValue& left, const ScalarValue& right,
                                                        std::string_view context) {
    auto exact = exact_temporal_comparison(left, right);
    if (!exact) return fail(during(std::move(exact.error()), context));
    if (*exact) return std::weak_ordering(**exact);

    const ScalarKind l = left.kind();
    const ScalarKind r = right.kind();
    if (is_exact_integer(l) && is_exact_integer(r)) return std::weak_ordering(compare_exact_integers(left, right));
    if (l == r) {
        switch (l) {
            case ScalarKind::Text: return std::string_view(left.as_text()) <=> std::string_view(right.as_text());
            case ScalarKind::Date: return left.as_date().days_since_epoch <=> right.as_date().days_since_epoch;
            case ScalarKind::DateTime: return std::weak_ordering(date_time_order(left.as_date_time(), right.as_date_time()));
            case ScalarKind::Time: return left.as_time().nanos_since_midnight <=> right.as_time().nanos_since_midnight;
            case ScalarKind::List:
            case ScalarKind::Struct: return compare_renderings(left, right);
            default: break;
        }
    }

    // Every remaining pair is coerced, including Null, which becomes 0 so Null < 1 holds, and two
    // Bools, where true orders above false.
    auto a = coerce_scalar_to_number_for_operation(left, context);
    if (!a) return fail(std::move(a.error()));
    auto b = coerce_scalar_to_number_for_operation(right, context);
    if (!b) return fail(std::move(b.error()));
    // NaN would make every relation false, so it fails instead of answering equivalent.
    if (std::isnan(*a) || std::isnan(*b)) return fail("comparison failed");
    if (*a < *b) return std::weak_ordering::less;
    if (*a > *b) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace vantrel
