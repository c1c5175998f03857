#pragma once
// Expressions compiled against slot numbers. Evaluation gives the same value as the interpreter's
// evaluation of the same tree for every row it completes; whenever the interpreter would fail (or
// read something the compiled loop does not cover), it gives null and the loop gives up, so that the
// interpreter runs the program and reports the failure in its own words.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "compiled_loop/slot_frame.hpp"
#include "expressions/binary_operators.hpp"
#include "expressions/expression.hpp"
#include "expressions/functions/dispatch.hpp"
#include "expressions/functions/regex_cache.hpp"

namespace vantrel::compiled {

struct CompiledExpression {
    enum class Kind : unsigned char { Constant, Name, Not, Negate, Binary, Call };

    Kind kind = Kind::Constant;
    BinaryOperator op = BinaryOperator::Add;
    // A name read as a value (not as a borrowed operand) whose name is a format name: a missing value
    // reads as the name's text (kept in `constant`).
    bool text_when_missing = false;
    std::size_t slot = 0;
    ScalarValue constant;
    std::optional<double> constant_number;  // Constant: its value as a plain number, if it is one
    std::vector<CompiledExpression> children;
    const functions::BuiltinEntry* builtin = nullptr;
    std::string call_name;  // as written

    // Where interior nodes leave their value; evaluation is single-threaded per run.
    mutable ScalarValue result;
    mutable std::vector<ScalarValue> arguments;
};

// Compiles an expression; names get slots in `names`. An error text says what the compiled loop
// does not cover.
Result<CompiledExpression> compile_expression(const Expression& expression, SlotNames& names);

// The expression's value in the current row, or null to give up. The pointer is valid until the next
// evaluation of the same expression or the next store.
const ScalarValue* evaluate(const CompiledExpression& expression, const SlotFrame& frame,
                            functions::RegexCache& regex_cache);

namespace detail {

// An arithmetic tree whose leaves are all plain numbers, or such a leaf, into `out`; false otherwise.
bool plain_number_of(const CompiledExpression& node, const SlotFrame& frame, double& out);

// Leaves are read in place rather than through another call. Numbers travel in out parameters: an
// optional would go through memory at every level of a tree.
[[gnu::always_inline]] inline bool operand_number(const CompiledExpression& node, const SlotFrame& frame,
                                                  double& out) {
    if (node.kind == CompiledExpression::Kind::Constant) {
        if (!node.constant_number) return false;
        out = *node.constant_number;
        return true;
    }
    if (node.kind == CompiledExpression::Kind::Name) return frame.plain_number(node.slot, out);
    return plain_number_of(node, frame, out);
}

// A comparison of two plain numbers; nothing for anything else (an ordering that meets not-a-number
// included, which the general operator refuses).
[[gnu::always_inline]] inline std::optional<bool> plain_comparison(const CompiledExpression& node,
                                                                   const SlotFrame& frame) {
    if (node.kind != CompiledExpression::Kind::Binary || expressions::is_arithmetic_operator(node.op) ||
        node.op == BinaryOperator::And || node.op == BinaryOperator::Or) {
        return std::nullopt;
    }
    double left = 0.0;
    double right = 0.0;
    if (!operand_number(node.children[0], frame, left) || !operand_number(node.children[1], frame, right)) {
        return std::nullopt;
    }
    return expressions::compare_numbers(node.op, left, right);
}

// Any other condition.
std::optional<bool> condition_otherwise(const CompiledExpression& expression, const SlotFrame& frame,
                                        functions::RegexCache& regex_cache);

}  // namespace detail

// An arithmetic tree whose leaves all hold plain numbers, computed on doubles into `out` (what
// evaluate gives for it, as a number); false for any other expression or value.
[[gnu::always_inline]] inline bool evaluate_plain_number(const CompiledExpression& expression, const SlotFrame& frame,
                                                         double& out) {
    if (expression.kind != CompiledExpression::Kind::Binary || !expressions::is_arithmetic_operator(expression.op)) {
        return false;
    }
    return detail::plain_number_of(expression, frame, out);
}

// The truth of a condition (missing is false); nothing to give up. A comparison of two plain numbers
// and a flag, the common conditions, are decided inline.
[[gnu::always_inline]] inline std::optional<bool> evaluate_condition(const CompiledExpression& expression,
                                                                     const SlotFrame& frame,
                                                                     functions::RegexCache& regex_cache) {
    if (const std::optional<bool> truth = detail::plain_comparison(expression, frame)) return truth;
    if (expression.kind == CompiledExpression::Kind::Name) {
        // A flag such as FIRST.x or IN=: its truth is the value itself.
        const ScalarValue* value = frame.read(expression.slot);
        if (value != nullptr && value->is(ScalarKind::Bool)) return value->as_bool();
    }
    return detail::condition_otherwise(expression, frame, regex_cache);
}

}  // namespace vantrel::compiled
