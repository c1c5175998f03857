/*
 * Evaluates one binary operator on two operands, sending arithmetic, logical and comparison
 * operators to separate helpers. Each helper reads its operands through Operand::scalar with a
 * context tag that is passed along to the coercion and comparison helpers. Arithmetic returns null
 * as soon as either side is null, joins two texts under the builtins' size limit and otherwise
 * coerces both sides to numbers. Logical operators read the right operand only when the left one
 * does not decide the result. Comparisons rely on the shared scalar equality and ordering helpers.
 */
#include "expressions/binary_operators.hpp"

#include <cmath>
#include <string>

#include "expressions/coercions.hpp"
#include "expressions/comparison.hpp"
#include "expressions/functions/arguments.hpp"

namespace vantrel::expressions {

namespace {

Result<ScalarValue> arithmetic(BinaryOperator op, const Operand& left_operand, const Operand& right_operand) {
    auto left = left_operand.scalar(kNumericExpression);
    if (!left) return fail(std::move(left.error()));
    // A null left side returns null before the right operand is read, so errors on the right side
    // do not surface.
    if ((*left)->is_null()) return ScalarValue::null();
    auto right = right_operand.scalar(kNumericExpression);
    if (!right) return fail(std::move(right.error()));
    if ((*right)->is_null()) return ScalarValue::null();
    if ((*left)->is(ScalarKind::Number) && (*right)->is(ScalarKind::Number)) {
        return ScalarValue::number(apply_number_arithmetic(op, (*left)->as_number(), (*right)->as_number()));
    }

    // Only Add on two texts joins them. A text with a number, or any other operator on texts,
    // falls through to numeric coercion.
    if (op == BinaryOperator::Add && (*left)->is(ScalarKind::Text) && (*right)->is(ScalarKind::Text)) {
        const std::string& a = (*left)->as_text();
        const std::string& b = (*right)->as_text();
        // The same bound as the builtins' text results: a program that doubles a text in a loop
        // fails instead of exhausting memory.
        if (b.size() > functions::kMaxTextResultBytes || a.size() > functions::kMaxTextResultBytes - b.size()) {
            return fail("text concatenation result would exceed " + std::to_string(functions::kMaxTextResultBytes) +
                        " bytes");
        }
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return ScalarValue::text(std::move(joined));
    }
    auto a = coerce_scalar_to_number_for_operation(**left, kNumericExpression);
    if (!a) return fail(std::move(a.error()));
    auto b = coerce_scalar_to_number_for_operation(**right, kNumericExpression);
    if (!b) return fail(std::move(b.error()));
    return ScalarValue::number(apply_number_arithmetic(op, *a, *b));
}

Result<bool> truth(const Operand& operand) {
    auto value = operand.scalar(kBooleanExpression);
    if (!value) return fail(std::move(value.error()));
    return coerce_scalar_to_bool(**value);
}

Result<ScalarValue> logical(BinaryOperator op, const Operand& left_operand, const Operand& right_operand) {
    auto left = truth(left_operand);
    if (!left) return fail(std::move(left.error()));
    // The left side decides alone when it is false for `and` or true for `or`.
    if (op == BinaryOperator::And ? !*left : *left) return ScalarValue::boolean(*left);
    auto right = truth(right_operand);
    if (!right) return fail(std::move(right.error()));
    // Otherwise the right side's truth value alone is the result.
    return ScalarValue::boolean(*right);
}

Result<ScalarValue> comparison(BinaryOperator op, const Operand& left_operand, const Operand& right_operand) {
    auto left = left_operand.scalar(kExpressionComparison);
    if (!left) return fail(std::move(left.error()));
    auto right = right_operand.scalar(kExpressionComparison);
    if (!right) return fail(std::move(right.error()));

    if (op == BinaryOperator::Equal || op == BinaryOperator::NotEqual) {
        auto equal = scalar_eq_for_operation(**left, **right, kExpressionComparison);
        if (!equal) return fail(std::move(equal.error()));
        // NotEqual is the negation of the same equality test.
        return ScalarValue::boolean(op == BinaryOperator::Equal ? *equal : !*equal);
    }
    auto order = scalar_compare_for_operation(**left, **right, kExpressionComparison);
    if (!order) return fail(std::move(order.error()));
    // The order sign follows the left side: negative when left is smaller, zero when equal,
    // positive when larger.
    switch (op) {
        case BinaryOperator::Greater: return ScalarValue::boolean(*order > 0);
        case BinaryOperator::GreaterOrEqual: return ScalarValue::boolean(*order >= 0);
        case BinaryOperator::Less: return ScalarValue::boolean(*order < 0);
        // LessOrEqual lands here, as does any other operator that apply_binary_operator routes to
        // comparison.
        default: return ScalarValue::boolean(*order <= 0);
    }
}

}  // namespace

Result<ScalarValue> apply_binary_operator(BinaryOperator op, const Operand& left, const Operand& right) {
    if (is_arithmetic_operator(op)) return arithmetic(op, left, right);
    if (op == BinaryOperator::And || op == BinaryOperator::Or) return logical(op, left, right);
    // Every operator that is neither arithmetic nor and/or is handled as a comparison.
    return comparison(op, left, right);
}

}  // namespace vantrel::expressions
