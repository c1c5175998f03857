/*
 * Applies keep, drop and rename lists to logical row views and appends the resulting rows to
 * output collectors. project_output_view copies the view only when there is a list to apply. It
 * applies the program's lists before the target's, so target lists see names as the program left
 * them. append_view_to_collector shapes the collector from the projected view, pushes exactly one
 * value into each collector column and then counts the row, so all columns stay equal in length.
 * kept_column_names reports, for one list set, which names survive and what they are renamed to,
 * with names matched ignoring ASCII case.
 */
#include "output/projection.hpp"

#include "common/normalized_name.hpp"

namespace vantrel::output {
namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names) {
        if (common::equals_ignore_ascii_case(candidate, name)) return true;
    }
    return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> kept_column_names(const std::vector<row_view::LogicalColumn>& columns,
                                                                   const ProjectionLists& lists) {
    std::vector<std::pair<std::string, std::string>> kept;  // old name, new name
    for (const row_view::LogicalColumn& column : columns) {
        // An empty keep list keeps everything. Drop is checked after keep, so a name in both lists
        // is dropped. The first rename entry that matches ignoring case wins. Example: keep {a,
        // b}, drop {b}, rename {A→x} over columns a, b, c yields only the pair (a, x).
        if (!lists.keep.empty() && !listed(lists.keep, column.name)) continue;
        if (!lists.drop.empty() && listed(lists.drop, column.name)) continue;
        const std::string* new_name = &column.name;
        for (const auto& [old_name, renamed] : lists.rename) {
            if (common::equals_ignore_ascii_case(old_name, column.name)) {
                new_name = &renamed;
                break;
            }
        }
        kept.emplace_back(column.name, *new_name);
    }
    return kept;
}

namespace {

row_view::RowStatus apply(row_view::LogicalRowView& view, const ProjectionLists& lists) {
    return view.project_columns(lists.keep, lists.drop, lists.rename);
}

// Appends the column's value for the current row straight from where it lies (no intermediate copy).
Status append_column_value(OutputColumn& column, const row_view::LogicalRowView& view) {
    // Fast path: a column with a normalized key is looked up directly, passing the column's hints.
    // A blank name, whose key is empty, goes straight to the general resolve.
    if (!column.normalized.empty()) {
        if (const ScalarValue* scalar = view.scalar_or_null(column.normalized, column.hints)) {
            column.values.push(*scalar);
            return {};
        }
    }
    auto resolved = column.normalized.empty() ? view.resolve(column.name)
                                              : view.resolve_normalized(column.name, column.normalized, column.hints);
    if (!resolved) return fail(resolved.error().message());
    // A name the view cannot resolve is pushed as Null, which keeps this column aligned with the
    // row count.
    if (!resolved->has_value()) {
        column.values.push_null();
        return {};
    }
    const row_view::ResolvedValue& value = **resolved;
    // The value is pushed from whichever form it takes: a source scalar, an owned stored value, or
    // otherwise the source cell, which is dereferenced without a check.
    if (const ScalarValue* scalar = value.source_value()) {
        column.values.push(*scalar);
    } else if (const cells::OwnedValue* stored = value.stored_value()) {
        column.values.push(*stored);
    } else {
        column.values.push(*value.source_cell());
    }
    return {};
}

}  // namespace

Result<ProjectedView> project_output_view(const row_view::LogicalRowView& view, const ProjectionLists& program,
                                          const ProjectionLists& target) {
    // With no lists to apply, the view is borrowed rather than copied.
    if (program.empty() && target.empty()) return ProjectedView::borrow(view);
    row_view::LogicalRowView copy = view;
    if (auto status = apply(copy, program); !status) return fail(status.error().message());
    if (auto status = apply(copy, target); !status) return fail(status.error().message());
    return ProjectedView::own(std::move(copy));
}

Result<cells::OwnedValue> resolve_logical_value(const row_view::LogicalRowView& view, std::string_view name) {
    auto resolved = view.resolve(name);
    if (!resolved) return fail(resolved.error().message());
    // An absent name yields a default-constructed OwnedValue instead of an error.
    if (!resolved->has_value()) return cells::OwnedValue();
    return (*resolved)->to_owned();
}

Status append_projected_row_to_target(OutputCollectors& collectors, std::string_view target,
                                      const row_view::LogicalRowView* view, const ProjectionLists& program,
                                      const ProjectionLists& target_lists, const AutomaticNames& automatic_names) {
    OutputBuilderAccumulator* collector = collectors.find(target);
    if (collector == nullptr) return fail("output target is not declared: " + std::string(target));
    // The collector is checked before the view, so an undeclared target is reported even when no
    // view is given.
    if (view == nullptr) return fail("logical row view is required for output projection");
    auto projected = project_output_view(*view, program, target_lists);
    if (!projected) return fail(std::move(projected.error()));
    return append_view_to_collector(*collector, projected->view(), automatic_names);
}

Status append_view_to_collector(OutputBuilderAccumulator& collector, const row_view::LogicalRowView& projected,
                                const AutomaticNames& automatic_names) {
    // Shaping first ensures that any column added for this view already exists, back-filled with
    // nulls, before the loop pushes this row's value into it.
    if (auto shaped = ensure_projected_shape(collector, projected, automatic_names); !shaped) return shaped;
    for (OutputColumn& column : collector.columns()) {
        if (auto appended = append_column_value(column, projected); !appended) return appended;
    }
    collector.count_row();
    return {};
}

}  // namespace vantrel::output
