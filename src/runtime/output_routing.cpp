/*
 * Sends the row of an OUTPUT statement to its declared targets. At construction, OutputEmitter
 * builds one route per declared target, holding its lower-cased name, counter key, collector,
 * KEEP/DROP/RENAME lists, compiled WHERE=, FIRSTOBS= and OBS=. Each route_typed_output call maps
 * references to routes, filters the projected row with WHERE=, counts rows against the
 * FIRSTOBS/OBS window in the state's output_row_counts, and appends the projected view to the
 * route's collector. Resolved names and normalized references are cached for the life of the
 * emitter.
 */
#include "runtime/output_routing.hpp"

#include <algorithm>

#include "common/normalized_name.hpp"
#include "common/unicode.hpp"
#include "output/projection.hpp"
#include "runtime/eval_runtime_state.hpp"
#include "runtime/program_facts.hpp"

namespace vantrel::runtime {
namespace {

// For example, route "out" and message "x" give "Invalid dataset option for output 'out': x".
std::string option_error(const OutputTargetRoute& route, std::string_view message) {
    std::string text = "Invalid dataset option for output '";
    text += route.lower_name;
    text += "': ";
    text += message;
    return text;
}

output::ProjectionLists lists_of(std::vector<std::string> keep, std::vector<std::string> drop,
                                 const lowering::RenameMap& rename) {
    output::ProjectionLists lists{std::move(keep), std::move(drop), {}};
    lists.rename.assign(rename.begin(), rename.end());
    // The map's iteration order is arbitrary; a stable order keeps projection results reproducible.
    std::sort(lists.rename.begin(), lists.rename.end());
    return lists;
}


}  // namespace

// count is 1-based. With first 3 and obs 2, counts 3 and 4 pass (3-3=0<2, 4-3=1<2), while counts
// 1, 2 and 5 fail. Without obs, every count from first onward passes. first is cast to unsigned,
// so emit_to rejects FIRSTOBS below 1 before calling.
bool within_output_window(std::uint64_t count, std::int64_t first, std::optional<std::int64_t> obs) noexcept {
    if (count < static_cast<std::uint64_t>(first)) return false;
    return !obs || count - static_cast<std::uint64_t>(first) < static_cast<std::uint64_t>(*obs);
}

// After normalization a leading "WORK." is dropped; for example, a normalized "WORK.OUT" becomes
// "OUT".
std::string normalize_output_reference_name(std::string_view name) {
    std::string key = common::normalize_name(name);
    if (key.size() > 4 && key.starts_with("WORK.")) key.erase(0, 5);
    return key;
}

output::ProjectionLists program_projection_lists(const ProgramFacts& facts) {
    std::vector<std::string> keep;
    std::vector<std::string> drop;
    // The lists carry names in their written form, not their upper-cased form.
    for (const lowering::LoweredName* name : facts.keep) keep.push_back(name->name.written);
    for (const lowering::LoweredName* name : facts.drop) drop.push_back(name->name.written);
    return lists_of(std::move(keep), std::move(drop), facts.rename_map);
}

output::ProjectionLists target_projection_lists(const lowering::AstDatasetRefOptions& options) {
    return lists_of(options.keep_vars, options.drop_vars, options.rename_map);
}

OutputEmitter::OutputEmitter(std::optional<std::string> default_target, const std::vector<std::string>& declared_targets,
                             const std::map<std::string, lowering::AstDatasetRefOptions>& effective_options,
                             output::ProjectionLists program_lists, output::AutomaticNames automatic_names,
                             output::OutputCollectors& collectors)
    : default_target_(std::move(default_target)),
      program_lists_(std::move(program_lists)),
      automatic_names_(std::move(automatic_names)),
      collectors_(collectors) {
    // Options are looked up by lower-cased target name, whatever case the program keyed them by.
    std::unordered_map<std::string, const lowering::AstDatasetRefOptions*> options_by_lower_name;
    // If two keys differ only in case, the one later in the map's order overwrites the earlier.
    for (const auto& [key, options] : effective_options) options_by_lower_name[common::to_lower(key)] = &options;

    routes_.reserve(declared_targets.size());
    for (const std::string& target : declared_targets) {
        OutputTargetRoute route;
        route.name = target;
        route.lower_name = common::to_lower(target);
        route.count_key = "output:" + route.lower_name;
        // The collector may be null here. That is only checked when a row reaches this route, so
        // an unmatched target fails only if something is output to it.
        route.collector = collectors_.find(target);
        if (auto found = options_by_lower_name.find(route.lower_name); found != options_by_lower_name.end()) {
            const lowering::AstDatasetRefOptions& options = *found->second;
            route.lists = target_projection_lists(options);
            // WHERE= is compiled once per route, not once per row.
            if (options.where_expr) route.where = expressions::compile_where(*options.where_expr);
            route.firstobs = options.firstobs;
            route.obs = options.obs;
        }
        routes_.push_back(std::move(route));
    }
}

// A name that resolves to no route is cached as absent too, so a repeated unknown name is not
// resolved again.
std::optional<std::size_t> OutputEmitter::resolve_route(std::string_view name) {
    if (auto cached = resolved_names_.find(name); cached != resolved_names_.end()) return cached->second;
    std::vector<std::string> declared;
    declared.reserve(routes_.size());
    for (const OutputTargetRoute& route : routes_) declared.push_back(route.name);
    const std::string resolved = output::resolve_declared_target_name(name, declared);
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        if (routes_[i].name == resolved) {
            position = i;
            break;
        }
    }
    resolved_names_.emplace(std::string(name), position);
    return position;
}

// The cache is keyed by the reference's address, so it assumes each reference object stays at one
// address while the emitter is in use.
const std::string& OutputEmitter::normalized_reference(const lowering::LoweredDatasetReference& reference) {
    auto found = reference_names_.find(&reference);
    if (found == reference_names_.end()) {
        found = reference_names_.emplace(&reference, normalize_output_reference_name(reference.name)).first;
    }
    return found->second;
}

Status OutputEmitter::route_typed_output(std::span<const lowering::LoweredDatasetReference> targets,
                                         EvalRuntimeState& state) {
    if (targets.empty()) return emit(std::nullopt, state);
    emitted_scratch_.clear();
    for (const lowering::LoweredDatasetReference& reference : targets) {
        const std::string& name = normalized_reference(reference);
        // Two references that normalize to the same key get the row only once per statement.
        if (std::find(emitted_scratch_.begin(), emitted_scratch_.end(), name) != emitted_scratch_.end()) continue;
        emitted_scratch_.push_back(name);
        // The first failing target stops the statement; targets earlier in the list have already
        // received the row.
        if (auto status = emit(name, state); !status) return status;
    }
    return {};
}

Status OutputEmitter::emit(std::optional<std::string_view> target, EvalRuntimeState& state) {
    if (!target) {
        if (!default_target_) return fail("No default output target is declared");
        target = *default_target_;
    }
    auto position = resolve_route(*target);
    if (!position) return fail("Output target is not declared: " + std::string(*target));
    return emit_to(routes_[*position], state);
}

Status OutputEmitter::emit_to(OutputTargetRoute& route, EvalRuntimeState& state) {
    // Options are validated on every emit rather than at construction.
    if (route.firstobs && *route.firstobs < 1) {
        return fail(option_error(route, "dataset option FIRSTOBS= must be positive"));
    }
    if (route.obs && *route.obs < 0) {
        return fail(option_error(route, "dataset option OBS= must be non-negative"));
    }

    // The row as this target sees it: projected once, used by WHERE= and by the append.
    const row_view::LogicalRowView* projected = nullptr;
    // WHERE= runs before the counter, so rows it rejects do not count toward FIRSTOBS or OBS.
    if (route.where) {
        if (!state.logical_row) {
            return fail(option_error(route, "logical row view is required for output WHERE= evaluation"));
        }
        auto view = route.projection.project(*state.logical_row, program_lists_, route.lists);
        if (!view) return fail(option_error(route, view.error()));
        projected = *view;
        auto passes = expressions::evaluate_where(*route.where, *projected);
        if (!passes) return fail(option_error(route, passes.error()));
        if (!*passes) return {};
    }

    if (route.firstobs || route.obs) {
        auto counter = state.output_row_counts.find(route.count_key);
        if (counter == state.output_row_counts.end()) {
            counter = state.output_row_counts.emplace(route.count_key, 0).first;
        }
        // The counter grows even for rows outside the window. For example, with FIRSTOBS=2, the
        // first offered row makes count 1 and is skipped, and the second makes count 2 and is
        // appended.
        const std::uint64_t count = ++counter->second;
        if (!within_output_window(count, route.firstobs.value_or(1), route.obs)) return {};
    }

    if (route.collector == nullptr) return fail("output target is not declared: " + route.name);
    if (!state.logical_row) return fail("logical row view is required for output projection");
    // The projection made for WHERE= is reused, so a route with WHERE= projects only once per row.
    if (projected == nullptr) {
        auto view = route.projection.project(*state.logical_row, program_lists_, route.lists);
        if (!view) return fail(std::move(view.error()));
        projected = *view;
    }
    return output::append_view_to_collector(*route.collector, *projected, automatic_names_);
}

// Shapes every declared target from the same view, in route order, and stops at the first failure.
Status OutputEmitter::shape_targets_from_view(const row_view::LogicalRowView& view) {
    for (const OutputTargetRoute& route : routes_) {
        if (auto status = output::ensure_output_target_shape_from_view(collectors_, route.name, view, program_lists_,
                                                                       route.lists, automatic_names_);
            !status) {
            return status;
        }
    }
    return {};
}

}  // namespace vantrel::runtime
