/*
 * Runs a flat list of lowered statements against one row's state by walking indices rather than a
 * tree. StatementWalker moves through a half-open range one step at a time. Each step reports the
 * index to run next and whether DELETE or STOP fired, and either flag ends every enclosing range
 * at once. Block bodies are located by searching for the matching END, so IF, ELSE IF, ELSE and DO
 * jump past their blocks by index. All statements read and write the shared EvalRuntimeState,
 * OUTPUT goes through the OutputRouter, and each public entry builds a short-lived walker and
 * calls one of its methods.
 */
#include "runtime/statement_executor.hpp"

#include <limits>
#include <type_traits>
#include <string>
#include <variant>

#include "expressions/array_access.hpp"
#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "expressions/evaluation.hpp"
#include "expressions/functions/arguments.hpp"
#include "runtime/condition_diagnostic.hpp"
#include "runtime/statement_structure.hpp"
#include "runtime/sum_statement.hpp"

namespace vantrel::runtime {

using lowering::DeferredStatementDescriptor;
using lowering::LoweredInlineAction;
using lowering::LoweredStatement;

namespace {

// Position of a payload type among the statement payload alternatives, for a switch over payloads.
template <class T, std::size_t I = 0>
consteval std::size_t payload_index() {
    // Recurses through the variant's alternatives at compile time and yields the first index whose
    // type is T. A T that is not an alternative fails to compile, which keeps the case labels in
    // step with the payload variant.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, lowering::LoweredStatementPayload>, T>) {
        return I;
    } else {
        return payload_index<T, I + 1>();
    }
}

Result<RangeOutcome> failed(std::string message) { return std::unexpected(std::move(message)); }

// Returns null unless the action wraps a statement; otherwise the wrapped pointer is returned as
// it is.
const LoweredStatement* nested_statement(const LoweredInlineAction& action) {
    const auto* nested = std::get_if<lowering::LoweredStatementAction>(&action);
    return nested != nullptr ? nested->statement.get() : nullptr;
}

class StatementWalker {
public:
    StatementWalker(Statements statements, EvalRuntimeState& state, OutputRouter& output) noexcept
        : statements_(statements), state_(state), output_(output) {}

    // Stops at the first error or flag and returns that outcome unchanged, so its next may lie
    // inside the range. Only a range run to completion reports next as end. Steps may jump forward
    // past whole blocks.
    Result<RangeOutcome> range(std::size_t start, std::size_t end) {
        std::size_t index = start;
        while (index < end) {
            auto outcome = step(index, end);
            if (!outcome) return outcome;
            if (outcome->flags.any()) return outcome;
            index = outcome->next;
        }
        return RangeOutcome{end, {}};
    }

    // With no opener, the body runs once. A DO opener without a loop variable or bounds also runs
    // it once, and a DO with all three runs it as a loop. A deferred opener or any partial DO is
    // an error.
    Result<RangeOutcome> do_action(const LoweredInlineAction* opener, std::size_t body_start, std::size_t body_end) {
        if (opener == nullptr) return range(body_start, body_end);
        if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(opener)) return failed(deferred->native_cause);
        const LoweredStatement* statement = nested_statement(*opener);
        if (statement != nullptr) {
            if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(&statement->payload)) {
                return failed(deferred->native_cause);
            }
            if (const auto* loop = std::get_if<lowering::LoweredDo>(&statement->payload)) {
                if (!loop->loop_var && !loop->start && !loop->end) return range(body_start, body_end);
                if (loop->loop_var && loop->start && loop->end) {
                    return do_range(*loop->loop_var, *loop->start, *loop->end, body_start, body_end);
                }
            }
        }
        return failed("invalid typed DO action");
    }

    Result<RangeOutcome> do_range(const std::string& loop_var, const lowering::LoweredExpression& start_expression,
                                  const lowering::LoweredExpression& end_expression, std::size_t body_start,
                                  std::size_t body_end) {
        // Both bounds are evaluated before the first pass, so a body that changes variables used
        // in them does not move the limits.
        auto first = bound(start_expression);
        if (!first) return failed(std::move(first.error()));
        auto last = bound(end_expression);
        if (!last) return failed(std::move(last.error()));
        // For example, DO i = 5 TO 3 runs no pass and leaves the variable unassigned.
        if (*last < *first) return RangeOutcome{body_end, {}};

        const NameRef& variable = state_.name_ref(loop_var);
        // The counter is the loop's own: the body may assign the variable without changing the next k.
        for (std::int64_t k = *first;; ++k) {
            if (auto stored = store_runtime_scalar(state_, variable, ScalarValue::number(static_cast<double>(k)));
                !stored) {
                return failed(std::move(stored.error()));
            }
            // On a flag, the body's own outcome is returned; the callers in this file keep only
            // its flags and set their own next.
            auto body = range(body_start, body_end);
            if (!body) return body;
            if (body->flags.any()) return body;
            // The test comes after the body rather than as k <= last, so k is never incremented
            // past last and a last equal to the int64 maximum does not overflow. DO i = 1 TO 3
            // runs with 1, 2 and 3 and leaves i at 3.
            if (k == *last) break;
        }
        return RangeOutcome{body_end, {}};
    }

    // Handles only the actions a THEN or ELSE may carry on one line. These are an assignment with
    // its errors returned unwrapped, a sum statement, OUTPUT, and DELETE or STOP, which only set
    // flags and let the caller stop. Any other nested statement, such as IF or DO, is an error
    // here.
    Status inline_action(const LoweredInlineAction& action, RowFlags& flags) {
        if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(&action)) return fail(deferred->native_cause);
        const LoweredStatement* statement = nested_statement(action);
        if (statement == nullptr) return fail(std::string("unsupported typed inline action kind: "));
        const auto& payload = statement->payload;
        if (const auto* assign = std::get_if<lowering::LoweredAssign>(&payload)) {
            return execute_typed_assignment(assign->target, assign->value, *statement, state_, false);
        }
        if (const auto* sum = std::get_if<lowering::LoweredSum>(&payload)) {
            return execute_typed_sum(sum->target, sum->increment.expression, state_);
        }
        if (const auto* output = std::get_if<lowering::LoweredOutput>(&payload)) {
            return output_.route_typed_output(output->targets, state_);
        }
        if (std::holds_alternative<lowering::LoweredDelete>(payload)) {
            flags.deleted = true;
            return {};
        }
        if (std::holds_alternative<lowering::LoweredStop>(payload)) {
            flags.stopped = true;
            return {};
        }
        if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(&payload)) return fail(deferred->native_cause);
        return fail("unsupported typed inline action kind: " + statement->kind);
    }

private:
    // Evaluates the expression, coerces the value to a number and truncates it toward zero, so 2.9
    // gives 2 and -2.9 gives -2.
    Result<std::int64_t> bound(const lowering::LoweredExpression& expression) {
        auto value = expressions::eval_expression_tree(expression.expression, state_);
        if (!value) return fail(std::move(value.error()));
        auto number = coerce_scalar_to_number_for_operation(*value, expressions::kNumericCoercion);
        if (!number) return fail(std::move(number.error()));
        return functions::truncate_to_int64(*number);
    }

    Result<bool> condition(const lowering::LoweredExpression& expression) {
        return expressions::evaluate_typed_condition(expression.expression, state_);
    }

    // One statement or one whole IF chain starting at `index`.
    Result<RangeOutcome> step(std::size_t index, std::size_t end) {
        const LoweredStatement& statement = statements_[index];
        const auto& payload = statement.payload;
        const std::size_t after = index + 1;
        // Each case returns the index after the statement, except blocks and chains, which compute
        // their own next.
        switch (payload.index()) {
            case payload_index<lowering::LoweredAssign>(): {
                const auto& assign = std::get<lowering::LoweredAssign>(payload);
                if (auto status = execute_typed_assignment(assign.target, assign.value, statement, state_, true); !status) {
                    return failed(std::move(status.error()));
                }
                return RangeOutcome{after, {}};
            }
            case payload_index<lowering::LoweredSum>(): {
                const auto& sum = std::get<lowering::LoweredSum>(payload);
                if (auto status = execute_typed_sum(sum.target, sum.increment.expression, state_); !status) {
                    return failed(std::move(status.error()));
                }
                return RangeOutcome{after, {}};
            }
            case payload_index<lowering::LoweredOutput>(): {
                if (auto status = output_.route_typed_output(std::get<lowering::LoweredOutput>(payload).targets, state_);
                    !status) {
                    return failed(std::move(status.error()));
                }
                return RangeOutcome{after, {}};
            }
            // The whole chain is consumed here, including its ELSE IF and ELSE statements and
            // their blocks.
            case payload_index<lowering::LoweredIf>(): return if_chain(index, end);
            // An ELSE outside a chain skips itself and the statement after it.
            case payload_index<lowering::LoweredElse>(): return RangeOutcome{index + 2, {}};
            case payload_index<lowering::LoweredDo>(): return do_statement(index, end);
            case payload_index<lowering::LoweredArray>(): {
                const auto& array = std::get<lowering::LoweredArray>(payload);
                state_.arrays.define(array.array_name, array.variables);
                return RangeOutcome{after, {}};
            }
            // DELETE and STOP only raise a flag; range then returns at once, so the statements
            // after them do not run.
            case payload_index<lowering::LoweredDelete>(): return RangeOutcome{after, {.deleted = true}};
            case payload_index<lowering::LoweredStop>(): return RangeOutcome{after, {.stopped = true}};
            // An END outside any block ends the statements normally.
            case payload_index<lowering::LoweredEnd>(): return RangeOutcome{end, {}};
            case payload_index<DeferredStatementDescriptor>(): return deferred_statement(index, end);
            default: return RangeOutcome{after, {}};  // DATA, SET, WHERE, KEEP, ...: the driver's
        }
    }

    // Always fails. For a deferred DO, a missing END is reported in place of the deferred cause. A
    // deferred assignment gets the same wrapped text as a failing typed assignment.
    Result<RangeOutcome> deferred_statement(std::size_t index, std::size_t end) {
        const LoweredStatement& statement = statements_[index];
        const auto& deferred = std::get<DeferredStatementDescriptor>(statement.payload);
        if (statement.kind == "ASSIGN") {
            return failed("assignment expression failed: '" + deferred.display_text + "': " + deferred.native_cause);
        }
        if (statement.kind == "DO" && !find_typed_matching_end(statements_, index, end)) {
            return failed("DO statement missing matching END");
        }
        return failed(deferred.native_cause);
    }

    // The END is located before the loop runs so the walk can resume after it. Flags from the body
    // pass upward with next set past the END. A bare DO reached as a statement, without THEN or
    // ELSE, is rejected here; only do_action runs such a block.
    Result<RangeOutcome> do_statement(std::size_t index, std::size_t end) {
        const LoweredStatement& statement = statements_[index];
        const auto& loop = std::get<lowering::LoweredDo>(statement.payload);
        auto matching = find_typed_matching_end(statements_, index, end);
        if (!matching) return failed("DO statement missing matching END");
        if (loop.loop_var && loop.start && loop.end) {
            auto outcome = do_range(*loop.loop_var, *loop.start, *loop.end, index + 1, *matching);
            if (!outcome) return outcome;
            return RangeOutcome{*matching + 1, outcome->flags};
        }
        if (!loop.loop_var && !loop.start && !loop.end) return failed("unsupported DO statement: " + statement.display_text);
        return failed("invalid typed DO loop: it needs a loop variable and both bounds");
    }

    // A THEN DO / ELSE DO block: when `run`, executes it; either way execution continues after its END.
    Result<RangeOutcome> block(const LoweredInlineAction* opener, std::size_t index, std::size_t end, bool run,
                               std::string_view missing_end) {
        // The END is needed even when the block is skipped, because it tells where execution
        // resumes. A missing END is an error whichever branch is taken.
        auto matching = find_typed_matching_end(statements_, index, end);
        if (!matching) return failed(std::string(missing_end));
        RowFlags flags;
        if (run) {
            auto outcome = do_action(opener, index + 1, *matching);
            if (!outcome) return outcome;
            flags = outcome->flags;
        }
        return RangeOutcome{*matching + 1, flags};
    }

    // `taken` records whether any branch has run. Once it is true, later ELSE IF conditions are
    // not evaluated, so their errors cannot surface, and an ELSE does not run.
    Result<RangeOutcome> if_chain(std::size_t index, std::size_t end) {
        const LoweredStatement& opener = statements_[index];
        const auto& head = std::get<lowering::LoweredIf>(opener.payload);

        auto head_true = condition(head.condition);
        if (!head_true) return failed(std::move(head_true.error()));
        // A subsetting IF with no action acts as a row filter. For example, IF x > 0; with x = -1
        // marks the row deleted, while with x = 1 it continues to the next statement.
        if (head.is_subset && !head.then_action && !head.is_then_do) {
            return RangeOutcome{index + 1, {.deleted = !*head_true}};
        }

        bool taken = *head_true;
        RangeOutcome current{index + 1, {}};
        if (head.is_then_do) {
            const LoweredInlineAction* action = head.then_action ? &*head.then_action : nullptr;
            auto outcome = block(action, index, end, taken, "IF THEN DO block missing matching END");
            if (!outcome) return outcome;
            current = *outcome;
        } else if (taken && head.then_action) {
            if (auto status = inline_action(*head.then_action, current.flags); !status) {
                return failed(std::move(status.error()));
            }
        }
        // A flag from the taken branch ends the chain at once, and the remaining ELSE IF and ELSE
        // statements are not visited.
        if (current.flags.any()) return current;

        // Each pass consumes one ELSE IF or ELSE statement together with its block. Any other
        // statement ends the chain and becomes the next to run.
        while (current.next < end) {
            const LoweredStatement& statement = statements_[current.next];
            if (statement.kind != "ELSE IF" && statement.kind != "ELSE") break;
            const std::size_t position = current.next;

            if (const auto* branch = std::get_if<lowering::LoweredIf>(&statement.payload)) {
                // A LoweredIf payload under an ELSE kind does not belong to this chain and ends
                // it.
                if (statement.kind != "ELSE IF") break;
                bool run = false;
                if (!taken) {
                    auto branch_true = condition(branch->condition);
                    if (!branch_true) return failed(std::move(branch_true.error()));
                    run = *branch_true;
                    taken = run;
                }
                if (branch->is_then_do) {
                    const LoweredInlineAction* action = branch->then_action ? &*branch->then_action : nullptr;
                    auto outcome = block(action, position, end, run, "ELSE IF THEN DO block missing matching END");
                    if (!outcome) return outcome;
                    current = *outcome;
                } else {
                    // A skipped inline ELSE IF still advances by exactly one statement.
                    current = RangeOutcome{position + 1, {}};
                    if (run && branch->then_action) {
                        if (auto status = inline_action(*branch->then_action, current.flags); !status) {
                            return failed(std::move(status.error()));
                        }
                    }
                }
                if (current.flags.any()) return current;
                continue;
            }

            if (const auto* otherwise = std::get_if<lowering::LoweredElse>(&statement.payload)) {
                if (inline_action_is_do(otherwise->action)) {
                    // An ELSE DO runs its block only when no earlier branch ran, but its END is
                    // located either way.
                    auto outcome = block(&*otherwise->action, position, end, !taken, "ELSE DO block missing matching END");
                    if (!outcome) return outcome;
                    current = *outcome;
                } else {
                    current = RangeOutcome{position + 1, {}};
                    if (!taken && otherwise->action) {
                        if (auto status = inline_action(*otherwise->action, current.flags); !status) {
                            return failed(std::move(status.error()));
                        }
                    }
                }
                return current;  // an ELSE always ends the chain
            }

            // A deferred branch is an error only if it would have had to run. After a taken branch
            // it is stepped over as one statement, and a deferred ELSE still closes the chain.
            if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(&statement.payload)) {
                if (!taken) return failed(deferred->native_cause);
                current = RangeOutcome{position + 1, {}};
                if (statement.kind == "ELSE") return current;
                continue;
            }
            break;
        }
        return current;
    }

    // None of these are owned. The statements, state and router must outlive the walker, and every
    // public entry keeps the walker to a single call.
    Statements statements_;
    EvalRuntimeState& state_;
    OutputRouter& output_;
};

}  // namespace

// The next index is dropped; only errors and flags matter to the caller.
Result<RowFlags> execute_typed_statement_block(Statements statements, EvalRuntimeState& state, OutputRouter& output) {
    auto outcome = StatementWalker(statements, state, output).range(0, statements.size());
    if (!outcome) return fail(std::move(outcome.error()));
    return outcome->flags;
}

Result<RangeOutcome> execute_typed_statement_range(Statements statements, std::size_t start, std::size_t end,
                                                   EvalRuntimeState& state, OutputRouter& output) {
    return StatementWalker(statements, state, output).range(start, end);
}

Result<RangeOutcome> execute_typed_do_action(const LoweredInlineAction* opener, Statements statements,
                                             std::size_t body_start, std::size_t body_end, EvalRuntimeState& state,
                                             OutputRouter& output) {
    return StatementWalker(statements, state, output).do_action(opener, body_start, body_end);
}

Result<RangeOutcome> execute_typed_do_range(const std::string& loop_var, const lowering::LoweredExpression& start,
                                            const lowering::LoweredExpression& end, Statements statements,
                                            std::size_t body_start, std::size_t body_end, EvalRuntimeState& state,
                                            OutputRouter& output) {
    return StatementWalker(statements, state, output).do_range(loop_var, start, end, body_start, body_end);
}

Status execute_typed_inline_action(const LoweredInlineAction& action, EvalRuntimeState& state, RowFlags& flags,
                                   OutputRouter& output) {
    // An empty statement list is enough, because inline actions never index the statements.
    return StatementWalker({}, state, output).inline_action(action, flags);
}

Status execute_typed_assignment(const lowering::LoweredAssignmentTarget& target,
                                const lowering::LoweredExpression& value, const LoweredStatement& statement,
                                EvalRuntimeState& state, bool wrap_errors) {
    // The value is evaluated first. An error in an element target's index is returned unwrapped
    // even when wrap_errors is set.
    auto result = expressions::eval_expression_tree(value.expression, state);
    if (!result) {
        if (!wrap_errors) return fail(std::move(result.error()));
        return fail("assignment expression failed: '" + typed_expression_display(value.typed_expression, statement) +
                    "': " + result.error());
    }
    if (const auto* name = std::get_if<lowering::LoweredNameTarget>(&target)) {
        return store_runtime_scalar(state, name->name, std::move(*result));
    }
    const auto& element = std::get<lowering::LoweredArrayElementTarget>(target);
    auto index = expressions::eval_expression_tree(element.index.expression, state);
    if (!index) return fail(std::move(index.error()));
    auto number = coerce_scalar_to_number_for_operation(*index, expressions::kNumericCoercion);
    if (!number) return fail(std::move(number.error()));
    // The number is mapped through the array's member list to a variable name, and the value is
    // stored under that variable. An index that does not map fails in resolve_array_variable_name.
    auto variable = expressions::resolve_array_variable_name(state.arrays, element.name, *number);
    if (!variable) return fail(std::move(variable.error()));
    return store_runtime_scalar(state, **variable, std::move(*result));
}

}  // namespace vantrel::runtime
