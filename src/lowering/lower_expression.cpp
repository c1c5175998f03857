/*
 * Converts typed expression trees into runtime Expression trees by a recursive visit over each
 * node kind. Along the way, the names true, false, none and null become literals, and negated
 * integer literals are folded. Calls get an uppercase name, subscripts must have a name as their
 * base, and concatenations become left-nested calls to an internal concat function. The first
 * failing child ends lowering with its error. lower_typed_expression keeps the typed source beside
 * the result.
 */
#include "lowering/lower_expression.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "common/normalized_name.hpp"
#include "lowering/lower_literal.hpp"

namespace vantrel::lowering {

namespace {

using namespace typed_ast;

// A one-to-one mapping; Mod becomes Modulo and the "Equal" comparisons become the "OrEqual" forms.
BinaryOperator binary_operator(TypedBinaryOperator op) noexcept {
    switch (op) {
        case TypedBinaryOperator::Or: return BinaryOperator::Or;
        case TypedBinaryOperator::And: return BinaryOperator::And;
        case TypedBinaryOperator::Equal: return BinaryOperator::Equal;
        case TypedBinaryOperator::NotEqual: return BinaryOperator::NotEqual;
        case TypedBinaryOperator::Greater: return BinaryOperator::Greater;
        case TypedBinaryOperator::GreaterEqual: return BinaryOperator::GreaterOrEqual;
        case TypedBinaryOperator::Less: return BinaryOperator::Less;
        case TypedBinaryOperator::LessEqual: return BinaryOperator::LessOrEqual;
        case TypedBinaryOperator::Add: return BinaryOperator::Add;
        case TypedBinaryOperator::Subtract: return BinaryOperator::Subtract;
        case TypedBinaryOperator::Multiply: return BinaryOperator::Multiply;
        case TypedBinaryOperator::Divide: return BinaryOperator::Divide;
        case TypedBinaryOperator::Power: return BinaryOperator::Power;
        case TypedBinaryOperator::Mod: return BinaryOperator::Modulo;
    }
    // Reached only for an operator value outside the listed enumerators, which then falls back to
    // Add.
    return BinaryOperator::Add;
}

Expression literal(ScalarValue value) { return Expression{LiteralNode{std::move(value)}}; }

Result<Expression> lower_name(const TypedName& name) {
    // The check ignores case through ascii_lower, so TRUE, True and true all become the boolean
    // literal; any other name becomes a name reference built from its written form.
    const std::string lower = common::ascii_lower(name.name);
    if (lower == "true") return literal(ScalarValue::boolean(true));
    if (lower == "false") return literal(ScalarValue::boolean(false));
    if (lower == "none" || lower == "null") return literal(ScalarValue::null());
    return Expression{NameNode{NameRef::from_written(name.name)}};
}

// A negated integer literal folds into the literal when the result fits 64 signed bits.
Expression negate(Expression operand) {
    if (auto* lit = std::get_if<LiteralNode>(&operand.node)) {
        const ScalarValue& value = lit->value;
        // Negating INT64_MIN does not fit in 64 signed bits, so that value is left to a
        // NegateNode.
        if (value.is(ScalarKind::Integer) && value.as_integer() != std::numeric_limits<std::int64_t>::min()) {
            return literal(ScalarValue::integer(-value.as_integer()));
        }
        // 2^63 can only be held as unsigned, and its negation is exactly INT64_MIN, so
        // -9223372036854775808 lowers to that integer literal.
        if (value.is(ScalarKind::Unsigned) && value.as_unsigned() == std::uint64_t{1} << 63) {
            return literal(ScalarValue::integer(std::numeric_limits<std::int64_t>::min()));
        }
    }
    // Any other operand, including doubles and non-literals, keeps an explicit negation node.
    return Expression{NegateNode{make_expression(std::move(operand))}};
}

// lower_child and lower_node recurse into each other.
Result<Expression> lower_node(const TypedExpressionNode& node);

Result<Expression> lower_child(const Box<TypedExpression>& child) { return lower_node(child->node); }

Result<Expression> lower_node(const TypedExpressionNode& node) {
    return std::visit(
        [](const auto& typed) -> Result<Expression> {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, TypedLiteral>) {
                return lower_literal(typed.kind, typed.lexeme);
            } else if constexpr (std::is_same_v<T, TypedName>) {
                return lower_name(typed);
            } else if constexpr (std::is_same_v<T, TypedUnary>) {
                auto operand = lower_child(typed.operand);
                if (!operand) return operand;
                // Not wraps its operand; the only other unary operator is numeric negation.
                if (typed.op == TypedUnaryOperator::Not) {
                    return Expression{NotNode{make_expression(std::move(*operand))}};
                }
                return negate(std::move(*operand));
            } else if constexpr (std::is_same_v<T, TypedBinary>) {
                auto left = lower_child(typed.left);
                if (!left) return left;
                // The left side is lowered first, so its error is the one reported when both sides
                // fail.
                auto right = lower_child(typed.right);
                if (!right) return right;
                return Expression{BinaryNode{binary_operator(typed.op), make_expression(std::move(*left)),
                                             make_expression(std::move(*right))}};
            } else if constexpr (std::is_same_v<T, TypedCall>) {
                // The call keeps its name as written alongside an uppercase form of it.
                CallNode call{typed.name, common::to_upper(typed.name), {}};
                call.arguments.reserve(typed.arguments.size());
                for (const TypedExpression& argument : typed.arguments) {
                    auto lowered = lower_node(argument.node);
                    if (!lowered) return lowered;
                    call.arguments.push_back(std::move(*lowered));
                }
                return Expression{std::move(call)};
            } else if constexpr (std::is_same_v<T, TypedSubscript>) {
                auto base = lower_child(typed.base);
                if (!base) return base;
                // Only a plain name can be subscripted; a base such as `true`, which lower_name
                // turns into a literal, is rejected here.
                auto* name = std::get_if<NameNode>(&base->node);
                if (name == nullptr) return fail("typed subscript base must be a name");
                auto index = lower_child(typed.index);
                if (!index) return index;
                return Expression{ArrayElementNode{std::move(name->name), make_expression(std::move(*index))}};
            } else if constexpr (std::is_same_v<T, TypedConcat>) {
                // Fewer than two parts is rejected rather than lowered to the part alone.
                if (typed.parts.size() < 2) return fail("typed concat requires at least two parts");
                auto folded = lower_node(typed.parts.front().node);
                if (!folded) return folded;
                // The fold goes to the left, so parts a, b, c become concat(concat(a, b), c), with
                // exactly two arguments per call.
                for (std::size_t i = 1; i < typed.parts.size(); ++i) {
                    auto part = lower_node(typed.parts[i].node);
                    if (!part) return part;
                    CallNode call{"__dsl_concat__", "__DSL_CONCAT__", {}};
                    call.arguments.reserve(2);
                    call.arguments.push_back(std::move(*folded));
                    call.arguments.push_back(std::move(*part));
                    *folded = Expression{std::move(call)};
                }
                return folded;
            } else {
                // The static_assert makes a new node kind without its own branch a compile error.
                static_assert(std::is_same_v<T, TypedDeferredExpression>);
                return Expression{DeferredNode{typed.native_cause}};
            }
        },
        node);
}

}  // namespace

Result<Expression> lower_expression(const TypedExpression& typed) { return lower_node(typed.node); }

// lower_expression only reads typed, so moving typed into the result afterwards is valid.
Result<LoweredExpression> lower_typed_expression(TypedExpression&& typed) {
    auto expression = lower_expression(typed);
    if (!expression) return std::unexpected(std::move(expression.error()));
    return LoweredExpression{std::move(*expression), std::move(typed)};
}

}  // namespace vantrel::lowering
