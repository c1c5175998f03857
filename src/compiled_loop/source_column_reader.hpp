#pragma once
// Reads the cells of one input column within one batch. Integer, floating-point, boolean, text and
// date columns are read straight from their Arrow buffers, building each row's value as it is read
// (the same value the source view's decoder makes, without decoding the whole column into memory
// first); every other column is read from the source view's decoded values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <variant>

#include "arrow/readers.hpp"
#include "expressions/scalar_value.hpp"
#include "output/collected_column.hpp"
#include "source_view/native_source_view.hpp"
#include "source_view/slot_decoding.hpp"

namespace vantrel::compiled {

class SourceColumnReader {
public:
    // Points the reader at column `slot` of batch `batch`; a column that cannot be read makes every
    // read give up.
    void open(const source_view::NativeSourceView& view, std::size_t batch, std::size_t slot) {
        readers_ = std::monostate{};
        decoded_ = {};
        array_ = nullptr;
        const auto& batches = view.batches();
        if (batch >= batches.size() || slot >= view.slot_count()) return;
        const auto& columns = batches[batch].columns;
        if (slot >= columns.size() || !columns[slot]) return;
        const arrow::Array& array = *columns[slot];
        if (open_direct(array)) {
            array_ = &array;
            return;
        }
        decoded_ = view.plain_batch_column(batch, slot);
    }

    // Row `local` of the batch: a decoded value, or one built into `scratch`; null to give up.
    const ScalarValue* read(std::size_t local, ScalarValue& scratch) const {
        if (array_ == nullptr) return local < decoded_.size() ? &decoded_[local] : nullptr;
        const auto row = static_cast<std::int64_t>(local);
        if (row >= array_->length()) return nullptr;
        if (array_->is_null(row)) {
            scratch.set_null();
            return &scratch;
        }
        switch (readers_.index()) {
            case 1: scratch.set_integer(std::get_if<1>(&readers_)->value(row)); break;
            case 2: scratch.set_number(std::get_if<2>(&readers_)->value(row)); break;
            case 3: scratch.set_boolean(std::get_if<3>(&readers_)->value(row)); break;
            case 4: scratch.set_text(std::get_if<4>(&readers_)->value(row)); break;
            case 5: scratch.set_text(std::get_if<5>(&readers_)->value(row)); break;
            case 6: scratch.set_date(Date{std::get_if<6>(&readers_)->days.value(row)}); break;
            default: return nullptr;
        }
        return &scratch;
    }

    // Row `local` of a floating-point column into `out` when it holds a number; false for anything
    // else (which read() then builds). An out parameter keeps the number in a register on the hot
    // path, where an optional is spilled.
    bool plain_float(std::size_t local, double& out) const noexcept {
        if (readers_.index() != 2) return false;
        const auto row = static_cast<std::int64_t>(local);
        if (row >= array_->length() || array_->is_null(row)) return false;
        out = std::get_if<2>(&readers_)->value(row);
        return true;
    }

    // Appends row `local` of the batch to `column`, as pushing its read value would; false to give up.
    bool append_to(std::size_t local, output::CollectedColumn& column, ScalarValue& scratch) const {
        if (array_ == nullptr) {
            if (local >= decoded_.size()) return false;
            column.push(decoded_[local]);
            return true;
        }
        const auto row = static_cast<std::int64_t>(local);
        if (row >= array_->length()) return false;
        if (array_->is_null(row)) {
            column.push_null();
            return true;
        }
        switch (readers_.index()) {
            case 1: column.push_integer(std::get_if<1>(&readers_)->value(row)); return true;
            case 2: column.push_number(std::get_if<2>(&readers_)->value(row)); return true;
            case 4: column.push_text(std::get_if<4>(&readers_)->value(row)); return true;
            case 5: column.push_text(std::get_if<5>(&readers_)->value(row)); return true;
            case 6: column.push_date(Date{std::get_if<6>(&readers_)->days.value(row)}); return true;
            default: {
                const ScalarValue* value = read(local, scratch);
                if (value == nullptr) return false;
                column.push(*value);
                return true;
            }
        }
    }

    // Appends rows `locals` of the batch to `column`, in order, as append_to would one by one; false
    // to give up.
    bool append_rows(std::span<const std::size_t> locals, output::CollectedColumn& column, ScalarValue& scratch) const {
        for (const std::size_t local : locals) {
            if (!append_to(local, column, scratch)) return false;
        }
        return true;
    }

    // Appends rows [first, first + count) of the batch to `column`, as append_rows would; false to
    // give up. Once the column's lane holds this column's kind (its first values decide it), the
    // rest goes in as one window of the Arrow buffers.
    bool append_range(std::size_t first, std::size_t count, output::CollectedColumn& column, ScalarValue& scratch) const {
        std::size_t row = first;
        const std::size_t end = first + count;
        const output::ColumnLayout lane = window_lane();
        if (lane != output::ColumnLayout::Empty) {
            while (row < end && column.layout() != lane) {
                if (!append_to(row, column, scratch)) return false;
                ++row;
            }
            if (row < end && append_window(row, end - row, column)) return true;
        }
        for (; row < end; ++row) {
            if (!append_to(row, column, scratch)) return false;
        }
        return true;
    }

private:
    // The lane whose kind a window of this column can go into at once; Empty for none.
    output::ColumnLayout window_lane() const noexcept {
        if (array_ == nullptr) return output::ColumnLayout::Empty;
        switch (readers_.index()) {
            case 1: return output::ColumnLayout::Integer;
            case 2: return output::ColumnLayout::Number;
            case 4:
            case 5: return output::ColumnLayout::Text;
            case 6: return output::ColumnLayout::Date;
            default: return output::ColumnLayout::Empty;
        }
    }

    bool append_window(std::size_t first, std::size_t count, output::CollectedColumn& column) const {
        const auto row = static_cast<std::int64_t>(first);
        if (row + static_cast<std::int64_t>(count) > array_->length()) return false;
        const std::uint8_t* validity = array_->validity();
        const std::int64_t bit_offset = array_->offset() + row;
        switch (readers_.index()) {
            case 1: return column.append_integers(std::get_if<1>(&readers_)->address_of(row), count, validity, bit_offset);
            case 2: return column.append_numbers(std::get_if<2>(&readers_)->address_of(row), count, validity, bit_offset);
            case 4: return no_null_in(row, count) && append_text_window(*std::get_if<4>(&readers_), row, count, column);
            case 5: return no_null_in(row, count) && append_text_window(*std::get_if<5>(&readers_), row, count, column);
            case 6: return column.append_days(std::get_if<6>(&readers_)->days.address_of(row), count, validity, bit_offset);
            default: return false;
        }
    }

    bool no_null_in(std::int64_t row, std::size_t count) const {
        if (array_->null_count() == 0) return true;
        const auto length = static_cast<std::int64_t>(count);
        for (std::int64_t i = row; i < row + length; ++i) {
            if (array_->is_null(i)) return false;
        }
        return true;
    }

    template <class Offset>
    static bool append_text_window(const arrow::BinaryReader<Offset>& reader, std::int64_t row, std::size_t count,
                                   output::CollectedColumn& column) {
        return column.append_texts<Offset>(reader.offset_address(row), count, reader.bytes());
    }

    template <class Reader>
    bool open_with(const arrow::Array& array) {
        auto reader = Reader::make(array);
        if (!reader) return false;
        readers_ = std::move(*reader);
        return true;
    }

    bool open_direct(const arrow::Array& array) {
        switch (array.type_id()) {
            case arrow::TypeId::Int64: return open_with<arrow::PrimitiveReader<std::int64_t>>(array);
            case arrow::TypeId::Float64: return open_with<arrow::PrimitiveReader<double>>(array);
            case arrow::TypeId::Boolean: return open_with<arrow::BooleanReader>(array);
            case arrow::TypeId::Utf8: return open_with<arrow::BinaryReader<std::int32_t>>(array);
            case arrow::TypeId::LargeUtf8: return open_with<arrow::BinaryReader<std::int64_t>>(array);
            case arrow::TypeId::Date32: return open_dates(array);
            default: return false;
        }
    }

    // The decoder refuses a whole column when one day is no calendar date; so does this reader (the
    // column is then read, and refused, through the decoded values). The calendar days form one
    // range, so the column's smallest and largest day decide for all.
    bool open_dates(const arrow::Array& array) {
        auto reader = arrow::PrimitiveReader<std::int32_t>::make(array);
        if (!reader) return false;
        std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
        std::int32_t largest = std::numeric_limits<std::int32_t>::min();
        for (std::int64_t row = 0; row < reader->length(); ++row) {
            if (reader->is_null(row)) continue;
            const std::int32_t day = reader->value(row);
            smallest = std::min(smallest, day);
            largest = std::max(largest, day);
        }
        if (smallest <= largest && !(source_view::is_calendar_day(smallest) && source_view::is_calendar_day(largest))) {
            return false;
        }
        readers_ = DateColumn{*reader};
        return true;
    }

    struct DateColumn {
        arrow::PrimitiveReader<std::int32_t> days;
    };
    std::variant<std::monostate, arrow::PrimitiveReader<std::int64_t>, arrow::PrimitiveReader<double>,
                 arrow::BooleanReader, arrow::BinaryReader<std::int32_t>, arrow::BinaryReader<std::int64_t>, DateColumn>
        readers_;
    const arrow::Array* array_ = nullptr;  // set while reading straight from the buffers
    std::span<const ScalarValue> decoded_;
};

}  // namespace vantrel::compiled
