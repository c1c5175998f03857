#pragma once
// Sending one logical row to an output target: the row is shaped by the program's KEEP/DROP/RENAME
// and then the target's own, and one value per target column is appended to the target's collector.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells/owned_value.hpp"
#include "common/result.hpp"
#include "output/output_targets.hpp"
#include "output/projection_lists.hpp"
#include "row_view/logical_row_view.hpp"

namespace vantrel::output {

// The view as the output sees it: the caller's view itself when there is nothing to project,
// otherwise a projected copy (the caller's view is never changed).
class ProjectedView {
public:
    static ProjectedView borrow(const row_view::LogicalRowView& original) noexcept { return ProjectedView(&original); }
    static ProjectedView own(row_view::LogicalRowView&& projected) { return ProjectedView(std::move(projected)); }
    ProjectedView(ProjectedView&& other) noexcept
        : copy_(std::move(other.copy_)), view_(copy_ ? &*copy_ : other.view_) {}
    ProjectedView(const ProjectedView&) = delete;
    ProjectedView& operator=(const ProjectedView&) = delete;
    ProjectedView& operator=(ProjectedView&&) = delete;

    const row_view::LogicalRowView& view() const noexcept { return *view_; }

private:
    explicit ProjectedView(const row_view::LogicalRowView* original) noexcept : view_(original) {}
    explicit ProjectedView(row_view::LogicalRowView&& projected) : copy_(std::move(projected)), view_(&*copy_) {}

    std::optional<row_view::LogicalRowView> copy_;
    const row_view::LogicalRowView* view_;
};

// Which columns a list triple keeps and under which names, in column order, as (old name, new name):
// KEEP and DROP by the name before renaming, the first matching RENAME entry wins.
std::vector<std::pair<std::string, std::string>> kept_column_names(const std::vector<row_view::LogicalColumn>& columns,
                                                                   const ProjectionLists& lists);

Result<ProjectedView> project_output_view(const row_view::LogicalRowView& view, const ProjectionLists& program,
                                          const ProjectionLists& target);

// The column's value as an owned value: Null when the name is not visible; nested cells stay
// references.
Result<cells::OwnedValue> resolve_logical_value(const row_view::LogicalRowView& view, std::string_view name);

// Shapes the collector from an already projected row and appends one value per target column.
Status append_view_to_collector(OutputBuilderAccumulator& collector, const row_view::LogicalRowView& projected,
                                const AutomaticNames& automatic_names);

// Projects the row, shapes the target from it and appends one value per target column.
Status append_projected_row_to_target(OutputCollectors& collectors, std::string_view target,
                                      const row_view::LogicalRowView* view, const ProjectionLists& program,
                                      const ProjectionLists& target_lists, const AutomaticNames& automatic_names);

}  // namespace vantrel::output
