#pragma once
// The logical row of one registered source: every column of the cursor, in slot order, bound to its
// slot.

#include "common/result.hpp"
#include "row_view/logical_row_view.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::row_view {

// Fails with "source cursor is not registered in an execution registry" for a cursor without an id,
// or with the view's error message.
Result<LogicalRowView> build_logical_row_schema_view(const sources::RegistryPtr& registry,
                                                     const sources::CursorPtr& cursor);

}  // namespace vantrel::row_view
