/*
 * Maps each binary operator to the text used for it in messages, for example Modulo to "mod" and
 * Equal to "==".
 */
#include "expressions/expression.hpp"

namespace vantrel {

std::string_view binary_operator_text(BinaryOperator op) noexcept {
    switch (op) {
        case BinaryOperator::Add: return "+";
        case BinaryOperator::Subtract: return "-";
        case BinaryOperator::Multiply: return "*";
        case BinaryOperator::Divide: return "/";
        case BinaryOperator::Power: return "**";
        case BinaryOperator::Modulo: return "mod";
        case BinaryOperator::And: return "and";
        case BinaryOperator::Or: return "or";
        case BinaryOperator::Equal: return "==";
        case BinaryOperator::NotEqual: return "!=";
        case BinaryOperator::Greater: return ">";
        case BinaryOperator::GreaterOrEqual: return ">=";
        case BinaryOperator::Less: return "<";
        case BinaryOperator::LessOrEqual: return "<=";
    }
    // Reached only if `op` holds a value that is none of the listed enumerators; such a value is
    // then shown as "+".
    return "+";
}

}  // namespace vantrel
