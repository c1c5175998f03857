/*
 * Caches the projected view of a row for one output target, so the KEEP/DROP/RENAME work runs only
 * when the input layout changes. project is the entry point. It returns the caller's view when
 * both list sets are empty. Otherwise built_from compares the view with the recorded input
 * columns, field pointers and registry. On a mismatch, rebuild projects a copy and records one
 * pass of carries for each non-empty list set. On a match, refresh copies the current row's values
 * into the cached copy and replays those carries. The returned pointer refers to the cache's own
 * copy, which the next rebuild replaces.
 */
#include "output/projection_cache.hpp"

#include "common/normalized_name.hpp"
#include "output/projection.hpp"

namespace vantrel::output {

// Layout identity is judged by pointer equality of the registry and of each source field, plus
// each column's binding and name. Values are not compared, so rows with different data but the
// same layout reuse the cache.
bool ProjectionCache::built_from(const row_view::LogicalRowView& view) const noexcept {
    if (!projected_ || view.registry().get() != input_registry_) return false;
    const auto& columns = view.columns();
    if (columns.size() != input_columns_.size()) return false;
    const auto& fields = view.source_fields();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (fields[i].get() != input_fields_[i] || columns[i].binding != input_columns_[i].binding ||
            columns[i].name != input_columns_[i].name) {
            return false;
        }
    }
    return true;
}

Status ProjectionCache::rebuild(const row_view::LogicalRowView& view, const ProjectionLists& program,
                                const ProjectionLists& target) {
    // Clearing first means a failed rebuild leaves no cache. The next built_from then returns
    // false and the rebuild is retried, rather than a half-built layout being served.
    projected_.reset();
    row_view::LogicalRowView projected = view;
    passes_.clear();
    for (const ProjectionLists* lists : {&program, &target}) {
        Pass pass;
        // Names are computed from the columns as they stand before this pass projects. The target
        // pass therefore sees names the program pass has already renamed, and each Carry's old
        // name matches where the value sits at that point.
        for (auto& [old_name, new_name] : kept_column_names(projected.columns(), *lists)) {
            pass.push_back({common::normalize_name(old_name), common::normalize_name(new_name)});
        }
        if (auto status = projected.project_columns(lists->keep, lists->drop, lists->rename); !status) {
            return fail(status.error().message());
        }
        // A pass with no lists changes neither names nor values.
        if (!lists->empty()) passes_.push_back(std::move(pass));
    }
    // The input layout is recorded only after both passes have succeeded.
    input_columns_ = view.columns();
    input_fields_.clear();
    for (const auto& field : view.source_fields()) input_fields_.push_back(field.get());
    input_registry_ = view.registry().get();
    projected_.emplace(std::move(projected));
    return {};
}

// Requires projected_ to hold a value, which project guarantees by calling this only after
// built_from matched. Example: program RENAME a=b and target RENAME b=c, with a=5 written this
// row. Pass one carries a to b, pass two carries b to c, so c=5. reset_row_layout then points the
// copy at the current row index.
void ProjectionCache::refresh(const row_view::LogicalRowView& view) {
    row_view::LogicalRowView& projected = *projected_;
    projected.owned_values() = view.owned_values();
    projected.automatic_values() = view.automatic_values();
    row_view::ValueTable& owned = projected.owned_values();
    for (const Pass& pass : passes_) {
        // Every carried value is read before any is written, as one projection does.
        carried_.clear();
        for (std::size_t i = 0; i < pass.size(); ++i) {
            const cells::OwnedValue* value = owned.find(pass[i].old_normalized);
            // When nothing is stored under the old name, a value already written under the new
            // name is kept and re-set.
            if (value == nullptr) value = owned.find(pass[i].new_normalized);
            if (value != nullptr) carried_.emplace_back(i, *value);
        }
        for (auto& [position, value] : carried_) owned.set(pass[position].new_normalized, std::move(value));
    }
    projected.reset_row_layout(view.row_index(), projected.column_count());
}

Result<const row_view::LogicalRowView*> ProjectionCache::project(const row_view::LogicalRowView& view,
                                                                 const ProjectionLists& program,
                                                                 const ProjectionLists& target) {
    // With no lists at all, no cache is built or consulted.
    if (program.empty() && target.empty()) return &view;
    if (!built_from(view)) {
        if (auto status = rebuild(view, program, target); !status) return fail(std::move(status.error()));
    } else {
        refresh(view);
    }
    return &*projected_;
}

}  // namespace vantrel::output
