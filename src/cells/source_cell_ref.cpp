/*
 * Resolves cell references through a weakly held source registry. create checks once that the
 * registry is alive, that the source id is known and that the cell exists. Every accessor
 * afterwards locks the registry and looks the cursor up again, so any of them can fail later once
 * the registry has been released.
 */
#include "cells/source_cell_ref.hpp"

#include <utility>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::cells {

Result<SourceCellRef> SourceCellRef::create(sources::RegistryWeakPtr registry, sources::SourceId source_id,
                                            std::size_t row, std::size_t slot) {
    // The lock keeps the registry alive only for this check; the reference itself keeps just the
    // weak handle.
    sources::RegistryPtr live = registry.lock();
    if (!live) return fail("source registry was released before cell creation");
    const sources::CursorPtr* cursor = live->find(source_id);
    if (cursor == nullptr) return fail(sources::SourceRegistryError::unknown_source_id(source_id).message());
    if (auto valid = (*cursor)->view().validate_cell_location(row, slot); !valid) return fail(std::move(valid.error()));
    return SourceCellRef(std::move(registry), source_id, row, slot);
}

std::string SourceCellRef::access_error(std::string_view operation) const {
    return "nested source cell access is unsupported for " + std::string(operation) +
           " (source_id=" + source_id_.diagnostic() + ", row=" + std::to_string(row_) +
           ", slot=" + std::to_string(slot_) + ")";
}

Result<sources::CursorPtr> SourceCellRef::cursor() const {
    sources::RegistryPtr live = registry_.lock();
    if (!live) return fail(access_error(kRegistryLookup));
    auto cursor = live->lookup(source_id_);
    // Failures read as the access_error text for registry lookup, followed by a colon and the
    // lookup's own message.
    if (!cursor) return fail(access_error(kRegistryLookup) + ": " + cursor.error().message());
    return std::move(*cursor);
}

Result<std::size_t> SourceCellRef::batch_index() const {
    auto cursor = this->cursor();
    if (!cursor) return fail(std::move(cursor.error()));
    // batch_index and batch_local_row each resolve the cursor and the row location anew, so asking
    // for both does the lookup twice.
    auto location = (*cursor)->view().batch_row_location(row_);
    if (!location) return fail(std::move(location.error()));
    return location->batch_index;
}

Result<std::size_t> SourceCellRef::batch_local_row() const {
    auto cursor = this->cursor();
    if (!cursor) return fail(std::move(cursor.error()));
    auto location = (*cursor)->view().batch_row_location(row_);
    if (!location) return fail(std::move(location.error()));
    return location->local_row;
}

Result<std::shared_ptr<const arrow::Array>> SourceCellRef::array() const {
    auto cursor = this->cursor();
    if (!cursor) return fail(std::move(cursor.error()));
    return (*cursor)->view().array_at(row_, slot_);
}

Result<std::shared_ptr<const arrow::Field>> SourceCellRef::field() const {
    auto cursor = this->cursor();
    if (!cursor) return fail(std::move(cursor.error()));
    const auto& fields = (*cursor)->view().schema()->fields;
    // The slot is checked against the schema here, while array() leaves its range check to
    // array_at.
    if (slot_ >= fields.size()) return fail("source slot index out of range: " + std::to_string(slot_));
    return fields[slot_];
}

bool SourceCellRef::refers_to_same_cell(const SourceCellRef& other) const noexcept {
    // When neither weak handle orders before the other, both share one control block, so the same
    // registry matches even after it is gone.
    return source_id_ == other.source_id_ && row_ == other.row_ && slot_ == other.slot_ &&
           !registry_.owner_before(other.registry_) && !other.registry_.owner_before(registry_);
}

}  // namespace vantrel::cells
