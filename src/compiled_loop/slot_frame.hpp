#pragma once
// The compiled row loop addresses every name of a program by a slot number fixed at compile time.
// A slot says where the name's value lies for the source being read (a cell of that source, a value
// the program wrote, a value the loop maintains, or nowhere) and holds the values that live in the
// loop itself. Reading a name is then an index and a switch instead of hash lookups by name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    bool written = false;         // Source: the program wrote the column in this row
    bool stored = false;          // the program (or RETAIN) stored a value in this row
    ScalarValue value;            // Owned and Automatic values; a Source column's written value
    std::optional<double> sum_base;  // the running value of sum statements on this name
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

    void read_from(const row_cursor::NativeArrowRowCursor* cursor) noexcept { cursor_ = cursor; }
    void move_to(std::size_t row) noexcept { row_ = row; }
    std::size_t row() const noexcept { return row_; }

    // The name's value in the current row, or null when it is not a plain value the compiled loop can
    // read (a nested cell, a cell outside the source).
    const ScalarValue* read(std::size_t index) const noexcept {
        const Slot& slot = slots_[index];
        switch (slot.kind) {
            case SlotKind::Source:
                return slot.written ? &slot.value : cursor_->plain_value_or_null(row_, slot.source_slot);
            case SlotKind::Unresolved: return &missing_;
            default: return &slot.value;
        }
    }

    // A cell of the current source in another row (BY groups look at both neighbours).
    const ScalarValue* cell_in_row(std::size_t index, std::size_t row) const noexcept {
        return cursor_->plain_value_or_null(row, slots_[index].source_slot);
    }

    // A value the program stores: it overrides a source cell for the rest of the row.
    void store(std::size_t index, const ScalarValue& value) {
        Slot& slot = slots_[index];
        if (&slot.value != &value) slot.value = value;
        slot.stored = true;
        slot.written = true;
    }

    void set_automatic(std::size_t index, ScalarValue value) noexcept { slots_[index].value = std::move(value); }

private:
    std::vector<Slot> slots_;
    const row_cursor::NativeArrowRowCursor* cursor_ = nullptr;
    std::size_t row_ = 0;
    ScalarValue missing_;
};

}  // namespace vantrel::compiled
