#pragma once
// Statements run the way the row loop runs them, for tests: an output router that records what it
// is given, and a small row loop with RETAIN restore and save around the statements.

#include <span>
#include <string>
#include <vector>

#include "expressions/scalar_render.hpp"
#include "runtime/output_router.hpp"
#include "runtime/retain.hpp"
#include "runtime/statement_executor.hpp"
#include "runtime/statement_structure.hpp"
#include "runtime_row_fixture.hpp"

namespace vantrel::test {

using lowering::LoweredStatement;

// Records every OUTPUT as the space-joined target names (empty for the default target).
class RecordingOutput final : public runtime::OutputRouter {
public:
    Status route_typed_output(std::span<const lowering::LoweredDatasetReference> targets,
                              runtime::EvalRuntimeState&) override {
        std::string joined;
        for (const auto& target : targets) joined += (joined.empty() ? "" : " ") + target.name;
        if (joined == "broken") return fail(std::string("Output target is not declared: broken"));
        calls.push_back(joined);
        return {};
    }
    std::vector<std::string> calls;
};

// A small row loop: per source a logical row with the program's mutable columns, per row the reset,
// RETAIN restore, statements and RETAIN save. Each row shows the watched variables or the error.
inline std::vector<std::string> run_rows(const std::vector<std::string>& data, const std::vector<LoweredStatement>& program,
                                  const std::vector<std::string>& watched) {
    RuntimeRows rows(data, runtime::collect_typed_mutable_column_names(program));
    std::vector<const lowering::LoweredName*> retained;
    for (const LoweredStatement& statement : program) {
        if (const auto* names = std::get_if<lowering::LoweredNameList>(&statement.payload); names && statement.kind == "RETAIN") {
            for (const auto& name_entry : names->names) retained.push_back(&name_entry);
        }
    }
    RecordingOutput output;
    std::vector<std::string> shown_rows;
    for (std::size_t source = 0; source < data.size(); ++source) {
        rows.start_source(source);
        for (std::size_t row = 0; row < rows.row_count(source); ++row) {
            rows.move_to_row(row);
            if (auto restored = runtime::restore_retained_values(rows.state, retained); !restored) {
                shown_rows.push_back("error: " + restored.error());
                return shown_rows;
            }
            auto flags = runtime::execute_typed_statement_block(program, rows.state, output);
            if (!flags) {
                shown_rows.push_back("error: " + flags.error());
                return shown_rows;
            }
            if (auto saved = runtime::save_retained_values(rows.state, retained); !saved) {
                shown_rows.push_back("error: " + saved.error());
                return shown_rows;
            }
            std::string line;
            for (const std::string& variable : watched) {
                const ScalarValue value = rows.value_of(variable);
                line += (line.empty() ? "" : " ") + variable + "=" +
                        (value.is(ScalarKind::Number) ? *scalar_to_text(value) : shown(value));
            }
            shown_rows.push_back(line);
        }
    }
    return shown_rows;
}

}  // namespace vantrel::test
