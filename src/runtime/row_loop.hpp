#pragma once
// The row loop: every source in SET order, every row in order; per row the automatic variables,
// RETAIN, the BY flags, the WHERE statement, the statements and the implicit output.

#include <expected>
#include <span>
#include <vector>

#include "lowering/lowered_program.hpp"
#include "runtime/diagnostic.hpp"
#include "runtime/eval_runtime_state.hpp"
#include "runtime/output_router.hpp"
#include "runtime/program_facts.hpp"
#include "runtime/source_setup.hpp"

namespace vantrel::runtime {

struct RowLoopProgram {
    const ProgramFacts& facts;
    std::span<const lowering::LoweredStatement> statements;
    std::span<const std::string> mutable_columns;
    bool suppress_implicit_output = false;
};

// Runs until the last row of the last source, a STOP, or the first failure (a diagnostic for the
// program's failures, a ValueError for the loop's own bookkeeping).
std::expected<void, DriverFailure> run_row_loop(const RowLoopProgram& program, std::span<const LoadedSource> sources,
                                                EvalRuntimeState& state, OutputRouter& router);

}  // namespace vantrel::runtime
