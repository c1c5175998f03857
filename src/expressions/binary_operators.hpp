#pragma once
// The fourteen binary operators applied to two prepared operands: arithmetic with its missing-value
// rule (a missing side gives missing), text concatenation by `+`, `and`/`or` that leave the right
// operand unconverted when the left decides, and the comparisons of the `=` and ordering rules.

#include <optional>

#include "common/result.hpp"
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
bool is_arithmetic_operator(BinaryOperator op) noexcept;
double apply_number_arithmetic(BinaryOperator op, double left, double right) noexcept;
std::optional<bool> compare_numbers(BinaryOperator op, double left, double right) noexcept;

}  // namespace vantrel::expressions
