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

// An arithmetic tree whose leaves all hold plain numbers, computed on doubles (what evaluate gives
// for it, as a number); nothing for any other expression or value.
std::optional<double> evaluate_plain_number(const CompiledExpression& expression, const SlotFrame& frame);

// The truth of a condition (missing is false); nothing to give up.
std::optional<bool> evaluate_condition(const CompiledExpression& expression, const SlotFrame& frame,
                                       functions::RegexCache& regex_cache);

}  // namespace vantrel::compiled
