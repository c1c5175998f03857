/*
 * Builds and shapes the per-target collectors that gather output rows. initialize_output_builders
 * makes one OutputBuilderAccumulator per declared target. When the execution plan carries an
 * output handoff plan, it applies that target's projected columns, renames and type expectations.
 * Before rows are appended, ensure_projected_shape grows a collector's column list from each
 * view's visible names and records the input field behind each column. It caches the last layout,
 * so a view with the same layout costs a single stamp comparison. Name lookups go through
 * ASCII-lower-cased keys, while the column list keeps each name as first seen.
 */
#include "output/output_targets.hpp"

#include "common/normalized_name.hpp"
#include "common/unicode.hpp"
#include "output/handoff_target_spec.hpp"
#include "output/plan_reader.hpp"
#include "typed_ast/dataset_key.hpp"
#include "output/projection.hpp"
#include "python/objects.hpp"

namespace vantrel::output {

// Duplicates are detected by exact name only. For names differing only in case, such as 'Id' then
// 'ID', both columns are added, and the lower-case index keeps pointing at the first.
void OutputBuilderAccumulator::add_column(std::string name) {
    for (const OutputColumn& column : columns_) {
        if (column.name == name) return;
    }
    // columns_.size(), read before the push_back below, is the position the new column will take.
    column_by_lower_name_.try_emplace(common::ascii_lower(name), columns_.size());
    OutputColumn column;
    column.normalized = common::normalize_name(name);
    column.name = std::move(name);
    // Padding with row_count_ nulls keeps every column as long as the rows already counted.
    column.values.push_nulls(row_count_);
    columns_.push_back(std::move(column));
}

std::optional<std::size_t> OutputBuilderAccumulator::find_column_ignoring_case(std::string_view name) const {
    auto it = column_by_lower_name_.find(common::ascii_lower(name));
    if (it == column_by_lower_name_.end()) return std::nullopt;
    return it->second;
}

const std::string* OutputBuilderAccumulator::rename_source(std::string_view output_name) const {
    auto it = rename_sources_.find(common::ascii_lower(output_name));
    return it == rename_sources_.end() ? nullptr : &it->second;
}

const std::string* OutputBuilderAccumulator::type_expectation(std::string_view output_name) const {
    auto it = type_expectations_.find(output_name);
    return it == type_expectations_.end() ? nullptr : &it->second;
}

const RecordedSourceField* OutputBuilderAccumulator::source_field(std::string_view output_name) const {
    auto it = source_fields_.find(common::ascii_lower(output_name));
    return it == source_fields_.end() ? nullptr : &it->second;
}

// The first field recorded under a lower-cased name wins, and its spelling is kept in column_name.
// A later field is accepted when it is the same pointer or the same field apart from its name; any
// other field is reported as a conflict.
Status OutputBuilderAccumulator::record_source_field(std::string_view column_name, const arrow::FieldPtr& field) {
    auto [it, inserted] =
        source_fields_.try_emplace(common::ascii_lower(column_name), RecordedSourceField{std::string(column_name), field});
    if (inserted || it->second.field == field || arrow::same_field_ignoring_name(*it->second.field, *field)) {
        return {};
    }
    return fail("output column '" + std::string(column_name) + "' has incompatible source field ownership");
}

// A non-empty projected list fixes the columns, and ensure_projected_shape then adds none from
// views. Renames are stored backwards, from lower-cased output name to source name, and a later
// pair for the same key replaces the earlier one. Type expectations keep their exact names.
void OutputBuilderAccumulator::apply_spec(std::vector<std::string> projected_columns,
                                          const std::vector<std::pair<std::string, std::string>>& rename_map,
                                          std::vector<std::pair<std::string, std::string>> type_expectations) {
    fixed_columns_ = !projected_columns.empty();
    for (std::string& name : projected_columns) add_column(std::move(name));
    for (const auto& [source, output] : rename_map) {
        rename_sources_.insert_or_assign(common::ascii_lower(output), source);
    }
    for (auto& [column, type] : type_expectations) {
        type_expectations_.insert_or_assign(std::move(column), std::move(type));
    }
}

// A nonzero stamp equal to the view's stamp answers at once, and zero means no stamp is cached.
// Otherwise names and field pointers are compared position by position with the remembered layout.
// On a match the view's stamp is cached through the mutable member, so later rows with that stamp
// skip the loop. Assumes source_fields() has at least as many entries as columns().
bool OutputBuilderAccumulator::shaped_from(const row_view::LogicalRowView& view) const noexcept {
    if (shaped_stamp_ != 0 && view.layout_stamp() == shaped_stamp_) return true;
    const auto& columns = view.columns();
    if (columns.size() != shaped_layout_.size()) return false;
    const auto& fields = view.source_fields();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (shaped_layout_[i].second != fields[i].get() || shaped_layout_[i].first != columns[i].name) return false;
    }
    shaped_stamp_ = view.layout_stamp();
    return true;
}

// Only names and raw field pointers are kept, so a layout matches only while the same field
// objects are in use.
void OutputBuilderAccumulator::remember_shape(const row_view::LogicalRowView& view) {
    shaped_stamp_ = view.layout_stamp();
    shaped_layout_.clear();
    const auto& columns = view.columns();
    const auto& fields = view.source_fields();
    for (std::size_t i = 0; i < columns.size(); ++i) shaped_layout_.emplace_back(columns[i].name, fields[i].get());
}

// Exact, case-sensitive match on the declared name, found by a linear scan.
OutputBuilderAccumulator* OutputCollectors::find(std::string_view target) noexcept {
    for (auto& [name, collector] : entries_) {
        if (name == target) return &collector;
    }
    return nullptr;
}

const OutputBuilderAccumulator* OutputCollectors::find(std::string_view target) const noexcept {
    for (const auto& [name, collector] : entries_) {
        if (name == target) return &collector;
    }
    return nullptr;
}

// Replacing in place keeps the target at its original position in declaration order.
void OutputCollectors::insert(std::string target, OutputBuilderAccumulator collector) {
    if (OutputBuilderAccumulator* existing = find(target)) {
        *existing = std::move(collector);
        return;
    }
    entries_.emplace_back(std::move(target), std::move(collector));
}

Result<OutputCollectors> initialize_output_builders(PyObject* execution_plan, const std::vector<std::string>& targets,
                                                    const sources::RegistryPtr& registry) {
    std::optional<py::Ref> handoff_plan;
    // Without an execution plan, or with the entry absent or None, every collector starts with
    // open columns and takes its columns from views.
    if (execution_plan != nullptr) {
        auto plan = get_attr_or_item(execution_plan, "output_handoff_plan");
        if (!plan) return fail(std::move(plan.error()));
        // A plan that says None has no handoff entries.
        if (plan->has_value() && !py::is_none((*plan)->get())) handoff_plan = std::move(**plan);
    }
    OutputCollectors collectors;
    for (const std::string& target : targets) {
        OutputBuilderAccumulator collector(registry);
        if (handoff_plan) {
            // A read error for any single target aborts the whole initialization.
            auto spec = read_handoff_target_spec(handoff_plan->get(), target);
            if (!spec) return fail(std::move(spec.error()));
            // A target the plan has no spec for keeps an open column list.
            if (spec->has_spec()) {
                collector.apply_spec(std::move(spec->projected_columns), spec->rename_map,
                                     std::move(spec->type_expectations));
            }
        }
        // A target declared twice keeps the collector built last, at the position of its first
        // declaration.
        collectors.insert(target, std::move(collector));
    }
    return collectors;
}

std::string resolve_declared_target_name(std::string_view name, const std::vector<std::string>& declared) {
    // First pass: lower-case both names fully, so any case variant returns the declared spelling.
    const std::string lowered = common::to_lower(name);
    for (const std::string& candidate : declared) {
        if (common::to_lower(candidate) == lowered) return candidate;
    }
    // An OUTPUT statement hands over its target as a dataset key (upper case, WORK. removed), which a
    // target declared as work.out never equals ignoring case: match such a name by key as well.
    const std::string key = typed_ast::dataset_key(name);
    for (const std::string& candidate : declared) {
        if (typed_ast::dataset_key(candidate) == key) return candidate;
    }
    // With no match, the name comes back as given, in its own case.
    return std::string(name);
}

Status ensure_projected_shape(OutputBuilderAccumulator& collector, const row_view::LogicalRowView& view,
                              const AutomaticNames& automatic_names) {
    // The rest is skipped when this view's layout matches the last one shaped.
    if (collector.shaped_from(view)) return {};
    const auto& columns = view.columns();
    const auto& fields = view.source_fields();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i].name;
        // A column is added only while the collector's columns are open and no existing column
        // matches it ignoring case. Its input field, when the view has one, is recorded either
        // way.
        if (automatic_names.contains(name)) continue;
        if (!collector.fixed_columns() && !collector.find_column_ignoring_case(name)) {
            collector.add_column(name);
        }
        if (fields[i]) {
            // A conflicting record returns before remember_shape runs, so the next row with this
            // layout is shaped again and fails again.
            if (auto recorded = collector.record_source_field(name, fields[i]); !recorded) return recorded;
        }
    }
    collector.remember_shape(view);
    return {};
}

Status ensure_output_target_shape_from_view(OutputCollectors& collectors, std::string_view target,
                                            const row_view::LogicalRowView& view, const ProjectionLists& program,
                                            const ProjectionLists& target_lists, const AutomaticNames& automatic_names) {
    // Projects through the program lists and then the target lists, as appending a row does, so
    // the shape matches what rows will later produce.
    auto projected = project_output_view(view, program, target_lists);
    if (!projected) return fail(std::move(projected.error()));
    OutputBuilderAccumulator* collector = collectors.find(target);
    if (collector == nullptr) return fail("output target is not declared: " + std::string(target));
    return ensure_projected_shape(*collector, projected->view(), automatic_names);
}

}  // namespace vantrel::output
