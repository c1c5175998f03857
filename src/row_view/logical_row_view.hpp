#pragma once
// The row a data-step program sees: ordered visible columns, each bound to a slot of an input source,
// to a value the program wrote (owned) or to a value the runtime maintains (automatic). Lookups go by
// normalised name through hash maps; moving to the next row is an index assignment.
//
// Resolution order of a name: automatic value, then the visible column (a written value overrides a
// source cell), then nothing.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells/owned_value.hpp"
#include "expressions/expression.hpp"
#include "row_view/column_binding.hpp"
#include "row_view/logical_names.hpp"
#include "row_view/logical_row_error.hpp"
#include "row_view/name_table.hpp"
#include "row_view/resolved_value.hpp"
#include "row_view/value_table.hpp"
#include "sources/execution_source_registry.hpp"
#include "sources/source_id.hpp"

namespace vantrel::arrow {
struct Field;
}

namespace vantrel::row_view {

using FieldPtr = std::shared_ptr<const arrow::Field>;

// One visible column as callers see it; borrows from the view and is valid until its layout changes.
struct VisibleColumn {
    const std::string& name;
    const ColumnBinding& binding;
    const FieldPtr& source_field;  // null unless the column is bound to a source
};

using ResolveResult = RowResult<std::optional<ResolvedValue>>;
using RowStatus = RowResult<void>;
using RenamePair = std::pair<std::string, std::string>;  // old name, new name

class LogicalRowView {
public:
    // A view at row 0 over the given columns, with no values.
    static RowResult<LogicalRowView> from_schema(sources::RegistryPtr registry, std::vector<LogicalColumn> columns);
    static RowResult<LogicalRowView> with_values_internal(sources::RegistryPtr registry,
                                                          std::vector<LogicalColumn> columns,
                                                          const NamedValues& owned_values,
                                                          const NamedValues& automatic_values);

    // ---- reading --------------------------------------------------------------------------------
    // Nothing when the name is neither an automatic value nor a visible column.
    ResolveResult resolve(std::string_view name) const;
    // Hot path: uses the name's precomputed normalised form; messages show the name as written.
    ResolveResult resolve(const NameRef& name) const;
    // Same, from a normalised name computed by the caller; `name` is only used in messages.
    ResolveResult resolve_normalized(std::string_view name, std::string_view normalized) const;
    // Same, finding the name's entries through `hints` and remembering them there.
    ResolveResult resolve_normalized(std::string_view name, std::string_view normalized, NameLookupHints& hints) const;
    // The row loop's path: the scalar the name resolves to, borrowed, or null whenever resolve()
    // must answer instead (no such name, a nested cell, an error). Never a different value.
    const ScalarValue* scalar_or_null(std::string_view normalized, NameLookupHints& hints) const;
    const ScalarValue* scalar_or_null(const NameRef& name) const { return scalar_or_null(name.normalized, name.hints); }
    // The current row's decoded value or nested cell of slot `slot` of source `source_id`.
    ResolveResult resolve_source(std::string_view column_name, sources::SourceId source_id, std::size_t slot) const {
        return resolve_source_at(row_index_, column_name, source_id, slot);
    }

    std::vector<VisibleColumn> visible_columns() const;
    const std::vector<LogicalColumn>& columns() const noexcept { return layout_->columns; }
    const std::vector<FieldPtr>& source_fields() const noexcept { return layout_->source_fields; }
    std::size_t column_count() const noexcept { return layout_->columns.size(); }
    // Position of the visible column with this normalised name.
    std::optional<std::size_t> column_position(std::string_view normalized) const noexcept;
    bool has_column(std::string_view normalized) const noexcept { return column_position(normalized).has_value(); }
    std::optional<std::size_t> column_position(std::string_view normalized, NameLookupHints& hints) const noexcept;
    bool has_column(const NameRef& name) const noexcept {
        return column_position(name.normalized, name.hints).has_value();
    }

    std::size_t row_index() const noexcept { return row_index_; }
    // Changes whenever the column layout changes; equal stamps mean equal layouts.
    std::uint64_t layout_stamp() const noexcept { return layout_->stamp; }
    bool layout_frozen() const noexcept { return layout_frozen_; }
    const sources::RegistryPtr& registry() const noexcept { return registry_; }

    // ---- values (keys are normalised names) -----------------------------------------------------
    const ValueTable& owned_values() const noexcept { return owned_values_; }
    ValueTable& owned_values() noexcept { return owned_values_; }
    const ValueTable& automatic_values() const noexcept { return automatic_values_; }
    ValueTable& automatic_values() noexcept { return automatic_values_; }
    // Start of a row: no automatic values, and every owned column's binding holds Null (so written
    // source columns show their cells again). Reuses the tables' storage.
    void reset_values_for_row();

    // ---- layout and movement --------------------------------------------------------------------
    // Makes the name visible as an owned column unless it already is; refused once the layout is frozen.
    RowStatus ensure_owned_column(std::string_view name);
    RowStatus ensure_owned_column(const NameRef& name);
    // Keeps the first `column_count` columns and moves to `row`; values are left as they are.
    void reset_row_layout(std::size_t row, std::size_t column_count);
    // An independent view of the same layout at `row`, with no values; checks every source cell exists.
    RowResult<LogicalRowView> for_row_index(std::size_t row) const;
    // The same answer as for_row_index(row) followed by resolve(name), without building the view
    // (BY groups compare every row with its neighbours).
    ResolveResult resolve_in_row(std::size_t row, const NameRef& name) const;
    // Applies KEEP, DROP and RENAME (ASCII case-insensitive) and freezes the layout. On failure the view
    // is unchanged.
    RowStatus project_columns(std::span<const std::string> keep, std::span<const std::string> drop,
                              std::span<const RenamePair> rename);

private:
    // The column layout is shared between a view and its copies (neighbouring-row views, output
    // projections) until one of them changes it.
    struct Layout {
        // Renewed on every change, so a column position remembered under another stamp is not trusted.
        std::uint64_t stamp = next_lookup_identity();
        std::vector<LogicalColumn> columns;
        std::vector<std::string> normalized_names;  // one per column
        std::vector<FieldPtr> source_fields;        // one per column
        NameMap<std::size_t> column_index;
        // The cursors the source columns use; ids are few, so a flat list beats a hash map.
        std::vector<std::pair<sources::SourceId, sources::CursorPtr>> cursors;

        const sources::CursorPtr* cursor(sources::SourceId id) const noexcept;
    };

    LogicalRowView() = default;

    Layout& mutable_layout();
    RowStatus validate_source_cells(std::size_t row) const;
    ResolveResult resolve_source_at(std::size_t row, std::string_view column_name, sources::SourceId source_id,
                                    std::size_t slot) const;
    ResolveResult resolve_column(std::size_t position, std::string_view normalized) const;

    RowStatus append_owned_column(std::string_view name, std::string_view trimmed, std::string normalized);

    std::shared_ptr<Layout> layout_;
    sources::RegistryPtr registry_;
    ValueTable owned_values_;
    ValueTable automatic_values_;
    std::size_t row_index_ = 0;
    bool layout_frozen_ = false;
    // Whether, under the layout with this stamp, every source column was found in every batch of its
    // source: a row below each source's row count then has all its cells (BY compares every row with
    // two others).
    mutable std::uint64_t batches_checked_stamp_ = 0;
    mutable bool cells_in_every_batch_ = false;
};

// LogicalRowView is the only implementation of the row reading interface.
using LogicalRowAccess = LogicalRowView;

}  // namespace vantrel::row_view
