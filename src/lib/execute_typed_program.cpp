/*
 * Runs a parsed program and fills the result dictionary. The program is lowered and run by the
 * driver, and then the phase timings, the output streams and the diagnostics list are stored under
 * their keys. Lowering failures and driver Diagnostics become diagnostic records in an otherwise
 * normal result. Python errors from the driver are returned as errors to be raised.
 */
#include "lib/execute_typed_program.hpp"

#include "lib/diag.hpp"
#include "lowering/lower_program.hpp"
#include "python/objects.hpp"
#include "runtime/driver.hpp"

namespace vantrel::lib {

namespace {

// Converts the three phase durations into a dict of floats keyed by phase name, in input, row,
// output order.
py::PyResult<py::Ref> metrics_dict(const runtime::PhaseMetrics& metrics) {
    auto dict = py::new_dict();
    if (!dict) return dict;
    const std::pair<const char*, double> entries[] = {{"input_import_ms", metrics.input_import_ms},
                                                      {"row_execution_ms", metrics.row_execution_ms},
                                                      {"output_export_ms", metrics.output_export_ms}};
    for (const auto& [key, value] : entries) {
        auto number = py::make_float(value);
        if (!number) return number;
        if (auto status = py::dict_set(dict->get(), key, number->get()); !status) {
            return std::unexpected(std::move(status.error()));
        }
    }
    return dict;
}

}  // namespace

py::PyResult<py::Ref> execute_typed_program(PyObject* payload, PyObject* result, PyObject* diagnostics,
                                            typed_ast::TypedAstPayload program, runtime::Clock::time_point started) {
    auto lowered = lowering::lower_program(std::move(program));
    if (!lowered) return invalid_ast_payload_result(result, diagnostics, lowered.error());

    auto outcome = runtime::run_lowered_program(payload, *lowered, started);
    if (!outcome) {
        // The driver's error is either a Diagnostic, which is reported inside the result, or a
        // PyError, which is raised.
        if (auto* record = std::get_if<runtime::Diagnostic>(&outcome.error())) {
            return result_with_diagnostic(result, diagnostics, record->code, record->location, record->message);
        }
        // Any error that is not a Diagnostic must be the PyError alternative.
        return std::unexpected(std::move(std::get<py::PyError>(outcome.error())));
    }

    auto metrics = metrics_dict(outcome->metrics);
    if (!metrics) return metrics;
    if (auto status = py::dict_set(result, "phase_metrics", metrics->get()); !status) {
        return std::unexpected(std::move(status.error()));
    }
    if (auto status = py::dict_set(result, "output_streams", outcome->output_streams.get()); !status) {
        return std::unexpected(std::move(status.error()));
    }
    // The list is stored here as well, so the key is present even when no diagnostic was added.
    if (auto status = py::dict_set(result, "diagnostics", diagnostics); !status) {
        return std::unexpected(std::move(status.error()));
    }
    return py::Ref::borrow(result);
}

}  // namespace vantrel::lib
