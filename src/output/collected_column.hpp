#pragma once
// The values one output column has collected, one per row, kept until export. A column whose values
// all share one plain kind (numbers, integers, booleans, texts, dates, date-times, times, raw
// timestamps or times of one Arrow type) stores them in a compact typed lane laid out as Arrow
// buffers, which export hands to Arrow without copying; the first value that does not fit turns the
// column into a list of owned values (scalars and nested cell references), which export converts one
// by one.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/bitmap.hpp"
#include "arrow/buffer.hpp"
#include "cells/owned_value.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::output {

enum class ColumnLayout : std::uint8_t {
    Empty,  // no value other than Null so far
    Integer,
    Number,
    Bool,
    Text,
    Date,
    DateTime,
    Time,
    RawTimestamp,
    RawTime,
    Mixed,
};

// The Arrow buffers of a typed lane, moved out for export.
struct LaneBuffers {
    arrow::Buffer validity;  // one bit per row, set for a value
    arrow::Buffer values;    // int64 / double / int32 / bits / int32 text offsets (size + 1)
    arrow::Buffer text;      // Text only: the UTF-8 bytes
};

class CollectedColumn {
public:
    std::size_t size() const noexcept { return size_; }
    ColumnLayout layout() const noexcept { return layout_; }
    std::size_t null_count() const noexcept { return null_count_; }
    bool all_null() const noexcept { return null_count_ == size_; }
    // Some value is a nested cell reference (only in the Mixed layout).
    bool has_cell() const noexcept { return cell_count_ > 0; }

    void push_null();
    void push_nulls(std::size_t count);
    // Inline for the common case, a value of the kind the column's lane already holds.
    void push(const ScalarValue& value) {
        if (!push_to_matching_lane(value)) push_other(value);
    }
    // The same as push(ScalarValue::number(v)) and so on, without building the value when the lane
    // already holds the kind.
    [[gnu::always_inline]] void push_number(double v) {
        if (layout_ != ColumnLayout::Number) return push_other(ScalarValue::number(v));
        append_valid_bit();
        values_.append<double>(v);
        ++size_;
    }
    [[gnu::always_inline]] void push_integer(std::int64_t v) {
        if (layout_ != ColumnLayout::Integer) return push_other(ScalarValue::integer(v));
        append_valid_bit();
        values_.append<std::int64_t>(v);
        ++size_;
    }
    [[gnu::always_inline]] void push_date(Date v) {
        if (layout_ != ColumnLayout::Date) return push_other(ScalarValue::date(v));
        append_valid_bit();
        values_.append<std::int32_t>(v.days_since_epoch);
        ++size_;
    }
    [[gnu::always_inline]] void push_text(std::string_view v) {
        if (layout_ != ColumnLayout::Text || text_.size() + v.size() > kTextLaneLimit) {
            return push_other(ScalarValue::text(v));
        }
        append_valid_bit();
        text_.append_bytes(v.data(), v.size());
        values_.append<std::int32_t>(static_cast<std::int32_t>(text_.size()));
        ++size_;
    }
    void push(const cells::SourceCellRef& cell);
    void push(const cells::OwnedValue& value);

    // ---- a window of an Arrow column at once, for input columns output unchanged ----------------
    // Each appends the window's `count` values exactly as pushing them one by one would, when the
    // column's lane already holds their kind; otherwise it appends nothing and gives false (the caller
    // then pushes them one by one). `values` points at the window's first value (Arrow buffers need
    // not be aligned, so values are copied as bytes); `validity` is the column's bitmap (null: every
    // value is valid) and the window starts at its bit `bit_offset`.
    bool append_numbers(const void* values, std::size_t count, const std::uint8_t* validity, std::int64_t bit_offset);
    bool append_integers(const void* values, std::size_t count, const std::uint8_t* validity, std::int64_t bit_offset);
    bool append_days(const void* days, std::size_t count, const std::uint8_t* validity, std::int64_t bit_offset);
    // `count` texts, none of them null: `offsets` points at the window's first offset (count + 1 are
    // read) into `bytes`.
    template <class Offset>
    bool append_texts(const void* offsets, std::size_t count, const char* bytes);

    // ---- reading, for export --------------------------------------------------------------------
    // Typed lanes only: whether row `row` holds a value.
    bool is_valid(std::size_t row) const noexcept;
    std::span<const std::int64_t> integers() const noexcept { return typed<std::int64_t>(values_); }  // Integer
    std::span<const double> numbers() const noexcept { return typed<double>(values_); }              // Number
    std::span<const std::int32_t> days() const noexcept { return typed<std::int32_t>(values_); }      // Date
    std::span<const std::int64_t> nanos() const noexcept { return typed<std::int64_t>(values_); }    // Time
    std::span<const std::int64_t> raw_counts() const noexcept { return typed<std::int64_t>(values_); }  // Raw*
    std::span<const std::int32_t> text_offsets() const noexcept { return typed<std::int32_t>(values_); }  // Text
    std::string_view text_bytes() const noexcept {
        return {reinterpret_cast<const char*>(text_.data()), text_.size()};
    }
    std::span<const DateTime> date_times() const noexcept { return date_times_; }  // DateTime
    bool bool_at(std::size_t row) const noexcept;                                  // Bool
    // The unit and zone every raw value of the column carries (RawTimestamp, RawTime lanes).
    const RawTimestamp& raw_timestamp_type() const noexcept { return raw_timestamp_type_; }
    TimeUnit raw_time_unit() const noexcept { return raw_time_unit_; }
    std::span<const cells::OwnedValue> mixed_values() const noexcept { return mixed_; }  // Mixed

    // Row `row` as an owned value, whatever the layout (copies; for the slow paths of export).
    cells::OwnedValue value_at(std::size_t row) const;

    // Hands the lane's buffers over; the column is left empty.
    LaneBuffers take_lane_buffers();

private:
    // Text lanes use the 32-bit offsets of Arrow's utf8 type, which is what Python strings become.
    static constexpr auto kTextLaneLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

    bool push_to_matching_lane(const ScalarValue& value) {
        switch (value.kind()) {
            case ScalarKind::Number:
                if (layout_ != ColumnLayout::Number) return false;
                append_valid_bit();
                values_.append<double>(value.as_number());
                break;
            case ScalarKind::Integer:
                if (layout_ != ColumnLayout::Integer) return false;
                append_valid_bit();
                values_.append<std::int64_t>(value.as_integer());
                break;
            case ScalarKind::Date:
                if (layout_ != ColumnLayout::Date) return false;
                append_valid_bit();
                values_.append<std::int32_t>(value.as_date().days_since_epoch);
                break;
            case ScalarKind::Text: {
                const std::string& text = value.as_text();
                if (layout_ != ColumnLayout::Text || text_.size() + text.size() > kTextLaneLimit) return false;
                append_valid_bit();
                text_.append_bytes(text.data(), text.size());
                values_.append<std::int32_t>(static_cast<std::int32_t>(text_.size()));
                break;
            }
            default: return false;
        }
        ++size_;
        return true;
    }
    [[gnu::always_inline]] void append_valid_bit() {
        if (size_ % 8 == 0) validity_.append<std::uint8_t>(1);
        else arrow::set_bit(validity_.data(), static_cast<std::int64_t>(size_));
    }
    void push_other(const ScalarValue& value);

    template <class T>
    static std::span<const T> typed(const arrow::Buffer& buffer) noexcept {
        return {reinterpret_cast<const T*>(buffer.data()), buffer.size() / sizeof(T)};
    }

    template <class T>
    bool append_fixed_width(ColumnLayout layout, const void* values, std::size_t count, const std::uint8_t* validity,
                            std::int64_t bit_offset);
    void append_validity(const std::uint8_t* validity, std::int64_t bit_offset, std::size_t count);

    bool fits_lane(const ScalarValue& value) const noexcept;
    void start_lane(const ScalarValue& value);
    void append_to_lane(const ScalarValue& value);
    void append_lane_null();
    ScalarValue lane_value(std::size_t row) const;
    void convert_to_mixed();

    ColumnLayout layout_ = ColumnLayout::Empty;
    std::size_t size_ = 0;
    std::size_t null_count_ = 0;
    std::size_t cell_count_ = 0;

    arrow::Buffer validity_;
    arrow::Buffer values_;
    arrow::Buffer text_;
    std::vector<DateTime> date_times_;
    RawTimestamp raw_timestamp_type_;
    TimeUnit raw_time_unit_ = TimeUnit::Second;
    std::vector<cells::OwnedValue> mixed_;
};

}  // namespace vantrel::output
