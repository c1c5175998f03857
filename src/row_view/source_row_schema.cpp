/*
 * Builds the logical row view of one registered source by binding each cursor column name to its
 * own slot, then lets LogicalRowView::from_schema check those columns against the registry.
 */
#include "row_view/source_row_schema.hpp"

#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::row_view {

Result<LogicalRowView> build_logical_row_schema_view(const sources::RegistryPtr& registry,
                                                     const sources::CursorPtr& cursor) {
    // A cursor without a source id cannot be bound, because every binding carries that id.
    if (!cursor->source_id()) return fail("source cursor is not registered in an execution registry");
    const sources::SourceId id = *cursor->source_id();
    std::vector<LogicalColumn> columns;
    columns.reserve(cursor->column_names().size());
    for (std::size_t slot = 0; slot < cursor->column_names().size(); ++slot) {
        columns.push_back(LogicalColumn{cursor->column_names()[slot], SourceBinding{id, slot}});
    }
    auto view = LogicalRowView::from_schema(registry, std::move(columns));
    if (!view) return fail(view.error().message());
    return std::move(*view);
}

}  // namespace vantrel::row_view
