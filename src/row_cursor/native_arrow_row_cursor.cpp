/*
 * Serves random reads of one imported Arrow source by row and slot, over a source view that
 * several cursors may share. A cursor is built from a stream, then receives its source id and a
 * registry handle. Until it has an id, both read paths refuse. Plain cells come back as borrowed
 * decoded values; nested cells come back as references that go through the registry.
 */
#include "row_cursor/native_arrow_row_cursor.hpp"

#include <utility>

#include "arrow/data_type.hpp"
#include "common/normalized_name.hpp"
#include "row_view/name_table.hpp"

namespace vantrel::row_cursor {

// column_names_ is declared first, so it reads the parameter before it is moved into view_.
// row_count_ is declared after view_ and reads the moved-in member.
NativeArrowRowCursor::NativeArrowRowCursor(source_view::SourceViewPtr view)
    : column_names_(view->field_names()), view_(std::move(view)), row_count_(view_->row_count()) {}

Result<std::shared_ptr<NativeArrowRowCursor>> NativeArrowRowCursor::from_arrow_stream(PyObject* object) {
    auto view = source_view::NativeSourceView::from_arrow_stream(object);
    if (!view) return fail(std::move(view.error()));
    return std::make_shared<NativeArrowRowCursor>(std::move(*view));
}

Status NativeArrowRowCursor::assign_source_id(sources::SourceId id) {
    // Repeating the same id succeeds, so one cursor can be registered for several columns of the
    // same source.
    if (source_id_ && *source_id_ != id) {
        return fail("source cursor already belongs to source id " + source_id_->diagnostic());
    }
    source_id_ = id;
    return {};
}

Status NativeArrowRowCursor::assign_source_registry(const sources::RegistryWeakPtr& registry) {
    if (registry.expired()) return fail("source registry was already released");
    registry_ = registry;
    return {};
}

Status NativeArrowRowCursor::validate_source_slot_order(std::span<const std::string> declared_order) const {
    if (declared_order.empty()) return {};
    row_view::NameMap<std::size_t> declared_positions;
    for (std::size_t position = 0; position < declared_order.size(); ++position) {
        declared_positions.insert_or_assign(common::normalize_name(declared_order[position]), position);
    }
    // Walking the cursor's columns in order, each declared column must sit at or after the
    // position following the last declared one met; undeclared columns are skipped. Example:
    // declared [B, A] with cursor columns [A, B]: A sets expected to 2, then B at position 0
    // fails.
    std::size_t expected = 0;
    for (const std::string& name : column_names_) {
        auto it = declared_positions.find(common::normalize_name(name));
        if (it == declared_positions.end()) continue;
        if (it->second < expected) {
            return fail("source slot order mismatch: cursor slot '" + name +
                        "' violates row_loop_plan.source_slot_order");
        }
        expected = it->second + 1;
    }
    return {};
}

Result<cells::SourceValueRef> NativeArrowRowCursor::source_value_at_slot(std::size_t row, std::size_t slot) const {
    if (slot >= column_names_.size()) return fail("source slot index out of range: " + std::to_string(slot));
    if (row >= row_count_) return fail("row index out of range: " + std::to_string(row));
    if (!source_id_) return fail("source cursor is not registered in an execution registry");
    // The array itself is only needed for its type: look at it in place rather than take a handle.
    auto cell = view_->locate_cell(row, slot);
    if (!cell) return fail(std::move(cell.error()));
    // Nested cells are not decoded here: the reference records the registry, id, row and slot
    // instead.
    if (arrow::is_nested(cell->column->type_id())) {
        if (!registry_) return fail("source cursor has no execution registry handle");
        auto reference = cells::SourceCellRef::create(*registry_, *source_id_, row, slot);
        if (!reference) return fail(std::move(reference.error()));
        return cells::SourceValueRef(std::move(*reference));
    }
    auto value = view_->value_at(*cell);
    if (!value) return fail(std::move(value.error()));
    return cells::SourceValueRef(**value);
}

}  // namespace vantrel::row_cursor
