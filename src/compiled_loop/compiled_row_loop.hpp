#pragma once
// The compiled row loop: the same row loop as the interpreter's (automatic variables, RETAIN, BY
// flags, the WHERE statement, the statements, the implicit output), over a program compiled to slot
// numbers, so that a row costs index reads instead of name lookups. It covers programs whose
// statements, names and output targets it can compile; during the run it gives up on anything else
// (a failure, a nested cell), and the caller then runs the interpreter from the start.

#include <span>

#include "common/result.hpp"
#include "runtime/output_routing.hpp"
#include "runtime/row_loop.hpp"
#include "runtime/source_setup.hpp"

namespace vantrel::compiled {

// Runs the whole loop into the emitter's collectors. An error text says why the compiled loop gave
// up; the collectors may then hold part of the output and must be discarded.
Status run_compiled_row_loop(const runtime::RowLoopProgram& program, std::span<const runtime::LoadedSource> sources,
                             const sources::RegistryPtr& registry, runtime::OutputEmitter& emitter);

}  // namespace vantrel::compiled
