#pragma once
// RETAIN carries variables from one row to the next: the row loop puts the saved values back at the
// start of a row (only where the variable is missing) and saves them again after the statements.
// Both failures are bookkeeping failures that the row loop raises as ValueError.

#include <span>

#include "common/result.hpp"
#include "lowering/lowered_program.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::runtime {

// For each name in order whose current value is absent or missing, stores its saved value.
// "RETAIN value for column '{}' is not scalar: {}" when the saved value is a nested cell.
Status restore_retained_values(EvalRuntimeState& state, std::span<const lowering::LoweredName* const> names);

// Saves the current value of each name (absent values keep the old entry).
// "RETAIN value for column '{}' must be scalar" for a nested cell.
Status save_retained_values(EvalRuntimeState& state, std::span<const lowering::LoweredName* const> names);

}  // namespace vantrel::runtime
