/*
 * Runs one lowered program end to end for a Python payload. It refuses skipped statements and
 * collects program facts. It reads the preparation kind, execution plan, inputs, apply callables
 * and format catalog, then sets up sources and output collectors and shapes the targets. It then
 * runs a row loop and exports the output streams. Each step stops at its first failure with a
 * DriverFailure, either a Diagnostic or a Python error, and later steps use what earlier ones
 * produced. Timing is split into import, row execution and export phases.
 */
#include "runtime/driver.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/unicode.hpp"
#include "compiled_loop/compiled_row_loop.hpp"
#include "output/output_targets.hpp"
#include "output/stream_export.hpp"
#include "python/objects.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"
#include "row_view/source_row_schema.hpp"
#include "runtime/eval_runtime_state.hpp"
#include "runtime/execution_plan.hpp"
#include "runtime/format_catalog.hpp"
#include "runtime/output_routing.hpp"
#include "runtime/payload_inputs.hpp"
#include "runtime/program_facts.hpp"
#include "runtime/row_loop.hpp"
#include "runtime/source_setup.hpp"
#include "runtime/statement_structure.hpp"

namespace vantrel::runtime {

namespace {

using lowering::LoweredProgram;
using lowering::LoweredSkipped;

// Wraps a Diagnostic as an unexpected DriverFailure, so a step can return it directly.
std::unexpected<DriverFailure> diagnostic(std::string code, std::string location, std::string message) {
    return std::unexpected(DriverFailure{Diagnostic{std::move(code), std::move(location), std::move(message)}});
}

std::unexpected<DriverFailure> python_error(py::PyError error) { return std::unexpected(DriverFailure{std::move(error)}); }

std::expected<void, DriverFailure> refuse_skipped_statements(const LoweredProgram& program) {
    for (std::size_t i = 0; i < program.statements.size(); ++i) {
        const auto& statement = program.statements[i];
        if (std::holds_alternative<LoweredSkipped>(statement.payload)) {
            // Locations count statements from 1, so the third statement reports statement:3.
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
    // A missing key and an explicit None both mean no plan; only a failed lookup is an error.
    if (!plan->has_value() || py::is_none((*plan)->get())) return std::optional<py::Ref>{};
    return std::move(*plan);
}

py::PyResult<functions::ApplyRegistry> read_apply_registry(const std::optional<py::Ref>& registry) {
    functions::ApplyRegistry callables;
    // Without a registry the callable map stays empty rather than failing.
    if (!registry) return callables;
    auto status = py::dict_for_each(registry->get(), [&](PyObject* key, PyObject* value) -> py::PyResult<void> {
        auto name = py::str_view(key);
        if (!name) return std::unexpected(std::move(name.error()));
        // A key that is not a string stops the walk with its error; a repeated name keeps its last
        // value.
        callables.insert_or_assign(std::string(*name), py::Ref::borrow(value));
        return {};
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return callables;
}

// Input dataset options must have been applied while the streams were prepared; only IN= may remain.
// Every SET reference is checked, also a repeated name's earlier ones.
bool input_options_consumed(const ProgramFacts& facts) {
    for (const lowering::LoweredDatasetReference* ref : facts.set_references) {
        const lowering::AstDatasetRefOptions& options = ref->options;
        // Any of these options still set on a SET reference means the prepared streams were not
        // filtered; IN= is not checked here.
        if (!options.keep_vars.empty() || !options.drop_vars.empty() || !options.rename_map.empty() ||
            options.where_expr || options.firstobs || options.obs) {
            return false;
        }
    }
    return true;
}

// Every target takes its shape from every source's view before the first row.
std::expected<void, DriverFailure> shape_output_targets(const SourceSetup& setup,
                                                        std::span<const std::string> mutable_columns,
                                                        EvalRuntimeState& state, OutputEmitter& emitter) {
    for (const LoadedSource& source : setup.sources) {
        // Each source gets its own view, so every target is shaped once per source.
        auto view = row_view::build_logical_row_schema_view(setup.registry, source.cursor);
        if (!view) return python_error(py::PyError::value_error(view.error()));
        for (const std::string& column : mutable_columns) {
            // Columns the program assigns must exist as owned columns in the view before shaping,
            // so the targets include them.
            if (auto ensured = view->ensure_owned_column(state.name_ref(column)); !ensured) {
                return python_error(py::PyError::value_error(ensured.error().message()));
            }
        }
        if (auto shaped = emitter.shape_targets_from_view(*view); !shaped) {
            return python_error(py::PyError::value_error(shaped.error()));
        }
    }
    return {};
}

// Which row loop runs a program. By default the compiled loop, and the interpreter when the compiled
// loop does not cover the program or gives up during the run. VANTREL_ROW_LOOP=interpreted forces the
// interpreter and VANTREL_ROW_LOOP=compiled makes giving up an error, so tests can hold both loops to
// the same results.
enum class RowLoopChoice { Automatic, Interpreted, Compiled };

RowLoopChoice row_loop_choice() {
    // Read once per run; an unset variable or any unrecognised value means Automatic.
    const char* choice = std::getenv("VANTREL_ROW_LOOP");
    if (choice == nullptr) return RowLoopChoice::Automatic;
    const std::string_view text(choice);
    if (text == "interpreted") return RowLoopChoice::Interpreted;
    if (text == "compiled") return RowLoopChoice::Compiled;
    return RowLoopChoice::Automatic;
}

// The output side of a run: one collector per target and the emitter that routes rows to them.
struct OutputSide {
    std::unique_ptr<output::OutputCollectors> collectors;
    std::unique_ptr<OutputEmitter> emitter;
};

std::expected<OutputSide, DriverFailure> shaped_output_side(output::OutputCollectors collectors,
                                                            const LoweredProgram& program, const ProgramFacts& facts,
                                                            const SourceSetup& setup,
                                                            std::span<const std::string> mutable_columns,
                                                            EvalRuntimeState& state) {
    OutputSide side;
    // The emitter is built over *collectors, so the collectors sit on the heap, where moving
    // OutputSide leaves their address unchanged.
    side.collectors = std::make_unique<output::OutputCollectors>(std::move(collectors));
    side.emitter = std::make_unique<OutputEmitter>(program.default_target, program.output_targets,
                                                   program.effective_output_options, program_projection_lists(facts),
                                                   output::AutomaticNames(facts.automatic_names), *side.collectors);
    if (auto shaped = shape_output_targets(setup, mutable_columns, state, *side.emitter); !shaped) {
        return std::unexpected(std::move(shaped.error()));
    }
    return side;
}

}  // namespace

// Splits the nanoseconds into whole seconds and a remainder before converting. For example,
// 1'500'000 ns gives 0 s plus 0.0015 s, which is 1.5 ms.
double elapsed_ms(Clock::time_point start, Clock::time_point end) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    const auto seconds = nanos / 1'000'000'000;
    const auto fraction = nanos % 1'000'000'000;
    return (static_cast<double>(seconds) + static_cast<double>(fraction) / 1e9) * 1000.0;
}

std::expected<DriverOutcome, DriverFailure> run_lowered_program(PyObject* payload, const LoweredProgram& program,
                                                                Clock::time_point import_start) {
    // Skipped statements are refused before any part of the payload is read.
    if (auto refused = refuse_skipped_statements(program); !refused) return std::unexpected(std::move(refused.error()));

    const ProgramFacts facts = collect_program_facts(program);
    // A program needs at least one SET dataset, and this is checked before the payload is parsed.
    if (facts.set_datasets.empty()) {
        return diagnostic("RUNTIME_SET_DATASET_NOT_FOUND", "statement:set",
                          "SET statement requires at least one input dataset.");
    }

    auto preparation = parse_preparation_kind(payload);
    if (!preparation) return python_error(std::move(preparation.error()));

    auto plan = read_execution_plan(payload);
    if (!plan) return python_error(std::move(plan.error()));
    std::vector<std::string> source_slot_order;
    // A prepared merge skips the plan check and keeps an empty slot order. Otherwise a given plan
    // may refuse the program with its own failure, or set the order of the source slots.
    if (*preparation != PreparationKind::PreparedMerge && plan->has_value()) {
        auto check = check_row_loop_plan((*plan)->get());
        if (!check) return python_error(py::PyError::value_error(check.error()));
        // A refusal from the plan already is a DriverFailure and is returned as it is.
        if (check->refusal) return std::unexpected(DriverFailure{std::move(*check->refusal)});
        source_slot_order = std::move(check->source_slot_order);
    }

    auto inputs = read_payload_inputs(payload);
    if (!inputs) return python_error(std::move(inputs.error()));
    // Callables are read before the sources are set up, so a bad registry fails without opening
    // any streams.
    auto callables = read_apply_registry(inputs->apply_registry);
    if (!callables) return python_error(std::move(callables.error()));
    FormatCatalog catalog;
    // Inputs without a catalog leave an empty FormatCatalog.
    if (inputs->format_catalog) {
        auto parsed = parse_format_catalog_payload(inputs->format_catalog->get());
        if (!parsed) return python_error(std::move(parsed.error()));
        catalog = std::move(*parsed);
    }

    auto setup = set_up_sources(facts, *preparation, inputs->input_streams.get(), source_slot_order);
    if (!setup) return std::unexpected(std::move(setup.error()));

    // Without a plan, the output builders receive nullptr.
    PyObject* plan_object = plan->has_value() ? (*plan)->get() : nullptr;
    auto collectors = output::initialize_output_builders(plan_object, program.output_targets, setup->registry);
    if (!collectors) {
        return diagnostic("ROW_LOOP_UNSUPPORTED_PLAN", "output_handoff_plan",
                          "Engine output handoff plan resolution failed: " + collectors.error());
    }

    EvalRuntimeState state;
    state.source_registry = setup->registry;
    state.apply_registry = std::move(*callables);
    state.format_catalog = std::move(catalog);
    // The names the typed statements assign; both target shaping and the row loop need them.
    const std::vector<std::string> mutable_columns = collect_typed_mutable_column_names(program.statements);

    // Checked after setup, so a setup failure is reported first.
    if (!input_options_consumed(facts)) {
        return diagnostic("RUNTIME_PREPARED_INPUT_OPTION_REMAINING", "statement:set",
                          "Input dataset options must be consumed by Arrow preparation before native row execution.");
    }

    auto side = shaped_output_side(std::move(*collectors), program, facts, *setup, mutable_columns, state);
    if (!side) return std::unexpected(std::move(side.error()));

    DriverOutcome outcome;
    const auto rows_started = Clock::now();
    // Import time runs from the caller's start through setup and target shaping, up to the first
    // row.
    outcome.metrics.input_import_ms = elapsed_ms(import_start, rows_started);

    const RowLoopProgram loop_program{facts, program.statements, mutable_columns, program.suppress_implicit_output};
    const RowLoopChoice choice = row_loop_choice();
    bool compiled_ran = false;
    // In both Automatic and Compiled modes, the compiled loop is tried first.
    if (choice != RowLoopChoice::Interpreted) {
        auto compiled = compiled::run_compiled_row_loop(loop_program, setup->sources, setup->registry, *side->emitter);
        if (compiled) {
            compiled_ran = true;
        } else if (choice == RowLoopChoice::Compiled) {
            // In Compiled mode, giving up becomes a Python value error instead of a fallback.
            return python_error(py::PyError::value_error(compiled.error()));
        } else {
            // The interpreter runs the program from the start, into fresh collectors.
            auto fresh = output::initialize_output_builders(plan_object, program.output_targets, setup->registry);
            if (!fresh) return python_error(py::PyError::value_error(fresh.error()));
            // Reassigning side discards the collectors and emitter that the compiled attempt may
            // already have filled.
            side = shaped_output_side(std::move(*fresh), program, facts, *setup, mutable_columns, state);
            if (!side) return std::unexpected(std::move(side.error()));
        }
    }
    // Runs when the interpreter was forced, or when the compiled loop gave up in Automatic mode.
    if (!compiled_ran) {
        if (auto ran = run_row_loop(loop_program, setup->sources, state, *side->emitter); !ran) {
            return std::unexpected(std::move(ran.error()));
        }
    }
    // Row execution time includes any failed compiled attempt as well as the interpreter's rerun.
    const auto export_started = Clock::now();
    outcome.metrics.row_execution_ms = elapsed_ms(rows_started, export_started);

    // An export failure is reported as a diagnostic, not as a Python error.
    auto streams = output::export_output_streams(*side->collectors);
    if (!streams) {
        return diagnostic("RUNTIME_ENGINE_NATIVE_EXECUTION_FAILED", "output_streams",
                          "Engine native runtime failed to export output streams: " + streams.error());
    }
    outcome.output_streams = std::move(*streams);
    outcome.metrics.output_export_ms = elapsed_ms(export_started, Clock::now());
    return outcome;
}

}  // namespace vantrel::runtime
