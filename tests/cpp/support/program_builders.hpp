/*
 * Builders that assemble executable Expression trees and lowered statements directly in C++, so
 * tests can state a program without parsing source. Each expression helper wraps one node kind and
 * moves its children onto the heap through make_expression. Statement helpers route through make,
 * which fills kind, display text and payload. Every embedded expression goes through lowered,
 * which pairs it with a placeholder typed name. The stmt::list and variadic call helpers move
 * their arguments into vectors in the order written.
 */
#pragma once
// Small builders for executable expressions and lowered statements, so that a C++ test reads like
// the data step it stands for: stmt::assign("y", bin(Op::Add, name("x"), num(1))).

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "expressions/expression.hpp"
#include "lowering/lowered_program.hpp"

namespace vantrel::test {

using Op = BinaryOperator;

// A literal node holding the given scalar; num, integer, text and missing below only choose which
// ScalarValue constructor feeds it.
inline Expression lit(ScalarValue value) { return Expression{LiteralNode{std::move(value)}}; }
inline Expression num(double value) { return lit(ScalarValue::number(value)); }
inline Expression integer(std::int64_t value) { return lit(ScalarValue::integer(value)); }
inline Expression text(std::string value) { return lit(ScalarValue::text(std::move(value))); }
inline Expression missing() { return lit(ScalarValue::null()); }
// The written spelling goes through NameRef::from_written, the same path assignment and RETAIN
// targets use, so a test name and a statement target refer to the variable the same way.
inline Expression name(std::string written) { return Expression{NameNode{NameRef::from_written(std::move(written))}}; }
// The index expression is moved into its own heap node; the array itself is a plain name
// reference, not an expression.
inline Expression element(std::string array, Expression index) {
    return Expression{ArrayElementNode{NameRef::from_written(std::move(array)), make_expression(std::move(index))}};
}
inline Expression not_(Expression operand) { return Expression{NotNode{make_expression(std::move(operand))}}; }
inline Expression neg(Expression operand) { return Expression{NegateNode{make_expression(std::move(operand))}}; }
inline Expression deferred(std::string message) { return Expression{DeferredNode{std::move(message)}}; }
inline Expression bin(Op op, Expression left, Expression right) {
    return Expression{BinaryNode{op, make_expression(std::move(left)), make_expression(std::move(right))}};
}
// Keeps the name both as written and upper-cased, so a lookup can match either spelling; with no
// arguments the call node has an empty argument list.
inline Expression call(std::string function, std::vector<Expression> arguments = {}) {
    std::string upper = common::to_upper(function);
    return Expression{CallNode{std::move(function), std::move(upper), std::move(arguments)}};
}
// Variadic form that lets a test write call("f", a, b): the arguments are moved one by one into a
// vector in the order written, then handed to the vector overload.
template <class... Args>
Expression call(std::string function, Expression first, Args... rest) {
    std::vector<Expression> arguments;
    arguments.push_back(std::move(first));
    (arguments.push_back(std::move(rest)), ...);
    return call(std::move(function), std::move(arguments));
}

// A lowered expression whose typed form is a name with the given text (what messages show).
inline lowering::LoweredExpression lowered(Expression expression, std::string shown = "expr") {
    // Only the typed name's text is set, so anything that reports from the typed form shows
    // `shown` (default "expr") rather than the real expression.
    typed_ast::TypedExpression typed;
    typed.node = typed_ast::TypedName{std::move(shown)};
    return lowering::LoweredExpression{std::move(expression), std::move(typed)};
}

namespace stmt {

using lowering::LoweredStatement;

// Common tail of every statement builder: display text defaults to empty, and only assign passes a
// non-empty one ("assign").
inline LoweredStatement make(std::string kind, lowering::LoweredStatementPayload payload, std::string display = "") {
    LoweredStatement statement;
    statement.kind = std::move(kind);
    statement.display_text = std::move(display);
    statement.payload = std::move(payload);
    return statement;
}

// A plain-name assignment target with its second field left default-constructed.
inline lowering::LoweredAssignmentTarget target(std::string written) {
    return lowering::LoweredNameTarget{NameRef::from_written(std::move(written)), {}};
}

// `shown` reaches only the value's typed form; the target name does not pass through lowered.
inline LoweredStatement assign(std::string target_name, Expression value, std::string shown = "expr") {
    return make("ASSIGN", lowering::LoweredAssign{target(std::move(target_name)), lowered(std::move(value), shown)},
                "assign");
}

// Unlike assign, the array name is stored as given without NameRef::from_written, and both index
// and value get the default "expr" typed text and an empty display.
inline LoweredStatement assign_element(std::string array, Expression index, Expression value) {
    return make("ASSIGN",
                lowering::LoweredAssign{lowering::LoweredArrayElementTarget{std::move(array), {}, lowered(std::move(index)), {}},
                                        lowered(std::move(value))});
}

// A SUM statement: target plus increment expression, with the increment lowered like an assignment
// value.
inline LoweredStatement sum(std::string target_name, Expression increment) {
    return make("SUM", lowering::LoweredSum{target(std::move(target_name)), lowered(std::move(increment))});
}

// Puts a statement on the heap so it can act as the single inline action of an IF or ELSE.
inline lowering::LoweredInlineAction action(LoweredStatement statement) {
    return lowering::LoweredStatementAction{std::make_unique<LoweredStatement>(std::move(statement))};
}

// Payload for statements that are kept but not lowered; native_cause carries the reason text.
inline lowering::DeferredStatementDescriptor deferred_descriptor(std::string cause, std::string display = "") {
    lowering::DeferredStatementDescriptor descriptor;
    descriptor.native_cause = std::move(cause);
    descriptor.display_text = std::move(display);
    return descriptor;
}

// IF cond THEN action; / IF cond THEN DO; / IF cond; (subsetting)
inline LoweredStatement if_then(Expression condition, std::optional<lowering::LoweredInlineAction> then_action,
                                std::string kind = "IF") {
    // Neither flag is set here; the first is set only by subsetting_if and the second only by
    // if_then_do, and those two pass no inline action.
    return make(std::move(kind), lowering::LoweredIf{lowered(std::move(condition)), std::move(then_action), false, false});
}
inline LoweredStatement if_then_do(Expression condition, std::string kind = "IF") {
    return make(std::move(kind), lowering::LoweredIf{lowered(std::move(condition)), std::nullopt, false, true});
}
inline LoweredStatement subsetting_if(Expression condition) {
    return make("IF", lowering::LoweredIf{lowered(std::move(condition)), std::nullopt, true, false});
}
// ELSE with no argument has no inline action, which is the form that is followed by a DO block.
inline LoweredStatement else_(std::optional<lowering::LoweredInlineAction> action = std::nullopt) {
    return make("ELSE", lowering::LoweredElse{std::move(action)});
}

// DO without a loop variable, the block opener after IF ... THEN DO or ELSE.
inline LoweredStatement plain_do(std::string display = "do") { return make("DO", lowering::LoweredDo{}, std::move(display)); }
// An iterative DO over `variable` from start to end; no display text is set.
inline LoweredStatement do_loop(std::string variable, Expression start, Expression end) {
    return make("DO", lowering::LoweredDo{std::move(variable), lowered(std::move(start)), lowered(std::move(end))});
}
inline LoweredStatement end() { return make("END", lowering::LoweredEnd{}); }
inline LoweredStatement delete_() { return make("DELETE", lowering::LoweredDelete{}); }
inline LoweredStatement stop() { return make("STOP", lowering::LoweredStop{}); }
// Each target name gets empty remaining fields; an empty list produces OUTPUT with no targets.
inline LoweredStatement output(std::vector<std::string> targets = {}) {
    lowering::LoweredOutput payload;
    for (std::string& target_name : targets) payload.targets.push_back({std::move(target_name), {}, {}});
    return make("OUTPUT", std::move(payload));
}
inline LoweredStatement array(std::string array_name, std::vector<std::string> variables) {
    lowering::LoweredArray payload;
    payload.array_name = std::move(array_name);
    payload.variables = std::move(variables);
    return make("ARRAY", std::move(payload));
}
inline LoweredStatement retain(std::initializer_list<std::string> names) {
    lowering::LoweredNameList payload;
    // Each name is stored through NameRef::from_written with its other two fields empty.
    for (const std::string& written : names) payload.names.push_back({NameRef::from_written(written), {}, std::nullopt});
    return make("RETAIN", std::move(payload));
}
// A statement of any kind whose payload is the deferred descriptor rather than a lowered form.
inline LoweredStatement deferred_statement(std::string kind, std::string cause, std::string display = "") {
    return make(std::move(kind), deferred_descriptor(std::move(cause), std::move(display)));
}

// Moves each statement into the vector in argument order; a braced initializer list cannot be
// moved from, so it would have to copy every statement.
template <class... Statements>
std::vector<LoweredStatement> list(Statements... statements) {
    std::vector<LoweredStatement> out;
    (out.push_back(std::move(statements)), ...);
    return out;
}

}  // namespace stmt

}  // namespace vantrel::test
