#pragma once
// One execution of a lowered program: plan checks, source setup, the row loop and the export.

#include <chrono>
#include <expected>

#include "lowering/lowered_program.hpp"
#include "python/ref.hpp"
#include "runtime/diagnostic.hpp"

namespace vantrel::runtime {

using Clock = std::chrono::steady_clock;

struct PhaseMetrics {
    double input_import_ms = 0.0;
    double row_execution_ms = 0.0;
    double output_export_ms = 0.0;
};

struct DriverOutcome {
    py::Ref output_streams;  // target name to Arrow C stream capsule
    PhaseMetrics metrics;
};

// Milliseconds between two instants as a double.
double elapsed_ms(Clock::time_point start, Clock::time_point end);

// Runs `program` over the payload's inputs. `import_start` is when the call began, so the import phase
// includes reading and lowering the program.
std::expected<DriverOutcome, DriverFailure> run_lowered_program(PyObject* payload,
                                                                const lowering::LoweredProgram& program,
                                                                Clock::time_point import_start);

}  // namespace vantrel::runtime
