#pragma once
// The sum statement (`total + x;`): a running value per target that survives from row to row, while
// a target that is also a column of the current source starts from that row's cell.

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "lowering/lowered_program.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::runtime {

// The running value kept for the target (by its normalised name), or 0 when there is none.
double absent_sum_base(const EvalRuntimeState& state, const NameRef& target);

Status execute_typed_sum(const lowering::LoweredAssignmentTarget& target, const Expression& increment,
                         EvalRuntimeState& state);

}  // namespace vantrel::runtime
