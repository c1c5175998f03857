/*
 * Compiles lowered WHERE= syntax into CompiledWhere trees and evaluates them against one row's
 * logical view. compile_where walks the AST once, turning operators into WhereComparison values,
 * literals into ScalarValue and column names into a written/normalized pair. evaluate_where then
 * recurses over the compiled variant, looking each column up in the view for every row and
 * returning the first lookup, conversion or comparison error unchanged.
 * evaluate_structured_where_expression chains the two steps for a single use.
 * optional_logical_values_equal applies the same scalar equality to pairs of possibly absent
 * values.
 */
#include "expressions/where_eval.hpp"

#include <compare>

#include "common/normalized_name.hpp"
#include "expressions/comparison.hpp"
#include "expressions/evaluation.hpp"

namespace vantrel::expressions {
namespace {

using lowering::TypedWhereComparisonOperator;

// The key is normalized here once, so column_value can pass it to resolve_normalized on every row
// instead of normalizing the name again.
WhereColumnRef column_ref(const std::string& name) { return {name, common::normalize_name(name)}; }

// Assign and Equal both collapse to Equal, so either form of `=` tests equality.
WhereComparison comparison_of(TypedWhereComparisonOperator op) {
    switch (op) {
        case TypedWhereComparisonOperator::Assign:
        case TypedWhereComparisonOperator::Equal: return WhereComparison::Equal;
        case TypedWhereComparisonOperator::NotEqual: return WhereComparison::NotEqual;
        case TypedWhereComparisonOperator::Greater: return WhereComparison::Greater;
        case TypedWhereComparisonOperator::GreaterEqual: return WhereComparison::GreaterOrEqual;
        case TypedWhereComparisonOperator::Less: return WhereComparison::Less;
        case TypedWhereComparisonOperator::LessEqual: return WhereComparison::LessOrEqual;
    }
    // Reached only for an operator value outside the listed enumerators, which then falls back to
    // Equal.
    return WhereComparison::Equal;
}

// Maps each alternative of the literal variant to the ScalarValue of the matching kind; any
// alternative not matched by the earlier branches is handed to ScalarValue::text.
ScalarValue literal_value(const lowering::WhereLiteral& literal) {
    return std::visit(
        [](const auto& value) -> ScalarValue {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::int64_t>) return ScalarValue::integer(value);
            else if constexpr (std::is_same_v<T, std::uint64_t>) return ScalarValue::unsigned_integer(value);
            else if constexpr (std::is_same_v<T, double>) return ScalarValue::number(value);
            else if constexpr (std::is_same_v<T, bool>) return ScalarValue::boolean(value);
            else return ScalarValue::text(value);
        },
        literal);
}

// The column's scalar in the current row, borrowed from where it lies.
Result<const ScalarValue*> column_value(const WhereColumnRef& column, const row_view::LogicalRowView& view) {
    // A blank name has an empty key and is resolved by its written form, so the view itself
    // reports the problem.
    auto resolved = column.normalized.empty() ? view.resolve(column.name)
                                              : view.resolve_normalized(column.name, column.normalized);
    // The outer result fails on a lookup error; the inner optional is empty when the column is not
    // visible in this view.
    if (!resolved) return fail(resolved.error().message());
    if (!resolved->has_value()) {
        return fail("column '" + column.name + "' is not visible during dataset WHERE=");
    }
    // A value that carries a source cell reference is rejected rather than read, and the cell's
    // own access_error text is appended to the message.
    if (const cells::SourceCellRef* cell = (*resolved)->cell_reference()) {
        return fail("complex access is unsupported for column '" + column.name +
                    "' during dataset WHERE=: " + cell->access_error(kDatasetWhereContext));
    }
    return (*resolved)->as_scalar();
}

// Equal and NotEqual go through the equality helper; the four ordering operators turn a
// weak_ordering into a bool.
Result<bool> compare(const CompiledWhereComparison& node, const row_view::LogicalRowView& view) {
    auto value = column_value(node.column, view);
    if (!value) return fail(std::move(value.error()));
    if (node.op == WhereComparison::Equal || node.op == WhereComparison::NotEqual) {
        auto equal = scalar_eq_for_operation(**value, node.literal, kDatasetWhereContext);
        if (!equal) return equal;
        // NotEqual is the negation of equality, so a value and a literal found equal give false.
        return node.op == WhereComparison::Equal ? *equal : !*equal;
    }
    auto order = scalar_compare_for_operation(**value, node.literal, kDatasetWhereContext);
    if (!order) return fail(std::move(order.error()));
    // For a value of 5 against a literal of 3, the order is greater, so Greater and GreaterOrEqual
    // pass and Less and LessOrEqual fail; the "or equal" forms pass by rejecting only the opposite
    // order.
    switch (node.op) {
        case WhereComparison::Greater: return *order == std::weak_ordering::greater;
        case WhereComparison::GreaterOrEqual: return *order != std::weak_ordering::less;
        case WhereComparison::Less: return *order == std::weak_ordering::less;
        case WhereComparison::LessOrEqual: return *order != std::weak_ordering::greater;
        // Equal and NotEqual have already returned above, so they never reach this branch.
        default: return false;
    }
}

}  // namespace

// Logical operands and the NOT operand are compiled depth-first, so the compiled tree mirrors the
// AST node for node.
CompiledWhere compile_where(const lowering::AstWhereExpression& expression) {
    return std::visit(
        [](const auto& node) -> CompiledWhere {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, lowering::AstWhereComparison>) {
                return {CompiledWhereComparison{column_ref(node.column), comparison_of(node.op), literal_value(node.value)}};
            } else if constexpr (std::is_same_v<T, lowering::AstWhereNull>) {
                // The null test keeps its own negation flag instead of being wrapped in
                // CompiledWhereNot.
                return {CompiledWhereMissing{column_ref(node.column), node.negated}};
            } else if constexpr (std::is_same_v<T, lowering::AstWhereLogical>) {
                CompiledWhereLogical logical;
                // Any logical operator other than And is treated as Or.
                logical.is_and = node.op == lowering::TypedWhereLogicalOperator::And;
                logical.operands.reserve(node.operands.size());
                for (const auto& operand : node.operands) logical.operands.push_back(compile_where(operand));
                return {std::move(logical)};
            } else {
                // The remaining alternative is NOT; its child is boxed because the variant cannot
                // hold a CompiledWhere by value.
                return {CompiledWhereNot{std::make_unique<CompiledWhere>(compile_where(*node.operand))}};
            }
        },
        expression.node);
}

// An error from any subtree is returned as is and stops the walk.
Result<bool> evaluate_where(const CompiledWhere& condition, const row_view::LogicalRowView& view) {
    return std::visit(
        [&view](const auto& node) -> Result<bool> {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, CompiledWhereComparison>) {
                return compare(node, view);
            } else if constexpr (std::is_same_v<T, CompiledWhereMissing>) {
                auto value = column_value(node.column, view);
                if (!value) return fail(std::move(value.error()));
                // This is is_null() XOR negated: a null value with negated false passes, and with
                // negated true it fails.
                return (*value)->is_null() != node.negated;
            } else if constexpr (std::is_same_v<T, CompiledWhereLogical>) {
                // Short-circuit: operands after the deciding one are never evaluated.
                for (const CompiledWhere& operand : node.operands) {
                    auto result = evaluate_where(operand, view);
                    if (!result) return result;
                    // For AND, the first false operand returns false; for OR, the first true
                    // operand returns true. For example, OR over [false, true, failing] returns
                    // true and never evaluates the third operand.
                    if (*result != node.is_and) return !node.is_and;
                }
                // No operand decided the result: AND of all-true operands is true and OR of
                // all-false operands is false, so an empty list gives true for AND and false for
                // OR.
                return node.is_and;
            } else {
                auto result = evaluate_where(*node.operand, view);
                if (!result) return result;
                return !*result;
            }
        },
        condition.node);
}

Result<bool> evaluate_structured_where_expression(const lowering::AstWhereExpression& expression,
                                                  const row_view::LogicalRowView& view) {
    // A fresh tree is compiled on each call, so calling this once per row repeats the compilation
    // for every row.
    return evaluate_where(compile_where(expression), view);
}

Result<bool> optional_logical_values_equal(const std::optional<row_view::ResolvedValue>& left,
                                           const std::optional<row_view::ResolvedValue>& right,
                                           std::string_view left_name, std::string_view right_name,
                                           std::string_view context) {
    // The left side is converted first; a conversion failure on either side fails the call even
    // when the other side is absent.
    auto left_value = logical_value_to_scalar(left, left_name, context);
    if (!left_value) return fail(std::move(left_value.error()));
    auto right_value = logical_value_to_scalar(right, right_name, context);
    if (!right_value) return fail(std::move(right_value.error()));
    // Absent means the converted optional is empty: two absent values are equal, and one absent
    // value against a present one, such as (absent, 5), gives false.
    if (!left_value->has_value() || !right_value->has_value()) {
        return left_value->has_value() == right_value->has_value();
    }
    return scalar_eq_for_operation(**left_value, **right_value, context);
}

}  // namespace vantrel::expressions
