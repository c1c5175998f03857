/*
 * Evaluates a parsed expression tree against the current row in the runtime state, giving one
 * scalar value or a failure message. Evaluator dispatches on the node variant. Names and literals
 * are borrowed as Operand views, while other subtrees are evaluated recursively and passed on as
 * owned operands. Binary nodes first try a double-only shortcut whose miss counter lives on the
 * node itself. Array elements and dim/vname resolve through the state's arrays, and other calls go
 * to call_builtin_function once their arguments are evaluated left to right. The free functions
 * below read single names from the row and turn resolved row values into scalars.
 */
#include "expressions/evaluation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/normalized_name.hpp"
#include "expressions/argument_values.hpp"
#include "expressions/array_access.hpp"
#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "expressions/function_calls.hpp"
#include "expressions/operand.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::expressions {

namespace {

bool is_name_or_literal(const Expression& expression) noexcept {
    return std::holds_alternative<NameNode>(expression.node) || std::holds_alternative<LiteralNode>(expression.node);
}

// What apply() messages call an argument.
std::string describe_argument(const Expression& argument) {
    // Names and elements are described by their name, calls by their name plus "() result".
    if (const auto* name = std::get_if<NameNode>(&argument.node)) return name->name.trimmed;
    if (const auto* element = std::get_if<ArrayElementNode>(&argument.node)) return element->array_name.trimmed;
    if (const auto* call = std::get_if<CallNode>(&argument.node)) return call->name + "() result";
    return "expression";
}

class Evaluator {
public:
    explicit Evaluator(runtime::EvalRuntimeState& state) noexcept : state_(state) {}

    Result<ScalarValue> eval(const Expression& expression) {
        // Each alternative of the node variant needs an eval_node overload, or this visit does not
        // compile.
        return std::visit([this](const auto& node) { return eval_node(node); }, expression.node);
    }

private:
    Result<ScalarValue> eval_node(const LiteralNode& node) { return node.value; }

    Result<ScalarValue> eval_node(const NameNode& node) {
        auto value = get_stateful_scalar_value(node.name, state_);
        // A resolution failure returns before the null test, so only a missing value can be
        // replaced by the written name.
        if (!value) return value;
        // A format name that names nothing reaches a function as its text.
        if (value->is_null() && node.name.text_when_unresolved) return ScalarValue::text(node.name.written);
        return value;
    }

    Result<ScalarValue> eval_node(const ArrayElementNode& node) { return read_element(node.array_name.written, *node.index); }

    Result<ScalarValue> eval_node(const NotNode& node) {
        // A name or literal is tested in place without copying its value; any other operand is
        // evaluated first.
        Result<bool> truth = is_name_or_literal(*node.operand) ? borrowed_truth(*node.operand) : owned_truth(*node.operand);
        if (!truth) return fail(std::move(truth.error()));
        return ScalarValue::boolean(!*truth);
    }

    Result<ScalarValue> eval_node(const NegateNode& node) {
        // Both paths leave Null as Null. A failed coercion's message names kNumericExpression on
        // the borrowed path and kNumericCoercion on the evaluated one.
        if (is_name_or_literal(*node.operand)) {
            auto operand = borrow(*node.operand);
            if (!operand) return fail(std::move(operand.error()));
            auto value = operand->scalar(kNumericExpression);
            if (!value) return fail(std::move(value.error()));
            return negate(**value, kNumericExpression);
        }
        auto value = eval(*node.operand);
        if (!value) return value;
        return negate(*value, kNumericCoercion);
    }

    Result<ScalarValue> eval_node(const DeferredNode& node) { return fail(node.message); }

    Result<ScalarValue> eval_node(const BinaryNode& node) {
        // The counter is state on the node, shared by every evaluation of the tree. A success
        // resets it and each miss adds one. After 8 consecutive misses the shortcut is never tried
        // again for that node, so a node whose leaves are usually non-numeric stops paying for the
        // attempt.
        if (node.number_shortcut_misses < kNumberShortcutGiveUp) {
            if (auto value = number_shortcut(node)) {
                node.number_shortcut_misses = 0;
                return std::move(*value);
            }
            ++node.number_shortcut_misses;
        }
        if (is_name_or_literal(*node.left) && is_name_or_literal(*node.right)) {
            auto left = borrow(*node.left);
            if (!left) return fail(std::move(left.error()));
            auto right = borrow(*node.right);
            if (!right) return fail(std::move(right.error()));
            return apply_binary_operator(node.op, *left, *right);
        }
        // Left is evaluated before right, and a left failure returns before the right subtree
        // runs. Both results are moved into owned operands.
        auto left = eval(*node.left);
        if (!left) return left;
        auto right = eval(*node.right);
        if (!right) return right;
        return apply_binary_operator(node.op, Operand::owned(std::move(*left)), Operand::owned(std::move(*right)));
    }

    Result<ScalarValue> eval_node(const CallNode& node) {
        // dim and vname match case-insensitively and take precedence over an array of the same
        // name. A one-argument call whose name is a defined array is an element read, not a
        // function call.
        if (common::equals_ignore_ascii_case(node.name, "dim")) return eval_dim(node);
        if (common::equals_ignore_ascii_case(node.name, "vname")) return eval_vname(node);
        if (node.arguments.size() == 1 && state_.arrays.contains(node.name)) {
            return read_element(node.name, node.arguments.front());
        }

        const bool is_apply = common::equals_ignore_ascii_case(node.name, "apply");
        ArgumentValues values(node.arguments.size());
        for (std::size_t i = 0; i < node.arguments.size(); ++i) {
            auto value = eval(node.arguments[i]);
            if (!value) {
                // apply's messages number the arguments after the first, starting that count at 0.
                if (is_apply && i > 0) {
                    return fail("apply() argument " + std::to_string(i - 1) + " (" +
                                describe_argument(node.arguments[i]) + ") evaluation failed: " + value.error());
                }
                return value;
            }
            values[i] = std::move(*value);
        }
        // Descriptions are built only after every argument has evaluated, and only for apply.
        std::vector<std::string> descriptions;
        if (is_apply && node.arguments.size() > 1) {
            descriptions.reserve(node.arguments.size() - 1);
            for (std::size_t i = 1; i < node.arguments.size(); ++i) descriptions.push_back(describe_argument(node.arguments[i]));
        }
        return call_builtin_function(node, values.view(), descriptions, state_);
    }

    // Arithmetic and comparisons whose leaves are all plain numbers (names and literals holding a
    // Number, or an Integer that a double holds exactly) are computed on doubles, without operands
    // or intermediate results. Anything else (a missing value, a text, a call, an ordering that meets
    // not-a-number) gives nothing and the node is evaluated the general way; the shortcut only reads,
    // so trying it first changes no result and no message.
    static constexpr std::uint8_t kNumberShortcutGiveUp = 8;

    std::optional<ScalarValue> number_shortcut(const BinaryNode& node) {
        // And/Or are refused up front; compare_numbers would give nothing for them anyway.
        if (node.op == BinaryOperator::And || node.op == BinaryOperator::Or) return std::nullopt;
        const std::optional<double> left = plain_number(*node.left);
        if (!left) return std::nullopt;
        const std::optional<double> right = plain_number(*node.right);
        if (!right) return std::nullopt;
        // For example, a + 2 * b with a = Number 1 and b = Integer 3 arrives here as 1 and 6 and
        // gives Number 7.
        if (is_arithmetic_operator(node.op)) return ScalarValue::number(apply_number_arithmetic(node.op, *left, *right));
        // An ordering with a NaN side gives nothing here, so the general path produces its
        // failure.
        if (const std::optional<bool> truth = compare_numbers(node.op, *left, *right)) return ScalarValue::boolean(*truth);
        return std::nullopt;
    }

    std::optional<double> plain_number(const Expression& expression) {
        if (const auto* name = std::get_if<NameNode>(&expression.node)) {
            // With no row, or for a name the row cannot give as a ready scalar, the name is not a
            // plain number.
            if (!state_.logical_row) return std::nullopt;
            const ScalarValue* value = state_.logical_row->scalar_or_null(name->name);
            if (value == nullptr) return std::nullopt;
            return plain_number_value(*value);
        }
        if (const auto* literal = std::get_if<LiteralNode>(&expression.node)) return plain_number_value(literal->value);
        // Nested arithmetic recurses; a nested comparison is not a number and ends the shortcut.
        if (const auto* binary = std::get_if<BinaryNode>(&expression.node); binary && is_arithmetic_operator(binary->op)) {
            const std::optional<double> left = plain_number(*binary->left);
            if (!left) return std::nullopt;
            const std::optional<double> right = plain_number(*binary->right);
            if (!right) return std::nullopt;
            return apply_number_arithmetic(binary->op, *left, *right);
        }
        return std::nullopt;
    }

    // dim(a): the element count of an array named by a name, an element or a call form.
    Result<ScalarValue> eval_dim(const CallNode& node) {
        // The array is looked up by its written name, and the count comes back as a Number.
        if (node.arguments.size() != 1) return fail(std::string("dim() expects 1 argument"));
        const Expression& argument = node.arguments.front();
        const std::string* array_name = nullptr;
        if (const auto* name = std::get_if<NameNode>(&argument.node)) {
            array_name = &name->name.written;
        } else if (const auto* element = std::get_if<ArrayElementNode>(&argument.node)) {
            array_name = &element->array_name.written;
        } else if (const auto* call = std::get_if<CallNode>(&argument.node)) {
            array_name = &call->name;
        } else {
            return fail(std::string("dim() expects an array name"));
        }
        const std::vector<NameRef>* elements = state_.arrays.find(*array_name);
        if (elements == nullptr) return fail(array_not_defined(*array_name));
        return ScalarValue::number(static_cast<double>(elements->size()));
    }

    // vname(a(i)): the element variable's name; its value is not read.
    Result<ScalarValue> eval_vname(const CallNode& node) {
        if (node.arguments.size() != 1) return fail(std::string("vname() expects 1 argument"));
        const Expression& argument = node.arguments.front();
        const std::string* array_name = nullptr;
        const Expression* index = nullptr;
        // A one-argument call counts as an element form only when its name is a defined array; any
        // other call is rejected.
        if (const auto* element = std::get_if<ArrayElementNode>(&argument.node)) {
            array_name = &element->array_name.written;
            index = element->index.get();
        } else if (const auto* call = std::get_if<CallNode>(&argument.node);
                   call != nullptr && call->arguments.size() == 1 && state_.arrays.contains(call->name)) {
            array_name = &call->name;
            index = &call->arguments.front();
        } else {
            return fail(std::string("vname() expects an array element"));
        }
        auto variable = element_variable(*array_name, *index);
        if (!variable) return fail(std::move(variable.error()));
        return ScalarValue::text((*variable)->written);
    }

    Result<const NameRef*> element_variable(const std::string& array_name, const Expression& index_expression) {
        // The index may be any expression. It is coerced to a double before
        // resolve_array_variable_name chooses the variable, so a Text "2" passes the coercion and
        // a non-numeric text fails.
        auto index = eval(index_expression);
        if (!index) return fail(std::move(index.error()));
        auto number = coerce_scalar_to_number_for_operation(*index, kNumericCoercion);
        if (!number) return fail(std::move(number.error()));
        return resolve_array_variable_name(state_.arrays, array_name, *number);
    }

    // An element reads as its variable; a variable that resolves to nothing is missing.
    Result<ScalarValue> read_element(const std::string& array_name, const Expression& index_expression) {
        auto variable = element_variable(array_name, index_expression);
        if (!variable) return fail(std::move(variable.error()));
        return get_stateful_scalar_value(**variable, state_);
    }

    // A name as a view of its row value, or a literal by reference.
    Result<Operand> borrow(const Expression& expression) {
        // Precondition: the expression is a name or a literal, since std::get throws
        // bad_variant_access for any other node. A literal and a ready row scalar are wrapped with
        // Operand::literal, while other names carry their resolved row value in the operand.
        if (const auto* literal = std::get_if<LiteralNode>(&expression.node)) return Operand::literal(literal->value);
        const NameRef& name = std::get<NameNode>(expression.node).name;
        if (!state_.logical_row) return fail(std::string(kNativeResolutionNeedsRow));
        if (const ScalarValue* scalar = state_.logical_row->scalar_or_null(name)) return Operand::literal(*scalar);
        auto resolved = state_.logical_row->resolve(name);
        if (!resolved) return fail(resolved.error().message());
        return Operand::row_value(name, std::move(*resolved));
    }

    Result<bool> borrowed_truth(const Expression& expression) {
        auto operand = borrow(expression);
        if (!operand) return fail(std::move(operand.error()));
        auto value = operand->scalar(kBooleanExpression);
        if (!value) return fail(std::move(value.error()));
        return coerce_scalar_to_bool(**value);
    }

    Result<bool> owned_truth(const Expression& expression) {
        auto value = eval(expression);
        if (!value) return fail(std::move(value.error()));
        return coerce_scalar_to_bool(*value);
    }

    static Result<ScalarValue> negate(const ScalarValue& value, std::string_view context) {
        // Missing stays missing, and Bool true negates to -1 through the coercion.
        if (value.is_null()) return ScalarValue::null();
        auto number = coerce_scalar_to_number_for_operation(value, context);
        if (!number) return fail(std::move(number.error()));
        return ScalarValue::number(-*number);
    }

    runtime::EvalRuntimeState& state_;
};

}  // namespace

Result<ScalarValue> eval_expression_tree(const Expression& expression, runtime::EvalRuntimeState& state) {
    // A fresh Evaluator per call holds only a reference to the state, so nothing carries between
    // calls except the per-node shortcut counters.
    return Evaluator(state).eval(expression);
}

Result<bool> evaluate_typed_condition(const Expression& expression, runtime::EvalRuntimeState& state) {
    auto value = eval_expression_tree(expression, state);
    if (!value) return fail(std::move(value.error()));
    // Whatever value the tree gives is read by the truth rules, so a non-empty text passes a
    // condition.
    return coerce_scalar_to_bool(*value);
}

Result<ScalarValue> get_stateful_scalar_value(const NameRef& name, const runtime::EvalRuntimeState& state) {
    if (!state.logical_row) return fail(std::string(kNativeResolutionNeedsRow));
    // A ready scalar is copied out. Otherwise the row resolves the name, and a name that resolves
    // to no value gives Null rather than a failure.
    if (const ScalarValue* scalar = state.logical_row->scalar_or_null(name)) return *scalar;
    auto resolved = state.logical_row->resolve(name);
    if (!resolved) return fail(resolved.error().message());
    if (!resolved->has_value()) return ScalarValue::null();
    auto scalar = (*resolved)->as_scalar();
    if (!scalar) return fail(std::move(scalar.error()));
    return **scalar;
}

Result<std::optional<ScalarValue>> logical_value_to_scalar(const std::optional<row_view::ResolvedValue>& value,
                                                           std::string_view column_name, std::string_view context) {
    // No resolved value gives an empty optional, where get_stateful_scalar_value gives Null. A
    // source cell fails with a message naming the column and the context.
    if (!value) return std::optional<ScalarValue>{};
    if (const cells::SourceCellRef* cell = value->source_cell()) {
        return fail(complex_access_message(column_name, context, cell->access_error(context)));
    }
    auto scalar = value->as_scalar();
    if (!scalar) return fail(std::move(scalar.error()));
    return std::optional<ScalarValue>{**scalar};
}

}  // namespace vantrel::expressions
