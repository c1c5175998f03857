#pragma once
// The one way a row reaches an output dataset: OUTPUT statements and the implicit output at the end
// of a row both go through the emitter, which finds the declared target, applies the target's
// WHERE=, FIRSTOBS= and OBS= to the row and appends it to the target's collector.
//
// Everything that depends only on the program (target name forms, projection lists, compiled WHERE=
// conditions, count keys) is prepared when the emitter is built, so emitting a row allocates nothing
// beyond the collected values themselves.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "expressions/where_eval.hpp"
#include "lowering/lowered_program.hpp"
#include "output/output_targets.hpp"
#include "output/projection_cache.hpp"
#include "output/projection_lists.hpp"
#include "row_view/logical_row_view.hpp"
#include "row_view/name_table.hpp"
#include "runtime/output_router.hpp"

namespace vantrel::runtime {

struct EvalRuntimeState;
struct ProgramFacts;

// A declared target with its effective dataset options, ready for routing.
struct OutputTargetRoute {
    std::string name;        // as declared
    std::string lower_name;  // key of its options and of its row count; shown in option errors
    std::string count_key;   // "output:{lower_name}"
    output::ProjectionLists lists;
    std::optional<expressions::CompiledWhere> where;
    std::optional<std::int64_t> firstobs;
    std::optional<std::int64_t> obs;
    // The row as this target sees it, rebuilt only when the row's layout changes.
    output::ProjectionCache projection;
    // The target's collector (collectors are created before the emitter and never move).
    output::OutputBuilderAccumulator* collector = nullptr;
};

class OutputEmitter final : public OutputRouter {
public:
    OutputEmitter(std::optional<std::string> default_target, const std::vector<std::string>& declared_targets,
                  const std::map<std::string, lowering::AstDatasetRefOptions>& effective_options,
                  output::ProjectionLists program_lists, output::AutomaticNames automatic_names,
                  output::OutputCollectors& collectors);

    // An OUTPUT statement: each distinct target once, in order; the first failure stops it.
    Status route_typed_output(std::span<const lowering::LoweredDatasetReference> targets,
                              EvalRuntimeState& state) override;

    // Offers the current row to one target (none: the default target).
    Status emit(std::optional<std::string_view> target, EvalRuntimeState& state);

    // Lets every declared target take its shape from a source's view before the row loop.
    Status shape_targets_from_view(const row_view::LogicalRowView& view);

    const std::vector<OutputTargetRoute>& routes() const noexcept { return routes_; }
    std::vector<OutputTargetRoute>& routes() noexcept { return routes_; }
    const std::optional<std::string>& default_target() const noexcept { return default_target_; }
    const output::ProjectionLists& program_lists() const noexcept { return program_lists_; }
    // The route position of a target name (none: undeclared).
    std::optional<std::size_t> resolve_route(std::string_view name);

private:
    const std::string& normalized_reference(const lowering::LoweredDatasetReference& reference);
    Status emit_to(OutputTargetRoute& route, EvalRuntimeState& state);

    std::optional<std::string> default_target_;
    std::vector<OutputTargetRoute> routes_;
    output::ProjectionLists program_lists_;
    output::AutomaticNames automatic_names_;
    output::OutputCollectors& collectors_;
    // Target names as the program writes them, resolved once: name -> route position (none: undeclared).
    row_view::NameMap<std::optional<std::size_t>> resolved_names_;
    // Dataset references of OUTPUT statements live as long as the program: their normalised names are
    // computed on first use.
    std::unordered_map<const lowering::LoweredDatasetReference*, std::string> reference_names_;
    std::vector<std::string_view> emitted_scratch_;
};

// The program's KEEP, DROP and RENAME statements as output projection lists.
output::ProjectionLists program_projection_lists(const ProgramFacts& facts);
// The lists of a target's dataset options.
output::ProjectionLists target_projection_lists(const lowering::AstDatasetRefOptions& options);

// Whether the row a target is offered as its `count`-th (from 1) lies in the window FIRSTOBS= and
// OBS= leave: count >= first and count < first + obs, without computing first + obs (which may
// overflow).
bool within_output_window(std::uint64_t count, std::int64_t first, std::optional<std::int64_t> obs) noexcept;

// An OUTPUT statement's dataset name as a target key: trimmed, upper-cased, "WORK." prefix dropped.
std::string normalize_output_reference_name(std::string_view name);

}  // namespace vantrel::runtime
