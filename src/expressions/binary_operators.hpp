#pragma once
// The fourteen binary operators applied to two prepared operands: arithmetic with its missing-value
// rule (a missing side gives missing), text concatenation by `+`, `and`/`or` that leave the right
// operand unconverted when the left decides, and the comparisons of the `=` and ordering rules.

#include <cmath>
#include <optional>

#include "common/result.hpp"
#include "expressions/comparison.hpp"
#include "expressions/expression.hpp"
#include "expressions/operand.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::expressions {

inline constexpr std::string_view kNumericExpression = "numeric expression";
inline constexpr std::string_view kNumericCoercion = "numeric coercion";
inline constexpr std::string_view kBooleanExpression = "boolean expression";
inline constexpr std::string_view kExpressionComparison = "expression comparison";

Result<ScalarValue> apply_binary_operator(BinaryOperator op, const Operand& left, const Operand& right);

// What apply_binary_operator gives for two Number operands, without building operands or results:
// the number an arithmetic operator computes, or the truth of a comparison (nothing for an ordering
// that meets not-a-number, which fails there, and for `and`/`or`).
// Inline: the compiled row loop computes number trees with them on every row.
[[gnu::always_inline]] inline bool is_arithmetic_operator(BinaryOperator op) noexcept {
    switch (op) {
        case BinaryOperator::Add:
        case BinaryOperator::Subtract:
        case BinaryOperator::Multiply:
        case BinaryOperator::Divide:
        case BinaryOperator::Power:
        case BinaryOperator::Modulo: return true;
        default: return false;
    }
}

[[gnu::always_inline]] inline double apply_number_arithmetic(BinaryOperator op, double left, double right) noexcept {
    switch (op) {
        case BinaryOperator::Add: return left + right;
        case BinaryOperator::Subtract: return left - right;
        case BinaryOperator::Multiply: return left * right;
        case BinaryOperator::Divide: return left / right;
        case BinaryOperator::Power: return std::pow(left, right);
        default: return std::fmod(left, right);
    }
}

[[gnu::always_inline]] inline std::optional<bool> compare_numbers(BinaryOperator op, double left, double right) noexcept {
    switch (op) {
        case BinaryOperator::Equal: return numbers_equal(left, right);
        case BinaryOperator::NotEqual: return !numbers_equal(left, right);
        case BinaryOperator::And:
        case BinaryOperator::Or: return std::nullopt;
        default: break;
    }
    if (is_arithmetic_operator(op) || std::isnan(left) || std::isnan(right)) return std::nullopt;
    switch (op) {
        case BinaryOperator::Greater: return left > right;
        case BinaryOperator::GreaterOrEqual: return left >= right;
        case BinaryOperator::Less: return left < right;
        default: return left <= right;
    }
}

}  // namespace vantrel::expressions
