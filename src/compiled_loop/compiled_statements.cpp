/*
 * Compiles the lowered statement list into a tree of steps over slot numbers, then runs that tree
 * for one row. StatementCompiler walks the list once by index: range compiles a span, step handles
 * one statement, and if_chain gathers an IF with its ELSE IF and ELSE branches, using branch_body
 * to find each DO block's END. Some statements reject the whole program with an error text, while
 * others compile to a give-up step that only fails when a row reaches it. execute_block then runs
 * the steps in order against the StepContext's frame, and any outcome other than Completed stops
 * the block and passes up through enclosing chains.
 */
#include "compiled_loop/compiled_statements.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "runtime/output_routing.hpp"
#include "runtime/statement_structure.hpp"

namespace vantrel::compiled {

namespace {

using lowering::DeferredStatementDescriptor;
using lowering::LoweredInlineAction;
using lowering::LoweredStatement;
using StepKind = CompiledStep::Kind;

// A default-built step has kind GiveUp, so this step makes the row give up when execution reaches
// it.
CompiledStep give_up_step() { return CompiledStep{}; }

// A one-step block that gives up as soon as it runs, for a body that cannot be compiled but must
// only fail when taken.
CompiledBlock give_up_block() {
    CompiledBlock block;
    block.push_back(give_up_step());
    return block;
}

// Gives the statement an inline action wraps, or null when the action holds another alternative;
// callers turn null into a give-up block.
const LoweredStatement* nested_statement(const LoweredInlineAction& action) {
    const auto* nested = std::get_if<lowering::LoweredStatementAction>(&action);
    return nested != nullptr ? nested->statement.get() : nullptr;
}

// Any one of the loop variable, start or end marks the loop as iterative, even when the others are
// absent.
bool is_iterative(const lowering::LoweredDo& loop) { return loop.loop_var || loop.start || loop.end; }

class StatementCompiler {
public:
    StatementCompiler(std::span<const LoweredStatement> statements, SlotNames& names) noexcept
        : statements_(statements), names_(names) {}

    // Compiles statements [start, end) in order; step may consume several statements at once (a
    // whole IF chain) or jump to end, so the index advances by what step returns rather than by
    // one. The first error aborts the whole compilation.
    Result<CompiledBlock> range(std::size_t start, std::size_t end) {
        CompiledBlock block;
        std::size_t index = start;
        while (index < end) {
            auto next = step(index, end, block);
            if (!next) return fail(std::move(next.error()));
            index = *next;
        }
        return block;
    }

private:
    // Compiles the statement (or the whole IF chain) at `index` into `block`; gives the next index.
    Result<std::size_t> step(std::size_t index, std::size_t end, CompiledBlock& block) {
        const LoweredStatement& statement = statements_[index];
        const auto& payload = statement.payload;
        const std::size_t after = index + 1;
        if (const auto* assign = std::get_if<lowering::LoweredAssign>(&payload)) {
            auto compiled = assignment(StepKind::Assign, assign->target, assign->value.expression);
            if (!compiled) return fail(std::move(compiled.error()));
            block.push_back(std::move(*compiled));
            return after;
        }
        if (const auto* sum = std::get_if<lowering::LoweredSum>(&payload)) {
            auto compiled = assignment(StepKind::Sum, sum->target, sum->increment.expression);
            if (!compiled) return fail(std::move(compiled.error()));
            block.push_back(std::move(*compiled));
            return after;
        }
        if (const auto* output = std::get_if<lowering::LoweredOutput>(&payload)) {
            block.push_back(output_step(*output));
            return after;
        }
        if (std::holds_alternative<lowering::LoweredIf>(payload)) return if_chain(index, end, block);
        // An ELSE outside a chain skips itself and the statement after it.
        if (std::holds_alternative<lowering::LoweredElse>(payload)) return index + 2;
        if (const auto* loop = std::get_if<lowering::LoweredDo>(&payload)) {
            // An iterative loop anywhere in the list rejects the program at compile time rather
            // than giving up at run time.
            if (is_iterative(*loop)) return fail(std::string("an iterative DO loop"));
            // A bare DO statement, or one without its END, fails when reached.
            block.push_back(give_up_step());
            // Returning end leaves the statements after the DO uncompiled; no row reaches them,
            // since the give-up step ends the block first.
            return end;
        }
        if (std::holds_alternative<lowering::LoweredArray>(payload)) return fail(std::string("an ARRAY statement"));
        if (std::holds_alternative<lowering::LoweredDelete>(payload)) {
            block.push_back(CompiledStep{.kind = StepKind::Delete});
            return after;
        }
        if (std::holds_alternative<lowering::LoweredStop>(payload)) {
            block.push_back(CompiledStep{.kind = StepKind::Stop});
            return after;
        }
        // An END outside any block ends the statements.
        if (std::holds_alternative<lowering::LoweredEnd>(payload)) return end;
        // A deferred statement gives up when reached, and, as with the DO, nothing after it is
        // compiled.
        if (std::holds_alternative<DeferredStatementDescriptor>(payload)) {
            block.push_back(give_up_step());
            return end;
        }
        return after;  // DATA, SET, WHERE, BY, RETAIN ...: the loop's
    }

    // Builds an Assign or Sum step: the target must be a plain name, and the value is compiled
    // against the same SlotNames the target's slot comes from.
    Result<CompiledStep> assignment(StepKind kind, const lowering::LoweredAssignmentTarget& target,
                                    const Expression& value) {
        const auto* name = std::get_if<lowering::LoweredNameTarget>(&target);
        // A non-name target rejects the program for an assignment, but for a sum it only gives up
        // at run time.
        if (name == nullptr) {
            if (kind == StepKind::Sum) return give_up_step();  // a sum statement needs a variable name
            return fail(std::string("an array element target"));
        }
        // A blank normalized name rejects the program before slot_of is asked for it.
        if (name->name.normalized.empty()) return fail(std::string("a blank target name"));
        auto expression = compile_expression(value, names_);
        if (!expression) return fail(std::move(expression.error()));
        CompiledStep step{.kind = kind};
        step.slot = names_.slot_of(name->name.normalized);
        step.expression = std::move(*expression);
        return step;
    }

    // Normalizes each OUTPUT reference and keeps only the first of any that normalize to the same
    // name, so the target list holds each name once, in first-seen order.
    static CompiledStep output_step(const lowering::LoweredOutput& output) {
        CompiledStep step{.kind = StepKind::Output};
        for (const lowering::LoweredDatasetReference& reference : output.targets) {
            std::string name = runtime::normalize_output_reference_name(reference.name);
            if (std::find(step.targets.begin(), step.targets.end(), name) == step.targets.end()) {
                step.targets.push_back(std::move(name));
            }
        }
        return step;
    }

    // Compiles the single statement after THEN or ELSE when it is not a DO block. Only
    // assignments, sums, OUTPUT, DELETE and STOP are covered; anything else, including an action
    // with no nested statement, becomes a give-up block, so the program still compiles and fails
    // only on rows that take that branch.
    Result<CompiledBlock> inline_action(const LoweredInlineAction& action) {
        const LoweredStatement* statement = nested_statement(action);
        if (statement == nullptr) return give_up_block();
        const auto& payload = statement->payload;
        CompiledBlock block;
        if (const auto* assign = std::get_if<lowering::LoweredAssign>(&payload)) {
            auto compiled = assignment(StepKind::Assign, assign->target, assign->value.expression);
            if (!compiled) return fail(std::move(compiled.error()));
            block.push_back(std::move(*compiled));
        } else if (const auto* sum = std::get_if<lowering::LoweredSum>(&payload)) {
            auto compiled = assignment(StepKind::Sum, sum->target, sum->increment.expression);
            if (!compiled) return fail(std::move(compiled.error()));
            block.push_back(std::move(*compiled));
        } else if (const auto* output = std::get_if<lowering::LoweredOutput>(&payload)) {
            block.push_back(output_step(*output));
        } else if (std::holds_alternative<lowering::LoweredDelete>(payload)) {
            block.push_back(CompiledStep{.kind = StepKind::Delete});
        } else if (std::holds_alternative<lowering::LoweredStop>(payload)) {
            block.push_back(CompiledStep{.kind = StepKind::Stop});
        } else {
            block.push_back(give_up_step());
        }
        return block;
    }

    // The body of THEN DO / ELSE DO over [body_start, body_end).
    Result<CompiledBlock> do_action(const LoweredInlineAction* opener, std::size_t body_start, std::size_t body_end) {
        // With no inline action, the body is compiled straight from the statements between the
        // branch and its END.
        if (opener == nullptr) return range(body_start, body_end);
        const LoweredStatement* statement = nested_statement(*opener);
        if (statement == nullptr) return give_up_block();
        if (const auto* loop = std::get_if<lowering::LoweredDo>(&statement->payload)) {
            // A bare DO opener compiles its body in place; a fully iterative one (variable, start
            // and end all present) rejects the program.
            if (!loop->loop_var && !loop->start && !loop->end) return range(body_start, body_end);
            if (loop->loop_var && loop->start && loop->end) return fail(std::string("an iterative DO loop"));
        }
        // Any other opener, including a DO with only some of its loop parts, gives up when the
        // branch is taken; the statements inside the block are skipped by the caller either way.
        return give_up_block();
    }

    // A branch's body: a block up to its END, or its inline action. Gives the index after it, or
    // nothing when the block has no END (the chain then fails once it gets that far).
    Result<std::optional<std::size_t>> branch_body(const std::optional<LoweredInlineAction>& action, bool is_block,
                                                   std::size_t position, std::size_t end, CompiledBlock& body) {
        // For a block, the END is searched from the branch's own statement; the body covers the
        // statements strictly between them, and compilation resumes after the END. Example: an IF
        // at 4 with its END at 8 gives body [5, 8) and next index 9.
        if (is_block) {
            auto matching = runtime::find_typed_matching_end(statements_, position, end);
            // No matching END: body is left untouched, and an empty optional tells if_chain to
            // mark the chain as giving up.
            if (!matching) return std::optional<std::size_t>{};
            auto compiled = do_action(action ? &*action : nullptr, position + 1, *matching);
            if (!compiled) return fail(std::move(compiled.error()));
            body = std::move(*compiled);
            return std::optional<std::size_t>{*matching + 1};
        }
        if (action) {
            auto compiled = inline_action(*action);
            if (!compiled) return fail(std::move(compiled.error()));
            body = std::move(*compiled);
        }
        // A non-block branch without an action keeps an empty body, and the chain resumes at the
        // next statement.
        return std::optional<std::size_t>{position + 1};
    }

    Result<std::size_t> if_chain(std::size_t index, std::size_t end, CompiledBlock& block) {
        // The head condition is compiled first, so a condition the compiled loop cannot handle
        // rejects the program whether the IF is a subsetting IF or a chain head.
        const auto& head = std::get<lowering::LoweredIf>(statements_[index].payload);
        auto head_condition = compile_expression(head.condition.expression, names_);
        if (!head_condition) return fail(std::move(head_condition.error()));
        // A subsetting IF with no THEN part becomes a Subset step; an ELSE after it is not
        // gathered here and is later handled by step as an ELSE outside a chain.
        if (head.is_subset && !head.then_action && !head.is_then_do) {
            CompiledStep subset{.kind = StepKind::Subset};
            subset.expression = std::move(*head_condition);
            block.push_back(std::move(subset));
            return index + 1;
        }

        CompiledStep chain{.kind = StepKind::IfChain};
        // Once a branch is found to lack its END, the chain fails when it gets there.
        auto finish = [&](std::size_t next, bool fails_here) -> std::size_t {
            chain.gives_up_at_end = fails_here;
            // The single-IF path is allowed only when nothing gives up at the end, there is one
            // branch and there is no ELSE, so execute_chain can skip those checks for it.
            chain.is_single_if = !fails_here && chain.branches.size() == 1 && !chain.has_else;
            block.push_back(std::move(chain));
            // A failing chain returns end, so nothing after the branch lacking its END is
            // compiled; the give-up at the chain's end keeps rows from going past it.
            return fails_here ? end : next;
        };

        CompiledBranch first{.condition = std::move(*head_condition)};
        auto after_head = branch_body(head.then_action, head.is_then_do, index, end, first.body);
        if (!after_head) return fail(std::move(after_head.error()));
        chain.branches.push_back(std::move(first));
        // The head branch is pushed before its missing END is acted on, so a row still evaluates
        // its condition before the chain gives up.
        if (!*after_head) return finish(end, true);
        std::size_t next = **after_head;

        while (next < end) {
            const LoweredStatement& statement = statements_[next];
            // The chain continues only over statements whose kind text is exactly ELSE IF or ELSE;
            // the first other statement ends it and is left for range to compile.
            if (statement.kind != "ELSE IF" && statement.kind != "ELSE") break;
            const std::size_t position = next;

            if (const auto* branch = std::get_if<lowering::LoweredIf>(&statement.payload)) {
                // An IF payload under the ELSE kind ends the chain here, and range then compiles
                // it as the head of a new chain.
                if (statement.kind != "ELSE IF") break;
                auto condition = compile_expression(branch->condition.expression, names_);
                if (!condition) return fail(std::move(condition.error()));
                CompiledBranch compiled{.condition = std::move(*condition)};
                auto after = branch_body(branch->then_action, branch->is_then_do, position, end, compiled.body);
                if (!after) return fail(std::move(after.error()));
                chain.branches.push_back(std::move(compiled));
                if (!*after) return finish(end, true);
                next = **after;
                continue;
            }
            if (const auto* otherwise = std::get_if<lowering::LoweredElse>(&statement.payload)) {
                CompiledBranch compiled;
                auto after = branch_body(otherwise->action, runtime::inline_action_is_do(otherwise->action), position,
                                         end, compiled.body);
                if (!after) return fail(std::move(after.error()));
                // Unlike an ELSE IF, an ELSE lacking its END is not pushed, so has_else stays
                // false and a row that passes none of the conditions simply gives up at the end.
                if (!*after) return finish(end, true);
                chain.branches.push_back(std::move(compiled));
                chain.has_else = true;
                return finish(**after, false);  // an ELSE always ends the chain
            }
            if (std::holds_alternative<DeferredStatementDescriptor>(statement.payload)) {
                // A deferred ELSE IF or ELSE gets a branch with no condition that gives up when
                // reached untaken. The chain goes on past an ELSE IF but stops after an ELSE, with
                // has_else left false, so this branch counts among the tested ones.
                chain.branches.push_back(CompiledBranch{.gives_up_when_not_taken = true});
                next = position + 1;
                if (statement.kind == "ELSE") return finish(next, false);
                continue;
            }
            break;
        }
        return finish(next, false);
    }

    std::span<const LoweredStatement> statements_;
    SlotNames& names_;
};

// Walks the steps and every branch body depth-first, adding each Assign or Sum target once, in
// first-seen order; the other kinds store nothing.
void collect_stored_slots(const CompiledBlock& block, std::vector<std::size_t>& slots) {
    for (const CompiledStep& step : block) {
        if (step.kind == StepKind::Assign || step.kind == StepKind::Sum) {
            if (std::find(slots.begin(), slots.end(), step.slot) == slots.end()) slots.push_back(step.slot);
        }
        for (const CompiledBranch& branch : step.branches) collect_stored_slots(branch.body, slots);
    }
}

// ---- execution ------------------------------------------------------------------------------------

// What the target holds before a sum statement adds to it; nothing to give up.
std::optional<double> sum_base(const Slot& slot, const ScalarValue* current) {
    // The caller has already checked current for null, since it is dereferenced here. Example: a
    // program slot not written this row, with a kept sum_base of 5 and a missing current value,
    // gives base 5, so adding 2 yields 7.
    if (current->is_null()) {
        // A missing cell starts the sum afresh, as does a missing value the program stored in this
        // row; the row's initial missing value gives way to the kept running value.
        if (slot.kind == SlotKind::Source || slot.written) return 0.0;
        return slot.sum_base.value_or(0.0);
    }
    // A present value that will not coerce to a number gives nullopt, which makes the sum give up.
    auto number = coerce_scalar_to_number_for_operation(*current, expressions::kNumericCoercion);
    if (!number) return std::nullopt;
    return *number;
}

// Adds the increment to the target's base and stores the total both as the value and as sum_base,
// the kept running value. A missing increment adds 0, so a current 3 stays 3; a null pointer from
// evaluate or read, or a value that will not coerce to a number, gives up.
bool execute_sum(const CompiledStep& step, StepContext& context) {
    SlotFrame& frame = context.frame();
    const ScalarValue* increment_value = evaluate(step.expression, frame, context.regex_cache());
    if (increment_value == nullptr) return false;
    double increment = 0.0;
    if (!increment_value->is_null()) {
        auto number = coerce_scalar_to_number_for_operation(*increment_value, expressions::kNumericCoercion);
        if (!number) return false;
        increment = *number;
    }
    const ScalarValue* current = frame.read(step.slot);
    if (current == nullptr) return false;
    const std::optional<double> base = sum_base(frame.slot(step.slot), current);
    if (!base) return false;
    const double total = *base + increment;
    frame.slot(step.slot).sum_base = total;
    frame.store(step.slot, ScalarValue::number(total));
    return true;
}

// An assignment: a number tree is computed on doubles; anything else through the general evaluation.
[[gnu::always_inline]] inline bool execute_assign(const CompiledStep& step, SlotFrame& frame, StepContext& context) {
    // A constant is stored as is. Otherwise evaluate_plain_number is tried first and, when it
    // returns true, its double is stored; only when it returns false does the general evaluation
    // run, and a null result from it gives up.
    if (step.expression.kind == CompiledExpression::Kind::Constant) {
        frame.store(step.slot, step.expression.constant);
        return true;
    }
    if (double number = 0.0; evaluate_plain_number(step.expression, frame, number)) {
        frame.store_number(step.slot, number);
        return true;
    }
    const ScalarValue* value = evaluate(step.expression, frame, context.regex_cache());
    if (value == nullptr) return false;
    frame.store(step.slot, *value);
    return true;
}

// A branch's body; one assignment, the most common body, without another call.
[[gnu::always_inline]] inline BlockOutcome execute_body(const CompiledBlock& body, SlotFrame& frame,
                                                        StepContext& context) {
    if (body.size() == 1 && body.front().kind == StepKind::Assign) {
        return execute_assign(body.front(), frame, context) ? BlockOutcome::Completed : BlockOutcome::GiveUp;
    }
    return execute_block(body, context);
}

BlockOutcome execute_chain(const CompiledStep& chain, SlotFrame& frame, StepContext& context) {
    // A condition without a truth value gives up; a false one completes without running anything.
    if (chain.is_single_if) {
        const CompiledBranch& branch = chain.branches.front();
        const std::optional<bool> truth = evaluate_condition(branch.condition, frame, context.regex_cache());
        if (!truth) return BlockOutcome::GiveUp;
        return *truth ? execute_body(branch.body, frame, context) : BlockOutcome::Completed;
    }
    // The first branch whose condition holds runs, else the ELSE (the last branch) if there is one.
    // A branch lowering could not keep fails when the chain reaches it without a branch taken.
    const std::size_t count = chain.branches.size();
    // The ELSE, when present, is the last branch and has no condition to test. Example: IF, ELSE
    // IF, ELSE gives count 3 and conditions 2; if both tests are false, taken ends at 2, below
    // count, so the ELSE body runs. Without an ELSE, both are 2, and taken reaching 2 runs
    // nothing.
    const std::size_t conditions = chain.has_else ? count - 1 : count;
    std::size_t taken = 0;
    for (; taken < conditions; ++taken) {
        const CompiledBranch& branch = chain.branches[taken];
        // Checked before the condition, since a deferred branch holds only a default condition.
        if (branch.gives_up_when_not_taken) return BlockOutcome::GiveUp;
        const std::optional<bool> truth = evaluate_condition(branch.condition, frame, context.regex_cache());
        if (!truth) return BlockOutcome::GiveUp;
        if (*truth) break;
    }
    // Deleted, Stopped or GiveUp from the body pass up unchanged, so a DELETE inside a branch also
    // ends the enclosing blocks.
    if (taken < count) {
        const BlockOutcome outcome = execute_body(chain.branches[taken].body, frame, context);
        if (outcome != BlockOutcome::Completed) return outcome;
    }
    // A chain with a branch lacking its END gives up after whichever body ran, even when none did.
    return chain.gives_up_at_end ? BlockOutcome::GiveUp : BlockOutcome::Completed;
}

}  // namespace

// Compiles the whole list as one range; an error from any statement means the compiled loop does
// not cover the program.
Result<CompiledBlock> compile_statements(std::span<const LoweredStatement> statements, SlotNames& names) {
    return StatementCompiler(statements, names).range(0, statements.size());
}

// Gives the slots without duplicates, in first-seen order, from the top-level steps and every
// nested branch body.
std::vector<std::size_t> stored_slots(const CompiledBlock& block) {
    std::vector<std::size_t> slots;
    collect_stored_slots(block, slots);
    return slots;
}

// Runs the steps in order and stops at the first that does not complete, returning its outcome;
// the result is Completed only when every step ran.
BlockOutcome execute_block(const CompiledBlock& block, StepContext& context) {
    SlotFrame& frame = context.frame();
    for (const CompiledStep& step : block) {
        switch (step.kind) {
            case StepKind::Assign:
                if (!execute_assign(step, frame, context)) return BlockOutcome::GiveUp;
                break;
            case StepKind::Sum:
                if (!execute_sum(step, context)) return BlockOutcome::GiveUp;
                break;
            case StepKind::Output:
                // A false from the context's output gives up the row.
                if (!context.output(step.targets)) return BlockOutcome::GiveUp;
                break;
            case StepKind::IfChain: {
                const BlockOutcome outcome = execute_chain(step, frame, context);
                if (outcome != BlockOutcome::Completed) return outcome;
                break;
            }
            case StepKind::Subset: {
                const std::optional<bool> truth = evaluate_condition(step.expression, frame, context.regex_cache());
                if (!truth) return BlockOutcome::GiveUp;
                // A false subsetting condition ends the block as Deleted, the same outcome as
                // DELETE; a condition without a truth value gives up.
                if (!*truth) return BlockOutcome::Deleted;
                break;
            }
            case StepKind::Delete: return BlockOutcome::Deleted;
            case StepKind::Stop: return BlockOutcome::Stopped;
            case StepKind::GiveUp: return BlockOutcome::GiveUp;
        }
    }
    return BlockOutcome::Completed;
}

}  // namespace vantrel::compiled
