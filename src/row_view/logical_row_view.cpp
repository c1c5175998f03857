/*
 * Gives a running program's current row a by-name view over three kinds of value: cells of
 * registered source cursors, values the program wrote (owned) and values the runtime maintains
 * (automatic). The column layout lives in a Layout shared among views; mutable_layout copies it
 * before any change while shared and stamps it anew. Per-name hints and the batch check are cached
 * against that stamp. reset_row_layout and reset_values_for_row prepare a row; for_row_index and
 * resolve_in_row read other rows, where only source cells answer. project_columns rebuilds and
 * freezes the layout.
 */
#include "row_view/logical_row_view.hpp"

#include <algorithm>
#include <utility>

#include "arrow/data_type.hpp"
#include "common/normalized_name.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::row_view {

namespace {

// Reason used when the layout holds no cursor for a column's source id.
constexpr const char* kCursorNotAvailable = "source cursor is not available";

// project_columns matches its keep, drop and rename entries through this against the column names
// as written, not against their normalised keys.
bool contains_ignoring_ascii_case(std::span<const std::string> names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& candidate) { return common::equals_ignore_ascii_case(candidate, name); });
}

}  // namespace

// A linear scan of the held cursors. The returned pointer points into the cursors vector and goes
// stale once that vector grows.
const sources::CursorPtr* LogicalRowView::Layout::cursor(sources::SourceId id) const noexcept {
    for (const auto& [held_id, held_cursor] : cursors) {
        if (held_id == id) return &held_cursor;
    }
    return nullptr;
}

LogicalRowView::Layout& LogicalRowView::mutable_layout() {
    // Copy on write: another view sharing this layout keeps the old one unchanged. The new stamp
    // is taken whether or not a copy was made, and it makes every cached hint and the batch check
    // miss once.
    if (layout_.use_count() > 1) layout_ = std::make_shared<Layout>(*layout_);
    layout_->stamp = next_lookup_identity();
    return *layout_;
}

// ---- construction -------------------------------------------------------------------------------

RowResult<LogicalRowView> LogicalRowView::from_schema(sources::RegistryPtr registry,
                                                      std::vector<LogicalColumn> columns) {
    // Builds from a schema alone: there are no owned or automatic values, so each owned binding
    // starts as null.
    return with_values_internal(std::move(registry), std::move(columns), {}, {});
}

RowResult<LogicalRowView> LogicalRowView::with_values_internal(sources::RegistryPtr registry,
                                                               std::vector<LogicalColumn> columns,
                                                               const NamedValues& owned_values,
                                                               const NamedValues& automatic_values) {
    // Checks run on the columns first, then the owned values, then the automatic values; the first
    // error wins and nothing is built.
    auto column_index = validate_columns(columns);
    if (!column_index) return std::unexpected(std::move(column_index.error()));
    auto owned = normalize_value_map(owned_values, "owned");
    if (!owned) return std::unexpected(std::move(owned.error()));
    auto automatic = normalize_value_map(automatic_values, "automatic");
    if (!automatic) return std::unexpected(std::move(automatic.error()));

    LogicalRowView view;
    view.registry_ = std::move(registry);
    for (auto& [name, value] : *owned) view.owned_values_.set(name, std::move(value));
    for (auto& [name, value] : *automatic) view.automatic_values_.set(name, std::move(value));

    auto layout = std::make_shared<Layout>();
    layout->normalized_names.resize(columns.size());
    // validate_columns inserts each position exactly once, so every slot of normalized_names gets
    // its key.
    for (const auto& [normalized, position] : *column_index) layout->normalized_names[position] = normalized;
    layout->source_fields.reserve(columns.size());

    for (const LogicalColumn& column : columns) {
        if (const auto* owned_binding = std::get_if<OwnedBinding>(&column.binding)) {
            if (auto valid = validate_binding_name(column.name, owned_binding->binding_name); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
            // An owned binding with no given value gets a null, so resolve_column finds an entry
            // instead of reporting MissingOwnedValue; a value that was given is kept.
            if (!view.owned_values_.contains(owned_binding->binding_name)) {
                view.owned_values_.set(owned_binding->binding_name, ScalarValue::null());
            }
            // source_fields stays parallel to columns by index; columns not bound to a source get
            // an empty entry.
            layout->source_fields.emplace_back();
            continue;
        }
        if (const auto* automatic_binding = std::get_if<AutomaticBinding>(&column.binding)) {
            if (auto valid = validate_binding_name(column.name, automatic_binding->binding_name); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
            layout->source_fields.emplace_back();
            continue;
        }
        const auto& source = std::get<SourceBinding>(column.binding);
        // The first column of a source id takes the cursor from the registry and tags it with the
        // id and the registry. Later columns of the same id reuse the cursor already held.
        const sources::CursorPtr* cursor = layout->cursor(source.source_id);
        if (cursor == nullptr) {
            const sources::CursorPtr* registered = view.registry_ ? view.registry_->find(source.source_id) : nullptr;
            if (registered == nullptr) {
                return std::unexpected(
                    invalid_source(column.name, source.source_id, source.slot,
                                   sources::SourceRegistryError::unknown_source_id(source.source_id).message()));
            }
            // Fails when the registry's cursor already carries a different id.
            if (auto assigned = (*registered)->assign_source_id(source.source_id); !assigned) {
                return std::unexpected(invalid_source(column.name, source.source_id, source.slot, assigned.error()));
            }
            if (auto assigned = (*registered)->assign_source_registry(view.registry_); !assigned) {
                return std::unexpected(invalid_source(column.name, source.source_id, source.slot, assigned.error()));
            }
            layout->cursors.emplace_back(source.source_id, *registered);
            // Points at the element just added; it is used only before the vector grows again.
            cursor = &layout->cursors.back().second;
        }
        // The slot must exist in the cursor's schema; its field is kept for visible_columns.
        const auto& fields = (*cursor)->view().schema()->fields;
        if (source.slot >= fields.size()) {
            return std::unexpected(
                invalid_source(column.name, source.source_id, source.slot, "source field is not available"));
        }
        layout->source_fields.push_back(fields[source.slot]);
    }

    // The layout is attached only after every column has passed.
    layout->columns = std::move(columns);
    layout->column_index = std::move(*column_index);
    view.layout_ = std::move(layout);
    return view;
}

// ---- reading ------------------------------------------------------------------------------------

ResolveResult LogicalRowView::resolve(std::string_view name) const {
    // Normalises the name on every call and takes the path without hints.
    auto normalized = normalize_logical_name(name);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    return resolve_normalized(name, *normalized);
}

ResolveResult LogicalRowView::resolve(const NameRef& name) const {
    // Uses the normalised form and the hints carried by the NameRef, so repeated lookups of the
    // same name skip the index while the layout stamp holds.
    return resolve_normalized(name.written, name.normalized, name.hints);
}

// Lookup order: an automatic value under the name wins over any column, then the column is found
// through the hint. For a source column, an owned value under the same name overrides the cell; an
// owned column whose binding equals the name is looked up with the hints. Everything else,
// including owned columns bound under another name, goes to resolve_column. An unknown name yields
// nullopt, not an error.
ResolveResult LogicalRowView::resolve_normalized(std::string_view name, std::string_view normalized,
                                                 NameLookupHints& hints) const {
    if (normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_alias(std::string(name), "logical name must not be empty"));
    }
    if (const cells::OwnedValue* automatic = automatic_values_.find(normalized, hints)) {
        return ResolvedValue::automatic(*automatic);
    }
    auto position = column_position(normalized, hints);
    if (!position) return std::nullopt;
    const LogicalColumn& column = layout_->columns[*position];
    if (const auto* source = std::get_if<SourceBinding>(&column.binding)) {
        // A value the program wrote overrides the source cell for the rest of the row.
        if (const cells::OwnedValue* owned = owned_values_.find(normalized, hints)) return ResolvedValue::owned(*owned);
        return resolve_source(column.name, source->source_id, source->slot);
    }
    if (const auto* owned_binding = std::get_if<OwnedBinding>(&column.binding);
        owned_binding != nullptr && owned_binding->binding_name == normalized) {
        if (const cells::OwnedValue* owned = owned_values_.find(normalized, hints)) return ResolvedValue::owned(*owned);
    }
    return resolve_column(*position, normalized);
}

// Same order without hints: automatic values, then the index. The owned override of a source cell
// happens inside resolve_column.
ResolveResult LogicalRowView::resolve_normalized(std::string_view name, std::string_view normalized) const {
    if (normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_alias(std::string(name), "logical name must not be empty"));
    }
    if (const cells::OwnedValue* automatic = automatic_values_.find(normalized)) {
        return ResolvedValue::automatic(*automatic);
    }
    auto it = layout_->column_index.find(normalized);
    if (it == layout_->column_index.end()) return std::nullopt;
    return resolve_column(it->second, normalized);
}

// Fast path returning a raw pointer or null. Null covers an unknown name and also every case that
// needs resolve to answer or report: a nested or failing cell, a cursor mismatch, or an owned or
// automatic column bound under another name. So null does not mean the value is absent.
const ScalarValue* LogicalRowView::scalar_or_null(std::string_view normalized, NameLookupHints& hints) const {
    if (normalized.empty()) return nullptr;
    if (const cells::OwnedValue* automatic = automatic_values_.find(normalized, hints)) return automatic->scalar();
    auto position = column_position(normalized, hints);
    if (!position) return nullptr;
    const LogicalColumn& column = layout_->columns[*position];
    if (const auto* source = std::get_if<SourceBinding>(&column.binding)) {
        if (const cells::OwnedValue* owned = owned_values_.find(normalized, hints)) return owned->scalar();
        const sources::CursorPtr* held = layout_->cursor(source->source_id);
        const sources::CursorPtr* registered = registry_ ? registry_->find(source->source_id) : nullptr;
        // The cursor held by the layout must be the very object the registry now holds for that
        // id; otherwise this returns null and leaves the full path to report it.
        if (held == nullptr || registered == nullptr || held->get() != registered->get()) return nullptr;
        // row_index_ is the row set by reset_row_layout or for_row_index.
        return (*held)->plain_value_or_null(row_index_, source->slot);
    }
    if (const auto* owned_binding = std::get_if<OwnedBinding>(&column.binding);
        owned_binding != nullptr && owned_binding->binding_name == normalized) {
        if (const cells::OwnedValue* owned = owned_values_.find(normalized, hints)) return owned->scalar();
    }
    return nullptr;
}

// An owned or automatic column is looked up by its binding name, then by its own normalised name.
// Example: column 'Total' bound to "T" tries "T", then "TOTAL", and reports MissingOwnedValue when
// neither exists.
ResolveResult LogicalRowView::resolve_column(std::size_t position, std::string_view normalized) const {
    const LogicalColumn& column = layout_->columns[position];
    if (const auto* source = std::get_if<SourceBinding>(&column.binding)) {
        // A value the program wrote overrides the source cell for the rest of the row.
        if (const cells::OwnedValue* owned = owned_values_.find(normalized)) return ResolvedValue::owned(*owned);
        return resolve_source(column.name, source->source_id, source->slot);
    }
    if (const auto* owned_binding = std::get_if<OwnedBinding>(&column.binding)) {
        const cells::OwnedValue* owned = owned_values_.find(owned_binding->binding_name);
        if (owned == nullptr) owned = owned_values_.find(normalized);
        if (owned == nullptr) {
            return std::unexpected(LogicalRowError::missing_owned_value(column.name, owned_binding->binding_name));
        }
        return ResolvedValue::owned(*owned);
    }
    const auto& automatic_binding = std::get<AutomaticBinding>(column.binding);
    const cells::OwnedValue* automatic = automatic_values_.find(automatic_binding.binding_name);
    if (automatic == nullptr) automatic = automatic_values_.find(normalized);
    if (automatic == nullptr) {
        return std::unexpected(LogicalRowError::missing_automatic_value(column.name, automatic_binding.binding_name));
    }
    return ResolvedValue::automatic(*automatic);
}

// Checks in order that the registry knows the id, that the layout holds a cursor for it and that
// both are the same object. A cursor replaced in the registry after the layout was built is
// therefore refused rather than read.
ResolveResult LogicalRowView::resolve_source_at(std::size_t row, std::string_view column_name,
                                                sources::SourceId source_id, std::size_t slot) const {
    const sources::CursorPtr* registered = registry_ ? registry_->find(source_id) : nullptr;
    if (registered == nullptr) {
        return std::unexpected(invalid_source(std::string(column_name), source_id, slot,
                                              sources::SourceRegistryError::unknown_source_id(source_id).message()));
    }
    const sources::CursorPtr* held = layout_->cursor(source_id);
    if (held == nullptr) {
        return std::unexpected(invalid_source(std::string(column_name), source_id, slot, kCursorNotAvailable));
    }
    if (held->get() != registered->get()) {
        return std::unexpected(invalid_source(std::string(column_name), source_id, slot,
                                              "source cursor owner does not match the execution registry"));
    }
    // The plain fast path comes first. When it yields null, source_value_at_slot either reports
    // why (out of range, cursor not registered) or returns a decoded value or a cell reference for
    // a nested column.
    if (const ScalarValue* plain = (*held)->plain_value_or_null(row, slot)) return ResolvedValue::source(*plain);
    auto value = (*held)->source_value_at_slot(row, slot);
    if (!value) return std::unexpected(invalid_source(std::string(column_name), source_id, slot, value.error()));
    if (const ScalarValue* scalar = value->value()) return ResolvedValue::source(*scalar);
    return ResolvedValue::source_cell(*value->cell());
}

// Returns one entry per column in layout order; the field is empty for columns not bound to a
// source.
std::vector<VisibleColumn> LogicalRowView::visible_columns() const {
    std::vector<VisibleColumn> visible;
    visible.reserve(layout_->columns.size());
    for (std::size_t i = 0; i < layout_->columns.size(); ++i) {
        visible.push_back(VisibleColumn{layout_->columns[i].name, layout_->columns[i].binding, layout_->source_fields[i]});
    }
    return visible;
}

std::optional<std::size_t> LogicalRowView::column_position(std::string_view normalized) const noexcept {
    auto it = layout_->column_index.find(normalized);
    if (it == layout_->column_index.end()) return std::nullopt;
    return it->second;
}

// The hint caches the position together with the layout stamp it was found under, and it is
// recomputed only when the stamp has changed. A miss is cached too, as TableHint::kAbsent.
std::optional<std::size_t> LogicalRowView::column_position(std::string_view normalized,
                                                           NameLookupHints& hints) const noexcept {
    ColumnHint& hint = hints.column;
    if (hint.layout_stamp != layout_->stamp) {
        auto it = layout_->column_index.find(normalized);
        hint.layout_stamp = layout_->stamp;
        hint.position = it == layout_->column_index.end() ? TableHint::kAbsent : static_cast<std::uint32_t>(it->second);
    }
    if (hint.position == TableHint::kAbsent) return std::nullopt;
    return hint.position;
}

void LogicalRowView::reset_values_for_row() {
    // Clears everything from the previous row, then gives each owned binding a null again, using
    // the hints stored on the binding, so resolve_column keeps finding an entry.
    automatic_values_.clear();
    owned_values_.clear();
    for (const LogicalColumn& column : layout_->columns) {
        if (const auto* owned = std::get_if<OwnedBinding>(&column.binding)) {
            owned_values_.set(owned->binding_name, owned->hints, ScalarValue::null());
        }
    }
}

// ---- layout and movement ------------------------------------------------------------------------

RowStatus LogicalRowView::ensure_owned_column(std::string_view name) {
    // The column is named by trim_white_space of the written name and bound under the normalised
    // name, e.g. '  qty ' becomes column 'qty' bound to "QTY".
    auto normalized = normalize_logical_name(name);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    return append_owned_column(name, common::trim_white_space(name), std::move(*normalized));
}

RowStatus LogicalRowView::ensure_owned_column(const NameRef& name) {
    if (name.normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_alias(name.written, "logical name must not be empty"));
    }
    // An existing column is accepted as it is, whatever its binding, even when the layout is
    // frozen.
    if (has_column(name.normalized)) return {};
    return append_owned_column(name.written, name.trimmed, name.normalized);
}

// No owned value is added here: until one is set under the name or reset_values_for_row adds a
// null, resolve_column reports MissingOwnedValue for the column.
RowStatus LogicalRowView::append_owned_column(std::string_view name, std::string_view trimmed, std::string normalized) {
    if (has_column(normalized)) return {};
    // After project_columns, a new name cannot become visible.
    if (layout_frozen_) return std::unexpected(LogicalRowError::not_visible(std::string(name)));
    Layout& layout = mutable_layout();
    // The position is the current size, taken before the push_back that fills it; all four
    // parallel arrays grow together.
    layout.column_index.emplace(normalized, layout.columns.size());
    layout.columns.push_back(LogicalColumn{std::string(trimmed), OwnedBinding{normalized}});
    layout.normalized_names.push_back(std::move(normalized));
    layout.source_fields.emplace_back();
    return {};
}

// Drops the columns appended beyond column_count, newest first, removing each from the index by
// its stored normalised key. The layout is copied and restamped only when something is dropped.
// Example: 5 columns with column_count 3 drop positions 4 and 3. Held cursors are kept.
void LogicalRowView::reset_row_layout(std::size_t row, std::size_t column_count) {
    if (layout_->columns.size() > column_count) {
        Layout& layout = mutable_layout();
        while (layout.columns.size() > column_count) {
            auto it = layout.column_index.find(layout.normalized_names.back());
            if (it != layout.column_index.end()) layout.column_index.erase(it);
            layout.columns.pop_back();
            layout.normalized_names.pop_back();
            layout.source_fields.pop_back();
        }
    }
    row_index_ = row;
}

// Skips the per-column check when the last computation for this stamp found every source slot in
// every batch and the row is below each held cursor's row count. Otherwise it checks each source
// column's cell location and fails on the first bad one.
RowStatus LogicalRowView::validate_source_cells(std::size_t row) const {
    if (cells_in_every_batch_ && batches_checked_stamp_ == layout_->stamp &&
        std::all_of(layout_->cursors.begin(), layout_->cursors.end(),
                    [row](const auto& held) { return row < held.second->view().row_count(); })) {
        return {};
    }
    for (const LogicalColumn& column : layout_->columns) {
        const auto* source = std::get_if<SourceBinding>(&column.binding);
        if (source == nullptr) continue;
        const sources::CursorPtr* cursor = layout_->cursor(source->source_id);
        if (cursor == nullptr) {
            return std::unexpected(invalid_source(column.name, source->source_id, source->slot, kCursorNotAvailable));
        }
        if (auto valid = (*cursor)->view().validate_cell_location(row, source->slot); !valid) {
            return std::unexpected(invalid_source(column.name, source->source_id, source->slot, valid.error()));
        }
    }
    // Checked once per layout, whatever the answer: a layout without the shortcut must not pay for
    // the batch scan on every row.
    if (batches_checked_stamp_ != layout_->stamp) {
        batches_checked_stamp_ = layout_->stamp;
        cells_in_every_batch_ = std::all_of(layout_->columns.begin(), layout_->columns.end(), [&](const LogicalColumn& column) {
            const auto* source = std::get_if<SourceBinding>(&column.binding);
            // The cursor is not null here: the loop above already returned for any source column
            // without a held cursor.
            return source == nullptr || (*layout_->cursor(source->source_id))->view().slot_in_every_batch(source->slot);
        });
    }
    return {};
}

// The new view shares the layout and registry and carries the frozen flag. It holds no owned or
// automatic values and does not copy the batch check cache.
RowResult<LogicalRowView> LogicalRowView::for_row_index(std::size_t row) const {
    if (auto valid = validate_source_cells(row); !valid) return std::unexpected(std::move(valid.error()));
    LogicalRowView view;
    view.layout_ = layout_;
    view.registry_ = registry_;
    view.row_index_ = row;
    view.layout_frozen_ = layout_frozen_;
    return view;
}

// Reads another row without moving this view: row_index_ stays as it is.
ResolveResult LogicalRowView::resolve_in_row(std::size_t row, const NameRef& name) const {
    if (auto valid = validate_source_cells(row); !valid) return std::unexpected(std::move(valid.error()));
    if (name.normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_alias(name.written, "logical name must not be empty"));
    }
    // A view at another row holds no written or automatic values: only source cells answer.
    auto position = column_position(name.normalized, name.hints);
    if (!position) return std::nullopt;
    const LogicalColumn& column = layout_->columns[*position];
    if (const auto* source = std::get_if<SourceBinding>(&column.binding)) {
        return resolve_source_at(row, column.name, source->source_id, source->slot);
    }
    if (const auto* owned_binding = std::get_if<OwnedBinding>(&column.binding)) {
        // Owned and automatic columns never answer here, even when this view holds a value for
        // them.
        return std::unexpected(LogicalRowError::missing_owned_value(column.name, owned_binding->binding_name));
    }
    const auto& automatic_binding = std::get<AutomaticBinding>(column.binding);
    return std::unexpected(LogicalRowError::missing_automatic_value(column.name, automatic_binding.binding_name));
}

RowStatus LogicalRowView::project_columns(std::span<const std::string> keep, std::span<const std::string> drop,
                                          std::span<const RenamePair> rename) {
    // With no arguments, the layout stays as it is and is only frozen.
    if (keep.empty() && drop.empty() && rename.empty()) {
        layout_frozen_ = true;
        return {};
    }
    std::vector<LogicalColumn> columns;
    std::vector<FieldPtr> source_fields;
    NamedValues carried_values;  // new normalised name -> value written under the old or the new name
    for (std::size_t i = 0; i < layout_->columns.size(); ++i) {
        const LogicalColumn& column = layout_->columns[i];
        // keep filters first, then drop; both compare written names ignoring ASCII case. Example:
        // keep [a, b] with drop [B] leaves only a.
        if (!keep.empty() && !contains_ignoring_ascii_case(keep, column.name)) continue;
        if (!drop.empty() && contains_ignoring_ascii_case(drop, column.name)) continue;
        const std::string* new_name = &column.name;
        // The first matching rename pair wins.
        for (const auto& [old_name, renamed] : rename) {
            if (common::equals_ignore_ascii_case(old_name, column.name)) {
                new_name = &renamed;
                break;
            }
        }
        std::string new_normalized = common::normalize_name(*new_name);
        // A written value follows its column: it is looked up under the old normalised name, then
        // the new one, and stored under the new one.
        const cells::OwnedValue* value = owned_values_.find(layout_->normalized_names[i]);
        if (value == nullptr) value = owned_values_.find(new_normalized);
        if (value != nullptr) carried_values.emplace_back(std::move(new_normalized), *value);
        columns.push_back(LogicalColumn{*new_name, column.binding});
        source_fields.push_back(layout_->source_fields[i]);
    }
    // Renaming can collide, e.g. a renamed to 'b' while b is kept; the error returns before
    // layout_ or the values change.
    auto column_index = validate_columns(columns);
    if (!column_index) return std::unexpected(std::move(column_index.error()));

    auto layout = std::make_shared<Layout>();
    layout->normalized_names.resize(columns.size());
    for (const auto& [normalized, position] : *column_index) layout->normalized_names[position] = normalized;
    layout->columns = std::move(columns);
    layout->source_fields = std::move(source_fields);
    layout->column_index = std::move(*column_index);
    // Every held cursor is carried over, including ones that no remaining column reads.
    layout->cursors = layout_->cursors;
    layout_ = std::move(layout);
    // Entries under old names stay in owned_values_; carried values are added under the new names.
    for (auto& [name, value] : carried_values) owned_values_.set(name, std::move(value));
    layout_frozen_ = true;
    return {};
}

}  // namespace vantrel::row_view
