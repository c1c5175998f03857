/*
 * Renders expression trees in the parenthesized text form described below, so a test can compare a
 * whole tree with one string. sexpr visits the node variant and recurses into child expressions,
 * and literals go through scalar_sexpr, which puts the value's kind name before its value.
 */
#pragma once
// A compact text form of executable expressions, so tests can compare whole trees at a glance:
// (lit Integer 5), (name x), (neg ...), (call __DSL_CONCAT__ a b), ...

#include <string>

#include "expressions/expression.hpp"

namespace vantrel::testing {

inline std::string scalar_sexpr(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Integer: return "Integer " + std::to_string(value.as_integer());
        case ScalarKind::Unsigned: return "Unsigned " + std::to_string(value.as_unsigned());
        case ScalarKind::Number: {
            char buffer[64];
            // %.17g gives enough significant digits to tell any two doubles apart, so distinct
            // number literals never print alike.
            std::snprintf(buffer, sizeof buffer, "Number %.17g", value.as_number());
            return buffer;
        }
        case ScalarKind::Text: return "Text '" + value.as_text() + "'";
        case ScalarKind::Bool: return value.as_bool() ? "Bool true" : "Bool false";
        case ScalarKind::Null: return "Null";
        // Kinds not listed all print as other, so such literals cannot be told apart in the text.
        default: return "other";
    }
}

inline std::string sexpr(const Expression& expression) {
    return std::visit(
        [](const auto& node) -> std::string {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, LiteralNode>) {
                return "(lit " + scalar_sexpr(node.value) + ")";
            } else if constexpr (std::is_same_v<T, NameNode>) {
                return "(name " + node.name.written + ")";
            } else if constexpr (std::is_same_v<T, ArrayElementNode>) {
                return "(elem " + node.array_name.written + " " + sexpr(*node.index) + ")";
            } else if constexpr (std::is_same_v<T, NotNode>) {
                return "(not " + sexpr(*node.operand) + ")";
            } else if constexpr (std::is_same_v<T, NegateNode>) {
                return "(neg " + sexpr(*node.operand) + ")";
            } else if constexpr (std::is_same_v<T, DeferredNode>) {
                return "(deferred " + node.message + ")";
            } else if constexpr (std::is_same_v<T, BinaryNode>) {
                return "(" + std::string(binary_operator_text(node.op)) + " " + sexpr(*node.left) + " " +
                       sexpr(*node.right) + ")";
            } else {
                std::string out = "(call " + node.upper_name;
                for (const Expression& argument : node.arguments) out += " " + sexpr(argument);
                return out + ")";
            }
        },
        expression.node);
}

}  // namespace vantrel::testing
