/*
 * Holds one dataset read in full from an Arrow C stream capsule. from_arrow_stream pulls every
 * record batch and hands them to from_batches. from_batches drops empty batches, records the field
 * names, the cumulative row start of each batch and a normalised-name-to-slot map, and sizes a
 * per-batch, per-slot decode cache. Row lookups binary-search the row starts. The checked
 * accessors (locate_cell, value_at) return error messages. plain_value_or_null and
 * plain_batch_column return null or empty instead and skip nested columns. All decoding goes
 * through decoded_cell, which fills a cache entry once per batch column, keeps either the values
 * or the error, and is written from const methods through mutable members.
 */
#include "source_view/native_source_view.hpp"

#include <algorithm>
#include <utility>

#include "arrow/stream_reader.hpp"
#include "common/normalized_name.hpp"
#include "python/error.hpp"
#include "python/objects.hpp"
#include "source_view/slot_decoding.hpp"

namespace vantrel::source_view {

namespace {

constexpr const char* kStreamCapsuleName = "arrow_array_stream";

std::string out_of_range(std::string_view what, std::size_t value) {
    return std::string(what) + " out of range: " + std::to_string(value);
}

}  // namespace

Result<std::shared_ptr<NativeSourceView>> NativeSourceView::from_arrow_stream(PyObject* object) {
    // The capsule type is checked first so that PyCapsule_GetPointer is only called on a capsule.
    if (!py::is_capsule(object)) {
        return fail("Arrow C stream payload is not a capsule: '" + py::type_name(object) +
                    "' object is not an instance of 'PyCapsule'");
    }
    // PyCapsule_GetPointer returns null and sets a Python error when the capsule's name differs;
    // that error is fetched into the message.
    auto* stream = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(object, kStreamCapsuleName));
    if (stream == nullptr) {
        return fail("failed to access Arrow C stream capsule: " + py::PyError::fetch().message());
    }
    auto reader = arrow::StreamReader::open(*stream);
    if (!reader) return fail("failed to import Arrow C stream reader: " + reader.error());

    std::vector<arrow::RecordBatch> batches;
    // next() yields an error, an empty optional at the end of the stream, or a batch. Every batch
    // is read before the view is built.
    while (true) {
        auto batch = reader->next();
        if (!batch) return fail("failed to read next record batch: " + batch.error());
        if (!*batch) break;
        batches.push_back(std::move(**batch));
    }
    // The schema is taken before close() releases the reader.
    arrow::SchemaPtr schema = reader->schema();
    reader->close();
    return from_batches(std::move(schema), std::move(batches));
}

std::shared_ptr<NativeSourceView> NativeSourceView::from_batches(arrow::SchemaPtr schema,
                                                                 std::vector<arrow::RecordBatch> batches) {
    std::shared_ptr<NativeSourceView> view(new NativeSourceView());
    // A null schema becomes an empty one, so names_from below never points at nothing.
    view->schema_ = schema ? std::move(schema) : std::make_shared<const arrow::Schema>();

    // Dropping empty batches keeps batch_row_starts_ strictly increasing, which locate_batch's
    // binary search depends on.
    std::erase_if(batches, [](const arrow::RecordBatch& batch) { return batch.num_rows <= 0; });
    view->batches_ = std::move(batches);

    const arrow::Schema* names_from = view->schema_.get();
    // When the stream's schema lists no fields, the names come from the first kept batch's own
    // schema, if it has one.
    if (names_from->fields.empty() && !view->batches_.empty() && view->batches_.front().schema) {
        names_from = view->batches_.front().schema.get();
    }
    view->field_names_.reserve(names_from->fields.size());
    for (const arrow::FieldPtr& field : names_from->fields) view->field_names_.push_back(field->name);

    view->batch_row_starts_.reserve(view->batches_.size());
    // For example, batches of 3, 0 and 5 rows keep two batches, with starts [0, 3] and a
    // row_count_ of 8.
    std::size_t start = 0;
    for (const arrow::RecordBatch& batch : view->batches_) {
        view->batch_row_starts_.push_back(start);
        start += static_cast<std::size_t>(batch.num_rows);
    }
    view->row_count_ = start;

    // Every batch column starts undecoded; decoding waits for the first read of any of its cells.
    view->slot_cache_.assign(view->batches_.size(), std::vector<SlotCell>(view->field_names_.size()));

    for (std::size_t slot = 0; slot < view->field_names_.size(); ++slot) {
        // insert_or_assign lets a later duplicate normalised name overwrite an earlier one, so
        // slot_of returns the last slot.
        view->name_slots_.insert_or_assign(common::normalize_name(view->field_names_[slot]), slot);
    }
    return view;
}

std::optional<std::size_t> NativeSourceView::slot_of(std::string_view normalized) const noexcept {
    auto it = name_slots_.find(std::string(normalized));
    if (it == name_slots_.end()) return std::nullopt;
    return it->second;
}

std::size_t NativeSourceView::locate_batch(std::size_t row) const noexcept {
    // The starts are strictly increasing (empty batches were dropped): the batch is the last start <= row.
    auto after = std::upper_bound(batch_row_starts_.begin(), batch_row_starts_.end(), row);
    // With starts [0, 3], row 4 gives upper_bound at index 2 and batch 1, while row 2 gives index
    // 1 and batch 0. Callers check row < row_count_ first, so at least one start is <= row.
    return static_cast<std::size_t>(after - batch_row_starts_.begin()) - 1;
}

Result<BatchLocation> NativeSourceView::batch_row_location(std::size_t row) const {
    if (row >= row_count_) return fail(out_of_range("row index", row));
    const std::size_t batch_index = locate_batch(row);
    return BatchLocation{batch_index, row - batch_row_starts_[batch_index]};
}

Result<CellAddress> NativeSourceView::locate_cell(std::size_t row, std::size_t slot) const {
    if (slot >= field_names_.size()) return fail(out_of_range("source slot index", slot));
    if (row >= row_count_) return fail(out_of_range("row index", row));
    const std::size_t batch_index = locate_batch(row);
    if (batch_index >= batches_.size()) return fail(out_of_range("source batch index", batch_index));
    const arrow::RecordBatch& batch = batches_[batch_index];
    // The field names may come from a schema wider than this batch, so a declared slot can still
    // be missing from the batch.
    if (slot >= batch.columns.size() || !batch.columns[slot]) return fail(out_of_range("source slot index", slot));
    return CellAddress{row, slot, BatchLocation{batch_index, row - batch_row_starts_[batch_index]},
                       batch.columns[slot].get()};
}

Status NativeSourceView::validate_cell_location(std::size_t row, std::size_t slot) const {
    auto cell = locate_cell(row, slot);
    if (!cell) return fail(std::move(cell.error()));
    return {};
}

bool NativeSourceView::slot_in_every_batch(std::size_t slot) const noexcept {
    if (slot >= field_names_.size()) return false;
    return std::all_of(batches_.begin(), batches_.end(), [slot](const arrow::RecordBatch& batch) {
        return slot < batch.columns.size() && batch.columns[slot] != nullptr;
    });
}

Result<arrow::ArrayPtr> NativeSourceView::array_at(std::size_t row, std::size_t slot) const {
    auto cell = locate_cell(row, slot);
    if (!cell) return fail(std::move(cell.error()));
    // Returns the batch's shared pointer to the column, not a copy of its data.
    return batches_[cell->location.batch_index].columns[slot];
}

const NativeSourceView::SlotCell& NativeSourceView::decoded_cell(std::size_t batch_index, std::size_t slot) const {
    SlotCell& cell = slot_cache_[batch_index][slot];
    // A failed decode is marked decoded as well, so the same error is returned on every later read
    // without decoding again.
    if (!cell.decoded) {
        const arrow::RecordBatch& batch = batches_[batch_index];
        if (slot >= batch.columns.size() || !batch.columns[slot]) {
            cell.values = fail(out_of_range("slot index", slot));
        } else {
            cell.values = decode_slot_values_from_array(*batch.columns[slot]);
        }
        cell.decoded = true;
    }
    return cell;
}

Result<const ScalarValue*> NativeSourceView::value_at(std::size_t row, std::size_t slot) const {
    if (slot >= field_names_.size()) {
        return fail("source slot index " + std::to_string(slot) + " out of range for declared slot count " +
                    std::to_string(field_names_.size()));
    }
    if (row >= row_count_) return fail(out_of_range("row index", row));
    const std::size_t batch_index = locate_batch(row);
    if (batch_index >= batches_.size()) return fail(out_of_range("batch index", batch_index));
    if (slot >= slot_cache_[batch_index].size()) return fail(out_of_range("slot index", slot));
    return value_at(CellAddress{row, slot, BatchLocation{batch_index, row - batch_row_starts_[batch_index]}, nullptr});
}

const ScalarValue* NativeSourceView::plain_value_or_null(std::size_t row, std::size_t slot) const {
    if (row >= row_count_ || slot >= field_names_.size()) return nullptr;
    // Reuses the last batch when the row lies between its start and the next batch's start; the
    // last batch has no upper start, and row < row_count_ was already checked.
    std::size_t batch_index = recent_batch_;
    if (batch_index >= batches_.size() || row < batch_row_starts_[batch_index] ||
        (batch_index + 1 < batch_row_starts_.size() && row >= batch_row_starts_[batch_index + 1])) {
        batch_index = locate_batch(row);
        if (batch_index >= batches_.size()) return nullptr;
        recent_batch_ = batch_index;
    }
    const arrow::RecordBatch& batch = batches_[batch_index];
    // Nested columns give null here; value_at reports the decode error for them instead.
    if (slot >= batch.columns.size() || !batch.columns[slot] || arrow::is_nested(batch.columns[slot]->type_id())) {
        return nullptr;
    }
    if (slot >= slot_cache_[batch_index].size()) return nullptr;
    const SlotCell& decoded = decoded_cell(batch_index, slot);
    if (!decoded.values) return nullptr;
    const std::size_t local_row = row - batch_row_starts_[batch_index];
    // Guards against a decoded column shorter than the batch's row span.
    if (local_row >= decoded.values->size()) return nullptr;
    return &(*decoded.values)[local_row];
}

std::span<const ScalarValue> NativeSourceView::plain_batch_column(std::size_t batch_index, std::size_t slot) const {
    // An empty span serves as the refusal signal, so callers cannot tell a refused column from a
    // batch with no values.
    if (batch_index >= batches_.size() || slot >= field_names_.size()) return {};
    const arrow::RecordBatch& batch = batches_[batch_index];
    if (slot >= batch.columns.size() || !batch.columns[slot] || arrow::is_nested(batch.columns[slot]->type_id())) {
        return {};
    }
    if (slot >= slot_cache_[batch_index].size()) return {};
    const SlotCell& decoded = decoded_cell(batch_index, slot);
    if (!decoded.values) return {};
    return *decoded.values;
}

// Trusts the address, so it should come from locate_cell or the checked value_at overload; only
// the local row is re-checked against the decoded length.
Result<const ScalarValue*> NativeSourceView::value_at(const CellAddress& cell) const {
    const SlotCell& decoded = decoded_cell(cell.location.batch_index, cell.slot);
    if (!decoded.values) return fail(decoded.values.error());
    if (cell.location.local_row >= decoded.values->size()) return fail(out_of_range("row index", cell.row));
    return &(*decoded.values)[cell.location.local_row];
}

}  // namespace vantrel::source_view
