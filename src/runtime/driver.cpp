#include "runtime/driver.hpp"

#include <string>

#include "python/objects.hpp"
#include "runtime/execution_plan.hpp"
#include "runtime/payload_inputs.hpp"
#include "runtime/program_facts.hpp"

namespace vantrel::runtime {

namespace {

using lowering::LoweredProgram;
using lowering::LoweredSkipped;

std::unexpected<DriverFailure> diagnostic(std::string code, std::string location, std::string message) {
    return std::unexpected(DriverFailure{Diagnostic{std::move(code), std::move(location), std::move(message)}});
}

std::unexpected<DriverFailure> python_error(py::PyError error) { return std::unexpected(DriverFailure{std::move(error)}); }

std::expected<void, DriverFailure> refuse_skipped_statements(const LoweredProgram& program) {
    for (std::size_t i = 0; i < program.statements.size(); ++i) {
        const auto& statement = program.statements[i];
        if (std::holds_alternative<LoweredSkipped>(statement.payload)) {
            return diagnostic("RUNTIME_ENGINE_STATEMENT_UNSUPPORTED", "statement:" + std::to_string(i + 1),
                              "Engine native runtime does not support statement kind: " + statement.kind);
        }
    }
    return {};
}

// The execution plan, or nothing when the key is absent or None.
py::PyResult<std::optional<py::Ref>> read_execution_plan(PyObject* payload) {
    auto plan = py::dict_get(payload, "execution_plan");
    if (!plan) return std::unexpected(std::move(plan.error()));
    if (!plan->has_value() || py::is_none((*plan)->get())) return std::optional<py::Ref>{};
    return std::move(*plan);
}

}  // namespace

double elapsed_ms(Clock::time_point start, Clock::time_point end) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    const auto seconds = nanos / 1'000'000'000;
    const auto fraction = nanos % 1'000'000'000;
    return (static_cast<double>(seconds) + static_cast<double>(fraction) / 1e9) * 1000.0;
}

std::expected<DriverOutcome, DriverFailure> run_lowered_program(PyObject* payload, const LoweredProgram& program,
                                                                Clock::time_point import_start) {
    if (auto refused = refuse_skipped_statements(program); !refused) return std::unexpected(std::move(refused.error()));

    const ProgramFacts facts = collect_program_facts(program);
    if (facts.set_datasets.empty()) {
        return diagnostic("RUNTIME_SET_DATASET_NOT_FOUND", "statement:set",
                          "SET statement requires at least one input dataset.");
    }

    auto preparation = parse_preparation_kind(payload);
    if (!preparation) return python_error(std::move(preparation.error()));

    auto plan = read_execution_plan(payload);
    if (!plan) return python_error(std::move(plan.error()));
    std::vector<std::string> source_slot_order;
    if (*preparation != PreparationKind::PreparedMerge && plan->has_value()) {
        auto check = check_row_loop_plan((*plan)->get());
        if (!check) return python_error(py::PyError::value_error(check.error()));
        if (check->refusal) return std::unexpected(DriverFailure{std::move(*check->refusal)});
        source_slot_order = std::move(check->source_slot_order);
    }

    auto inputs = read_payload_inputs(payload);
    if (!inputs) return python_error(std::move(inputs.error()));

    (void)import_start;
    return python_error(py::PyError::value_error("row execution is not available in this build yet"));
}

}  // namespace vantrel::runtime
