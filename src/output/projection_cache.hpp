#pragma once
// Output projection without rebuilding the projected layout on every row. A target's KEEP/DROP/RENAME
// lists are fixed for the run, and a source's row keeps its layout from row to row, so the projected
// layout is built once per input layout; each row then only refreshes the projected row's position and
// values, carrying written values over to renamed columns exactly as a fresh projection would.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "output/projection_lists.hpp"
#include "row_view/logical_row_view.hpp"

namespace vantrel::output {

class ProjectionCache {
public:
    // The row as the target sees it: `view` itself when no list applies, else the cached projection
    // refreshed for the current row (valid until the next call).
    Result<const row_view::LogicalRowView*> project(const row_view::LogicalRowView& view, const ProjectionLists& program,
                                                    const ProjectionLists& target);

private:
    // A written value carried to a kept column's new name: taken from under its old name, else from
    // under its new name (normalised names).
    struct Carry {
        std::string old_normalized;
        std::string new_normalized;
    };
    using Pass = std::vector<Carry>;

    bool built_from(const row_view::LogicalRowView& view) const noexcept;
    Status rebuild(const row_view::LogicalRowView& view, const ProjectionLists& program, const ProjectionLists& target);
    void refresh(const row_view::LogicalRowView& view);

    std::optional<row_view::LogicalRowView> projected_;
    std::vector<row_view::LogicalColumn> input_columns_;
    std::vector<const void*> input_fields_;
    const void* input_registry_ = nullptr;
    std::vector<Pass> passes_;
    std::vector<std::pair<std::size_t, cells::OwnedValue>> carried_;
};

}  // namespace vantrel::output
