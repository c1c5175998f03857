#pragma once
// Executes the program's flat statement list against the current row: assignments, IF/ELSE IF/ELSE
// chains, DO blocks and iterative DO loops, ARRAY, DELETE, STOP, END, sum statements and OUTPUT.
// Blocks are found at run time by counting DO/END pairs.

#include <cstddef>
#include <span>

#include "common/result.hpp"
#include "lowering/lowered_program.hpp"
#include "runtime/eval_runtime_state.hpp"
#include "runtime/output_router.hpp"

namespace vantrel::runtime {

struct RowFlags {
    bool deleted = false;
    bool stopped = false;
    bool any() const noexcept { return deleted || stopped; }
};

struct RangeOutcome {
    std::size_t next = 0;  // the statement to execute next
    RowFlags flags;
};

using Statements = std::span<const lowering::LoweredStatement>;

// Runs the whole list; the flags say whether the row was deleted or the loop must stop.
Result<RowFlags> execute_typed_statement_block(Statements statements, EvalRuntimeState& state, OutputRouter& output);

// Runs statements [start, end).
Result<RangeOutcome> execute_typed_statement_range(Statements statements, std::size_t start, std::size_t end,
                                                   EvalRuntimeState& state, OutputRouter& output);

// The block of THEN DO / ELSE DO over [body_start, body_end): once, or as an iterative loop when the
// opening DO has a loop variable and bounds. `opener` is the action that opened the block, if any.
Result<RangeOutcome> execute_typed_do_action(const lowering::LoweredInlineAction* opener, Statements statements,
                                             std::size_t body_start, std::size_t body_end, EvalRuntimeState& state,
                                             OutputRouter& output);

// DO v = start TO end: the bounds are evaluated once and truncated toward zero; step 1.
Result<RangeOutcome> execute_typed_do_range(const std::string& loop_var, const lowering::LoweredExpression& start,
                                            const lowering::LoweredExpression& end, Statements statements,
                                            std::size_t body_start, std::size_t body_end, EvalRuntimeState& state,
                                            OutputRouter& output);

// The action of THEN or ELSE; DELETE and STOP set the flags in place.
Status execute_typed_inline_action(const lowering::LoweredInlineAction& action, EvalRuntimeState& state,
                                   RowFlags& flags, OutputRouter& output);

// `wrap_errors`: a statement-level assignment reports "assignment expression failed: '{}': {}" with
// the expression's text; inside an inline action the evaluation error is returned as it is.
Status execute_typed_assignment(const lowering::LoweredAssignmentTarget& target,
                                const lowering::LoweredExpression& value, const lowering::LoweredStatement& statement,
                                EvalRuntimeState& state, bool wrap_errors);

}  // namespace vantrel::runtime
