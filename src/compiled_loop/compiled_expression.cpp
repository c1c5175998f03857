/*
 * Compiles an Expression tree into a CompiledExpression tree for the row loop. Names get frame
 * slots from SlotNames, and node kinds that need more than a slot frame (array elements, deferred
 * expressions, builtins outside the table) fail with a text naming the construct. evaluate walks
 * the compiled tree against a SlotFrame and returns a pointer to the node's constant, a frame
 * value, or the node's `result`. The pointer stays valid until the same node is evaluated again,
 * and nullptr means the evaluation failed. Binary nodes try the plain-number and plain-comparison
 * shortcuts in detail before the general operator path.
 */
#include "compiled_loop/compiled_expression.hpp"

#include <span>
#include <variant>

#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "expressions/operand.hpp"

namespace vantrel::compiled {

namespace {

using Kind = CompiledExpression::Kind;

bool is_name_or_literal(const Expression& expression) noexcept {
    return std::holds_alternative<NameNode>(expression.node) || std::holds_alternative<LiteralNode>(expression.node);
}

// `as_operand`: the interpreter borrows names and literals as operands of NOT, negation and of a
// binary operator whose both sides are leaves; a borrowed name never reads as its format text.
Result<CompiledExpression> compile(const Expression& expression, SlotNames& names, bool as_operand);

// The numeric value of the literal is worked out once here, not per row.
Result<CompiledExpression> compile_node(const LiteralNode& node, SlotNames&, bool) {
    CompiledExpression compiled;
    compiled.kind = Kind::Constant;
    compiled.constant = node.value;
    compiled.constant_number = plain_number_value(node.value);
    return compiled;
}

// When the name is not an operand and is marked text_when_unresolved, its written text is kept in
// `constant`. evaluate returns that text whenever the slot reads as null.
Result<CompiledExpression> compile_node(const NameNode& node, SlotNames& names, bool as_operand) {
    if (node.name.normalized.empty()) return fail(std::string("a blank name"));
    CompiledExpression compiled;
    compiled.kind = Kind::Name;
    compiled.slot = names.slot_of(node.name.normalized);
    if (!as_operand && node.name.text_when_unresolved) {
        compiled.text_when_missing = true;
        compiled.constant = ScalarValue::text(node.name.written);
    }
    return compiled;
}

Result<CompiledExpression> compile_node(const ArrayElementNode&, SlotNames&, bool) {
    return fail(std::string("an array element"));
}

// The operand counts as borrowed only when it is itself a name or a literal.
Result<CompiledExpression> compile_unary(Kind kind, const Expression& operand, SlotNames& names) {
    auto child = compile(operand, names, is_name_or_literal(operand));
    if (!child) return child;
    CompiledExpression compiled;
    compiled.kind = kind;
    compiled.children.push_back(std::move(*child));
    return compiled;
}

Result<CompiledExpression> compile_node(const NotNode& node, SlotNames& names, bool) {
    return compile_unary(Kind::Not, *node.operand, names);
}

Result<CompiledExpression> compile_node(const NegateNode& node, SlotNames& names, bool) {
    return compile_unary(Kind::Negate, *node.operand, names);
}

Result<CompiledExpression> compile_node(const DeferredNode&, SlotNames&, bool) {
    return fail(std::string("a deferred expression"));
}

// Both sides are compiled as operands only when both are leaves: in "a + f(x)", `a` can still read
// as its text.
Result<CompiledExpression> compile_node(const BinaryNode& node, SlotNames& names, bool) {
    const bool leaves = is_name_or_literal(*node.left) && is_name_or_literal(*node.right);
    auto left = compile(*node.left, names, leaves);
    if (!left) return left;
    auto right = compile(*node.right, names, leaves);
    if (!right) return right;
    CompiledExpression compiled;
    compiled.kind = Kind::Binary;
    compiled.op = node.op;
    compiled.children.push_back(std::move(*left));
    compiled.children.push_back(std::move(*right));
    return compiled;
}

Result<CompiledExpression> compile_node(const CallNode& node, SlotNames& names, bool) {
    // Builtins that read other rows, call Python or use the format catalogues need the interpreter's
    // state; dim and vname (not in the table) need arrays.
    const functions::BuiltinEntry* entry = functions::find_builtin(node.upper_name);
    // Fails for an unknown name, an entry without a function, or a wrong argument count. Arguments
    // are never operands.
    if (entry == nullptr || entry->function == nullptr || !entry->accepts(node.arguments.size())) {
        return fail("the function " + node.name);
    }
    CompiledExpression compiled;
    compiled.kind = Kind::Call;
    compiled.builtin = entry;
    compiled.call_name = node.name;
    for (const Expression& argument : node.arguments) {
        auto child = compile(argument, names, false);
        if (!child) return child;
        compiled.children.push_back(std::move(*child));
    }
    // Sized once here, so evaluate_call can reuse the storage on every row.
    compiled.arguments.resize(compiled.children.size());
    return compiled;
}

Result<CompiledExpression> compile(const Expression& expression, SlotNames& names, bool as_operand) {
    return std::visit([&](const auto& node) { return compile_node(node, names, as_operand); }, expression.node);
}

// Shortcuts first: arithmetic goes through plain_number_of and other operators through
// plain_comparison. If neither applies, the left and then the right child is evaluated, and the
// first failure stops the evaluation. An error from the operator becomes nullptr, and its message
// is dropped.
const ScalarValue* evaluate_binary(const CompiledExpression& node, const SlotFrame& frame,
                                   functions::RegexCache& regex_cache) {
    if (expressions::is_arithmetic_operator(node.op)) {
        if (double number = 0.0; detail::plain_number_of(node, frame, number)) {
            node.result.set_number(number);
            return &node.result;
        }
    } else if (const std::optional<bool> truth = detail::plain_comparison(node, frame)) {
        node.result.set_boolean(*truth);
        return &node.result;
    }
    const ScalarValue* left = evaluate(node.children[0], frame, regex_cache);
    if (left == nullptr) return nullptr;
    const ScalarValue* right = evaluate(node.children[1], frame, regex_cache);
    if (right == nullptr) return nullptr;
    auto value = expressions::apply_binary_operator(node.op, expressions::Operand::literal(*left),
                                                    expressions::Operand::literal(*right));
    if (!value) return nullptr;
    node.result = std::move(*value);
    return &node.result;
}

const ScalarValue* evaluate_call(const CompiledExpression& node, const SlotFrame& frame,
                                 functions::RegexCache& regex_cache) {
    // With no children this stays the empty span over `arguments`.
    std::span<const ScalarValue> arguments = node.arguments;
    if (node.children.size() == 1) {
        // A single argument is passed where it lies, without a copy.
        const ScalarValue* argument = evaluate(node.children[0], frame, regex_cache);
        if (argument == nullptr) return nullptr;
        arguments = std::span<const ScalarValue>(argument, 1);
    } else {
        // Several arguments are copied into the node's contiguous storage, because call_builtin
        // takes one span while each child's value lies in a different node.
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const ScalarValue* argument = evaluate(node.children[i], frame, regex_cache);
            if (argument == nullptr) return nullptr;
            node.arguments[i] = *argument;
        }
    }
    const functions::CallContext context{.name_as_written = node.call_name, .regex_cache = &regex_cache};
    auto value = functions::call_builtin(*node.builtin, arguments, context);
    if (!value) return nullptr;
    node.result = std::move(*value);
    return &node.result;
}

}  // namespace

Result<CompiledExpression> compile_expression(const Expression& expression, SlotNames& names) {
    return compile(expression, names, false);
}

const ScalarValue* evaluate(const CompiledExpression& node, const SlotFrame& frame, functions::RegexCache& regex_cache) {
    switch (node.kind) {
        case Kind::Constant: return &node.constant;
        case Kind::Name: {
            const ScalarValue* value = frame.read(node.slot);
            // Only a null read gives the written text; a failed read (nullptr) stays a failure.
            if (value != nullptr && node.text_when_missing && value->is_null()) return &node.constant;
            return value;
        }
        case Kind::Not: {
            const std::optional<bool> truth = evaluate_condition(node.children[0], frame, regex_cache);
            if (!truth) return nullptr;
            node.result.set_boolean(!*truth);
            return &node.result;
        }
        case Kind::Negate: {
            const ScalarValue* value = evaluate(node.children[0], frame, regex_cache);
            if (value == nullptr) return nullptr;
            // Null stays null. Any other value is coerced to a number, and a value that cannot be
            // coerced fails the whole evaluation.
            if (value->is_null()) {
                node.result.set_null();
                return &node.result;
            }
            auto number = coerce_scalar_to_number_for_operation(*value, expressions::kNumericCoercion);
            if (!number) return nullptr;
            node.result.set_number(-*number);
            return &node.result;
        }
        case Kind::Binary: return evaluate_binary(node, frame, regex_cache);
        case Kind::Call: return evaluate_call(node, frame, regex_cache);
    }
    // Reached only for a kind outside the enumerators.
    return nullptr;
}

namespace detail {

// An arithmetic tree whose leaves are all plain numbers (a Number, or an Integer a double holds
// exactly) computed on doubles, as the interpreter's number shortcut computes it: the general
// operators give the same number for such operands. False when a leaf is anything else.
bool plain_number_of(const CompiledExpression& node, const SlotFrame& frame, double& out) {
    // Constants and names are judged by operand_number. A Binary node takes the shortcut only when
    // both children pass operand_number; otherwise the caller falls back to the general path.
    if (node.kind == Kind::Constant || node.kind == Kind::Name) return operand_number(node, frame, out);
    if (node.kind != Kind::Binary || !expressions::is_arithmetic_operator(node.op)) return false;
    double left = 0.0;
    double right = 0.0;
    if (!operand_number(node.children[0], frame, left) || !operand_number(node.children[1], frame, right)) {
        return false;
    }
    out = expressions::apply_number_arithmetic(node.op, left, right);
    return true;
}

// Both a failed evaluation and a value that cannot be coerced to a boolean give nothing.
std::optional<bool> condition_otherwise(const CompiledExpression& expression, const SlotFrame& frame,
                                        functions::RegexCache& regex_cache) {
    const ScalarValue* value = evaluate(expression, frame, regex_cache);
    if (value == nullptr) return std::nullopt;
    auto truth = coerce_scalar_to_bool(*value);
    if (!truth) return std::nullopt;
    return *truth;
}

}  // namespace detail

}  // namespace vantrel::compiled
