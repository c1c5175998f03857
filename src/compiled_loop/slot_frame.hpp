#pragma once
// The compiled row loop addresses every name of a program by a slot number fixed at compile time.
// A slot says where the name's value lies for the source being read (a cell of that source, a value
// the program wrote, a value the loop maintains, or nowhere) and holds the values that live in the
// loop itself. Reading a name is then an index and a switch instead of hash lookups by name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiled_loop/source_column_reader.hpp"
#include "expressions/coercions.hpp"
#include "expressions/scalar_value.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::compiled {

enum class SlotKind : unsigned char {
    Unresolved,  // neither a column nor a maintained value: reads as missing
    Source,      // a column of the current source; a value the program wrote overrides the cell
    Owned,       // a column only the program writes; missing at the start of every row
    Automatic,   // maintained by the loop (_N_, FIRST.x ...); looked up before any column
};

struct Slot {
    SlotKind kind = SlotKind::Unresolved;
    std::size_t source_slot = 0;  // Source: the cursor's column
    // The program (or RETAIN) stored a value in this row: it is in `value`, and for a Source slot
    // overrides the cell. Otherwise an Owned slot is missing; its storage is kept from row to row, so
    // that a text stored again reuses it.
    bool written = false;
    ScalarValue value;  // Automatic values; a written value
    std::optional<double> sum_base;  // the running value of sum statements on this name
    // Source: the column of the batch with stamp `cells_batch` (opened on first read), the row whose
    // value `cell` holds when built from the buffers, and where neighbouring rows are built.
    mutable SourceColumnReader cells;
    mutable std::uint64_t cells_batch = 0;
    mutable std::size_t cell_row = static_cast<std::size_t>(-1);
    mutable const ScalarValue* cell_value = nullptr;
    mutable ScalarValue cell;
    mutable ScalarValue neighbour;
};

// Normalised names to slot numbers, filled while compiling.
class SlotNames {
public:
    std::size_t slot_of(std::string_view normalized) {
        auto [entry, inserted] = slots_.try_emplace(std::string(normalized), names_.size());
        if (inserted) names_.emplace_back(normalized);
        return entry->second;
    }
    std::optional<std::size_t> find(std::string_view normalized) const {
        auto entry = slots_.find(std::string(normalized));
        if (entry == slots_.end()) return std::nullopt;
        return entry->second;
    }
    const std::vector<std::string>& names() const noexcept { return names_; }
    std::size_t size() const noexcept { return names_.size(); }

private:
    std::unordered_map<std::string, std::size_t> slots_;
    std::vector<std::string> names_;
};

// The values of the current row, by slot.
class SlotFrame {
public:
    explicit SlotFrame(std::size_t slot_count) : slots_(slot_count) {}

    Slot& slot(std::size_t index) noexcept { return slots_[index]; }
    const Slot& slot(std::size_t index) const noexcept { return slots_[index]; }
    std::size_t size() const noexcept { return slots_.size(); }

    void read_from(const row_cursor::NativeArrowRowCursor* cursor) noexcept {
        cursor_ = cursor;
        batch_end_ = 0;
    }
    // Rows are visited in order, so a batch's columns are looked up once per batch, not per read.
    void move_to(std::size_t row) noexcept {
        row_ = row;
        if (row >= batch_end_ || row < batch_begin_) enter_batch_of(row);
    }
    std::size_t row() const noexcept { return row_; }

    // The name's value in the current row, or null when it is not a plain value the compiled loop can
    // read (a nested cell, a cell outside the source).
    const ScalarValue* read(std::size_t index) const noexcept {
        const Slot& slot = slots_[index];
        // Only Source and Owned slots are ever written; Automatic ones hold their value.
        if (slot.written || slot.kind == SlotKind::Automatic) return &slot.value;
        if (slot.kind == SlotKind::Source) return read_cell(slot);
        return &missing_;  // an Owned slot not written in this row, or an Unresolved one
    }

    // The name's value in the current row into `out` when it is a plain number (a Number, or an
    // Integer a double holds exactly); false otherwise. A stored number and a floating-point cell of
    // an opened batch are read inline; everything else out of line.
    [[gnu::always_inline]] bool plain_number(std::size_t index, double& out) const {
        const Slot& slot = slots_[index];
        if (slot.written) {
            if (slot.value.is(ScalarKind::Number)) {
                out = slot.value.as_number();
                return true;
            }
        } else if (slot.kind == SlotKind::Source && slot.cells_batch == batch_stamp_) {
            if (slot.cells.plain_float(row_ - batch_begin_, out)) return true;
        }
        return plain_number_otherwise(index, out);
    }

    // Appends the name's value in the current row to `column` (a cell that is not overridden goes from
    // the Arrow buffers straight into the column); false to give up.
    bool append_to(std::size_t index, output::CollectedColumn& column) const {
        const Slot& slot = slots_[index];
        if (slot.written && slot.value.is(ScalarKind::Number)) {
            column.push_number(slot.value.as_number());
            return true;
        }
        if (slot.kind != SlotKind::Source || slot.written) {
            const ScalarValue* value = read(index);
            if (value == nullptr) return false;
            column.push(*value);
            return true;
        }
        open_cells(slot);
        return slot.cells.append_to(row_ - batch_begin_, column, slot.cell);
    }

    // Appends the cells of rows `locals` of the current batch to `column` (a Source slot the program
    // never stores into); false to give up.
    bool append_cells(std::size_t index, std::span<const std::size_t> locals, output::CollectedColumn& column) const {
        const Slot& slot = slots_[index];
        open_cells(slot);
        return slot.cells.append_rows(locals, column, slot.cell);
    }

    // Appends the cells of rows [first, first + count) of the current batch to `column`; false to
    // give up.
    bool append_cell_range(std::size_t index, std::size_t first, std::size_t count,
                           output::CollectedColumn& column) const {
        const Slot& slot = slots_[index];
        open_cells(slot);
        return slot.cells.append_range(first, count, column, slot.cell);
    }

    bool in_current_batch(std::size_t row) const noexcept { return row >= batch_begin_ && row < batch_end_; }
    std::size_t local_row() const noexcept { return row_ - batch_begin_; }

    // A cell of the current source in another row (BY groups look at both neighbours).
    // The value stays valid until the next neighbour read of the same slot.
    const ScalarValue* cell_in_row(std::size_t index, std::size_t row) const {
        const Slot& slot = slots_[index];
        if (row >= batch_begin_ && row < batch_end_ && slot.cells_batch == batch_stamp_) {
            return slot.cells.read(row - batch_begin_, slot.neighbour);
        }
        const source_view::NativeSourceView& view = cursor_->view();
        if (row >= view.row_count()) return nullptr;
        const std::size_t batch = view.batch_of_row(row);
        SourceColumnReader other;
        other.open(view, batch, slot.source_slot);
        return other.read(row - view.batch_row_starts()[batch], slot.neighbour);
    }

    // A value the program stores: it overrides a source cell for the rest of the row. Numbers and
    // integers are set inline; a text goes into the storage the slot already holds.
    void store(std::size_t index, const ScalarValue& value) {
        Slot& slot = slots_[index];
        slot.written = true;
        if (value.is(ScalarKind::Number)) {
            slot.value.set_number(value.as_number());
            return;
        }
        if (value.is(ScalarKind::Integer)) {
            slot.value.set_integer(value.as_integer());
            return;
        }
        store_other(slot, value);
    }

    void store_number(std::size_t index, double value) noexcept {
        Slot& slot = slots_[index];
        slot.value.set_number(value);
        slot.written = true;
    }

private:
    [[gnu::noinline]] static void store_other(Slot& slot, const ScalarValue& value) {
        if (&slot.value == &value) return;
        if (value.is(ScalarKind::Text)) {
            slot.value.set_text(value.as_text());
        } else {
            slot.value = value;
        }
    }

    [[gnu::noinline]] bool plain_number_otherwise(std::size_t index, double& out) const {
        const Slot& slot = slots_[index];
        if (slot.kind == SlotKind::Source && !slot.written) {
            open_cells(slot);
            if (slot.cells.plain_float(row_ - batch_begin_, out)) return true;
        }
        const ScalarValue* value = read(index);
        if (value == nullptr) return false;
        const std::optional<double> number = plain_number_value(*value);
        if (!number) return false;
        out = *number;
        return true;
    }

    // Out of line, so that reading a written or maintained value stays a few instructions.
    [[gnu::noinline]] const ScalarValue* read_cell(const Slot& slot) const noexcept {
        if (slot.cell_row == row_ && slot.cells_batch == batch_stamp_) return slot.cell_value;
        open_cells(slot);
        slot.cell_value = slot.cells.read(row_ - batch_begin_, slot.cell);
        slot.cell_row = row_;
        return slot.cell_value;
    }

    void open_cells(const Slot& slot) const {
        if (slot.cells_batch == batch_stamp_) return;
        slot.cells.open(cursor_->view(), batch_, slot.source_slot);
        slot.cells_batch = batch_stamp_;
    }

    void enter_batch_of(std::size_t row) noexcept {
        const source_view::NativeSourceView& view = cursor_->view();
        if (row >= view.row_count()) {
            batch_ = static_cast<std::size_t>(-1);  // no batch: every read of a cell gives up
            batch_begin_ = batch_end_ = 0;
            ++batch_stamp_;
            return;
        }
        batch_ = view.batch_of_row(row);
        const auto& starts = view.batch_row_starts();
        batch_begin_ = starts[batch_];
        batch_end_ = batch_ + 1 < starts.size() ? starts[batch_ + 1] : view.row_count();
        ++batch_stamp_;
    }

    std::vector<Slot> slots_;
    const row_cursor::NativeArrowRowCursor* cursor_ = nullptr;
    std::size_t row_ = 0;
    std::size_t batch_ = 0;
    std::size_t batch_begin_ = 0;
    std::size_t batch_end_ = 0;
    std::uint64_t batch_stamp_ = 1;
    ScalarValue missing_;
};

}  // namespace vantrel::compiled
