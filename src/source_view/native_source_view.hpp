#pragma once
// One input dataset imported in full from an Arrow C stream. Cells are addressed by a row index
// across all kept batches and a slot (column position). A batch column is turned into ScalarValues
// only when one of its cells is first read, then once for the whole column; the result, or the
// error, is kept for every later read.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"
#include "arrow/record_batch.hpp"
#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "python/ref.hpp"

namespace vantrel::source_view {

struct BatchLocation {
    std::size_t batch_index = 0;
    std::size_t local_row = 0;
};

// A cell that passed validate_cell_location, with the column that holds it.
struct CellAddress {
    std::size_t row = 0;
    std::size_t slot = 0;
    BatchLocation location;
    const arrow::Array* column = nullptr;
};

class NativeSourceView {
public:
    // Imports the stream of an "arrow_array_stream" capsule; the capsule's copy is left released.
    static Result<std::shared_ptr<NativeSourceView>> from_arrow_stream(PyObject* object);
    // A view over batches already read from a stream with the given schema; empty batches are dropped.
    static std::shared_ptr<NativeSourceView> from_batches(arrow::SchemaPtr schema,
                                                          std::vector<arrow::RecordBatch> batches);

    Result<BatchLocation> batch_row_location(std::size_t row) const;
    Status validate_cell_location(std::size_t row, std::size_t slot) const;
    // Whether every batch holds a column for the slot, so that validate_cell_location accepts the slot
    // at every row below row_count().
    bool slot_in_every_batch(std::size_t slot) const noexcept;
    // The slot's column of the row's batch, shared.
    Result<arrow::ArrayPtr> array_at(std::size_t row, std::size_t slot) const;
    // The cell's decoded value, borrowed from the decode cache (valid while the view lives).
    Result<const ScalarValue*> value_at(std::size_t row, std::size_t slot) const;

    // The row cursor's single-lookup path: validate_cell_location that also returns where the cell is,
    // then the value of that validated cell (the same result as value_at).
    Result<CellAddress> locate_cell(std::size_t row, std::size_t slot) const;
    Result<const ScalarValue*> value_at(const CellAddress& cell) const;
    // The row loop's path: the decoded value of a plain (not nested) cell, or null for anything
    // else (a nested cell, a cell outside the view, a column that failed to decode), for which the
    // checked functions above give the reference or the message.
    const ScalarValue* plain_value_or_null(std::size_t row, std::size_t slot) const;
    // The decoded values of a plain column of one batch, for readers that walk a batch row by row;
    // empty for anything plain_value_or_null refuses.
    std::span<const ScalarValue> plain_batch_column(std::size_t batch_index, std::size_t slot) const;
    // Index of the batch holding `row`, which must be below row_count().
    std::size_t batch_of_row(std::size_t row) const noexcept { return locate_batch(row); }

    const std::vector<std::string>& field_names() const noexcept { return field_names_; }
    std::size_t slot_count() const noexcept { return field_names_.size(); }
    // The stream's own schema (may list no fields even when field_names() has some).
    const arrow::SchemaPtr& schema() const noexcept { return schema_; }
    const std::vector<arrow::RecordBatch>& batches() const noexcept { return batches_; }
    const std::vector<std::size_t>& batch_row_starts() const noexcept { return batch_row_starts_; }
    std::size_t row_count() const noexcept { return row_count_; }
    // The slot of a normalised field name (the last of duplicates).
    std::optional<std::size_t> slot_of(std::string_view normalized) const noexcept;

private:
    // One batch column's decoded values, filled on first read; a failure is kept as its message.
    struct SlotCell {
        bool decoded = false;
        Result<std::vector<ScalarValue>> values = std::vector<ScalarValue>{};
    };
    const SlotCell& decoded_cell(std::size_t batch_index, std::size_t slot) const;

    NativeSourceView() = default;
    // Index of the batch holding `row` (row < row_count_).
    std::size_t locate_batch(std::size_t row) const noexcept;

    std::vector<arrow::RecordBatch> batches_;
    std::vector<std::size_t> batch_row_starts_;
    // The batch of the last plain_value_or_null call: rows are mostly read in order.
    mutable std::size_t recent_batch_ = 0;
    std::vector<std::string> field_names_;
    mutable std::vector<std::vector<SlotCell>> slot_cache_;
    arrow::SchemaPtr schema_;
    std::unordered_map<std::string, std::size_t> name_slots_;
    std::size_t row_count_ = 0;
};

using SourceViewPtr = std::shared_ptr<NativeSourceView>;

}  // namespace vantrel::source_view
