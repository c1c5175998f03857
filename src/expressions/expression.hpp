#pragma once
// The executable expression tree that lowering builds and evaluation walks. Each name keeps its
// normalised form beside the spelling as written, so the row loop never normalises per row.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/normalized_name.hpp"
#include "expressions/scalar_value.hpp"
#include "row_view/name_hints.hpp"

namespace vantrel {

// A name as written plus what resolution and messages need of it, computed once.
struct NameRef {
    std::string written;     // exactly as in the program
    std::string trimmed;     // surrounding White_Space removed: the column label in messages
    std::string normalized;  // trimmed, then upper-cased: the key of logical-row resolution
    // A format name (best12., or a format literal such as comma10.2) that names no column stands for
    // its own text.
    bool text_when_unresolved = false;
    // Where resolution found this name last time; only a guess, checked on every use.
    mutable row_view::NameLookupHints hints;

    static NameRef from_written(std::string name) {
        NameRef ref;
        ref.trimmed = std::string(common::trim_white_space(name));
        ref.normalized = common::to_upper(ref.trimmed);
        ref.text_when_unresolved = !name.empty() && name.back() == '.';
        ref.written = std::move(name);
        return ref;
    }

    static NameRef from_format_literal(std::string lexeme) {
        NameRef ref = from_written(std::move(lexeme));
        ref.text_when_unresolved = true;
        return ref;
    }
};

enum class BinaryOperator : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Modulo,
    And,
    Or,
    Equal,
    NotEqual,
    Greater,
    GreaterOrEqual,
    Less,
    LessOrEqual,
};

struct Expression;
using ExpressionPtr = std::unique_ptr<Expression>;

struct LiteralNode {
    ScalarValue value;
};

struct NameNode {
    NameRef name;
};

struct ArrayElementNode {
    NameRef array_name;
    ExpressionPtr index;
};

struct NotNode {
    ExpressionPtr operand;
};

struct NegateNode {
    ExpressionPtr operand;
};

// A typed expression that carries a message instead of a computable form; evaluating it fails.
struct DeferredNode {
    std::string message;
};

struct BinaryNode {
    BinaryOperator op;
    ExpressionPtr left;
    ExpressionPtr right;
    // How often in a row the all-numbers shortcut of evaluation found a side that is not a plain
    // number; past a few misses the node is evaluated the general way only.
    mutable std::uint8_t number_shortcut_misses = 0;
};

struct CallNode {
    std::string name;        // as written, for messages
    std::string upper_name;  // builtin names ignore case: the dispatch key
    std::vector<Expression> arguments;
};

// Alternatives in the order of the lowered form: literal, name, array element, not, negate,
// deferred, binary, call.
struct Expression {
    std::variant<LiteralNode, NameNode, ArrayElementNode, NotNode, NegateNode, DeferredNode, BinaryNode, CallNode> node;
};

inline ExpressionPtr make_expression(Expression expression) {
    return std::make_unique<Expression>(std::move(expression));
}

// "+", "-", "*", "/", "**", "mod", "and", "or", "==", "!=", ">", ">=", "<", "<=".
std::string_view binary_operator_text(BinaryOperator op) noexcept;

}  // namespace vantrel
