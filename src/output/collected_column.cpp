/*
 * Stores one output column's values as they are pushed, starting Empty, opening a typed lane on
 * the first non-null value, and turning into a Mixed list of owned values once a value does not
 * fit. A lane keeps Arrow-shaped buffers: a validity bitmap; a values buffer of fixed-width
 * numbers, bits or int32 text offsets; and, for Text, the concatenated bytes. Every row, null or
 * not, takes a slot in each buffer. Single values go through push_other and the lane helpers,
 * while the append_* methods copy a whole Arrow window only when the lane already matches. Export
 * reads rows through value_at or the typed spans, then empties the column.
 */
#include "output/collected_column.hpp"

#include <cstring>
#include <limits>

#include "arrow/bitmap.hpp"

namespace vantrel::output {
namespace {

// Adds one zero byte whenever row `index` begins a new byte, so the buffer must already hold
// exactly the bytes for earlier rows. Only set bits are written; a clear bit relies on that zeroed
// byte.
void append_bit(arrow::Buffer& bits, std::size_t index, bool value) {
    if (index % 8 == 0) bits.append<std::uint8_t>(0);
    if (value) arrow::set_bit(bits.data(), static_cast<std::int64_t>(index));
}

bool bit_at(const arrow::Buffer& bits, std::size_t index) {
    return arrow::get_bit(bits.data(), static_cast<std::int64_t>(index));
}

// This is the largest unsigned value lane_for still routes to the Integer lane, where
// append_to_lane casts it to int64 without changing it.
constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The typed lane a value opens; Mixed for the kinds that have none.
ColumnLayout lane_for(const ScalarValue& value) noexcept {
    switch (value.kind()) {
        case ScalarKind::Integer: return ColumnLayout::Integer;
        // Unsigned values within the signed range become the same Python int as an Integer would.
        case ScalarKind::Unsigned: return value.as_unsigned() <= kInt64Max ? ColumnLayout::Integer : ColumnLayout::Mixed;
        case ScalarKind::Number: return ColumnLayout::Number;
        case ScalarKind::Bool: return ColumnLayout::Bool;
        case ScalarKind::Text: return ColumnLayout::Text;
        case ScalarKind::Date: return ColumnLayout::Date;
        case ScalarKind::DateTime: return ColumnLayout::DateTime;
        case ScalarKind::Time: return ColumnLayout::Time;
        case ScalarKind::RawTimestamp: return ColumnLayout::RawTimestamp;
        case ScalarKind::RawTime: return ColumnLayout::RawTime;
        default: return ColumnLayout::Mixed;
    }
}

// Gives the bytes per row for lanes whose values buffer holds fixed-width numbers. It is zero for
// Bool (bits), Text (offsets sized separately), DateTime (kept in date_times_) and the lane-less
// layouts.
std::size_t value_width(ColumnLayout layout) noexcept {
    switch (layout) {
        case ColumnLayout::Integer:
        case ColumnLayout::Time:
        case ColumnLayout::RawTimestamp:
        case ColumnLayout::RawTime: return sizeof(std::int64_t);
        case ColumnLayout::Number: return sizeof(double);
        case ColumnLayout::Date: return sizeof(std::int32_t);
        default: return 0;
    }
}

}  // namespace

bool CollectedColumn::is_valid(std::size_t row) const noexcept { return bit_at(validity_, row); }

bool CollectedColumn::bool_at(std::size_t row) const noexcept { return bit_at(values_, row); }

// A value fits when it opens the same lane and, for raw lanes, carries the lane's unit (and, for
// timestamps, its zone), so one Arrow type covers the whole lane. A text fits only while the
// lane's total bytes stay within the int32 offset range.
bool CollectedColumn::fits_lane(const ScalarValue& value) const noexcept {
    if (lane_for(value) != layout_) return false;
    switch (layout_) {
        case ColumnLayout::RawTimestamp: {
            const RawTimestamp& raw = value.as_raw_timestamp();
            return raw.unit == raw_timestamp_type_.unit && raw.timezone == raw_timestamp_type_.timezone;
        }
        case ColumnLayout::RawTime: return value.as_raw_time().unit == raw_time_unit_;
        case ColumnLayout::Text: return text_.size() + value.as_text().size() <= kTextLaneLimit;
        default: return true;
    }
}

// Opens the lane of the first non-null value while the column is Empty, back-filling the size_
// leading nulls with zero validity bits and zero slots. For example, 3 earlier nulls in an Integer
// lane give one validity byte and 24 zero value bytes. Text gets nulls + 1 zero offsets, so each
// earlier null is an empty string. The value itself is appended later, by the caller.
void CollectedColumn::start_lane(const ScalarValue& value) {
    layout_ = lane_for(value);
    const std::size_t nulls = size_;
    validity_.resize((nulls + 7) / 8);
    if (const std::size_t width = value_width(layout_); width > 0) values_.resize(nulls * width);
    switch (layout_) {
        case ColumnLayout::RawTimestamp:
            raw_timestamp_type_ = RawTimestamp{0, value.as_raw_timestamp().unit, value.as_raw_timestamp().timezone};
            break;
        case ColumnLayout::RawTime: raw_time_unit_ = value.as_raw_time().unit; break;
        case ColumnLayout::Bool: values_.resize((nulls + 7) / 8); break;
        case ColumnLayout::Text: values_.resize((nulls + 1) * sizeof(std::int32_t)); break;
        case ColumnLayout::DateTime: date_times_.assign(nulls, DateTime{}); break;
        default: break;
    }
}

// Marks the row valid, then stores the value in its lane's form; callers have already opened the
// lane from this value or checked fits_lane.
void CollectedColumn::append_to_lane(const ScalarValue& value) {
    append_bit(validity_, size_, true);
    switch (layout_) {
        case ColumnLayout::Integer:
            // lane_for sends only unsigned values up to kInt64Max here, so the cast keeps the
            // value.
            values_.append<std::int64_t>(value.is(ScalarKind::Integer) ? value.as_integer()
                                                                       : static_cast<std::int64_t>(value.as_unsigned()));
            break;
        case ColumnLayout::Time: values_.append<std::int64_t>(value.as_time().nanos_since_midnight); break;
        case ColumnLayout::RawTimestamp: values_.append<std::int64_t>(value.as_raw_timestamp().value); break;
        case ColumnLayout::RawTime: values_.append<std::int64_t>(value.as_raw_time().value); break;
        case ColumnLayout::Number: values_.append<double>(value.as_number()); break;
        case ColumnLayout::Bool: append_bit(values_, size_, value.as_bool()); break;
        case ColumnLayout::Text:
            text_.append_bytes(value.as_text().data(), value.as_text().size());
            // Each offset entry stores a row's end; the row's start is the previous entry, which
            // is why the lane begins with one extra zero offset.
            values_.append<std::int32_t>(static_cast<std::int32_t>(text_.size()));
            break;
        case ColumnLayout::Date: values_.append<std::int32_t>(value.as_date().days_since_epoch); break;
        case ColumnLayout::DateTime: date_times_.push_back(value.as_date_time()); break;
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
    ++size_;
}

// A null row still takes a slot in every lane buffer so that row indexes line up. The slot holds
// zero, false or a default DateTime.
void CollectedColumn::append_lane_null() {
    append_bit(validity_, size_, false);
    switch (layout_) {
        case ColumnLayout::Integer:
        case ColumnLayout::Time:
        case ColumnLayout::RawTimestamp:
        case ColumnLayout::RawTime: values_.append<std::int64_t>(0); break;
        case ColumnLayout::Number: values_.append<double>(0.0); break;
        case ColumnLayout::Bool: append_bit(values_, size_, false); break;
        // Repeating the current end offset gives the null row zero length.
        case ColumnLayout::Text: values_.append<std::int32_t>(static_cast<std::int32_t>(text_.size())); break;
        case ColumnLayout::Date: values_.append<std::int32_t>(0); break;
        case ColumnLayout::DateTime: date_times_.push_back(DateTime{}); break;
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
    ++size_;
    ++null_count_;
}

// Extends the bitmap by `count` rows from row size_. The rows are either all valid or copied from
// an Arrow bitmap starting at `bit_offset`, and nulls are counted. size_ is left for the caller to
// advance.
void CollectedColumn::append_validity(const std::uint8_t* validity, std::int64_t bit_offset, std::size_t count) {
    const std::size_t first = size_;
    validity_.resize((first + count + 7) / 8);  // new bytes are zero: every new row starts null
    std::uint8_t* bits = validity_.data();
    if (validity == nullptr) {
        std::size_t row = first;
        const std::size_t end = first + count;
        // Sets single bits up to a byte boundary, then fills whole bytes, then the tail. For
        // example, first = 5 and count = 20 set rows 5 to 7 singly, bytes 1 and 2 (rows 8 to 23),
        // then row 24.
        for (; row < end && row % 8 != 0; ++row) arrow::set_bit(bits, static_cast<std::int64_t>(row));
        const std::size_t whole_bytes = (end - row) / 8;
        std::memset(bits + row / 8, 0xFF, whole_bytes);
        for (row += whole_bytes * 8; row < end; ++row) arrow::set_bit(bits, static_cast<std::int64_t>(row));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (arrow::get_bit(validity, bit_offset + static_cast<std::int64_t>(i))) {
            arrow::set_bit(bits, static_cast<std::int64_t>(first + i));
        } else {
            ++null_count_;
        }
    }
}

// Only a lane already of `layout` accepts the window. An Empty column never opens a lane here, so
// the caller's one-by-one path must do that.
template <class T>
bool CollectedColumn::append_fixed_width(ColumnLayout layout, const void* values, std::size_t count,
                                         const std::uint8_t* validity, std::int64_t bit_offset) {
    if (layout_ != layout) return false;
    const std::size_t first = size_;
    const std::size_t nulls_before = null_count_;
    append_validity(validity, bit_offset, count);
    const std::size_t byte_offset = values_.size();
    // Copies the input's slots as they are, null ones included; the zeroing below then clears the
    // null slots.
    values_.append_bytes(values, count * sizeof(T));
    if (null_count_ != nulls_before) {
        // A null row holds zero, as push_null leaves it, not whatever the input had under its null.
        for (std::size_t i = 0; i < count; ++i) {
            if (!arrow::get_bit(validity_.data(), static_cast<std::int64_t>(first + i))) {
                const T zero{};
                std::memcpy(values_.data() + byte_offset + i * sizeof(T), &zero, sizeof(T));
            }
        }
    }
    size_ += count;
    return true;
}

bool CollectedColumn::append_numbers(const void* values, std::size_t count, const std::uint8_t* validity,
                                     std::int64_t bit_offset) {
    return append_fixed_width<double>(ColumnLayout::Number, values, count, validity, bit_offset);
}

bool CollectedColumn::append_integers(const void* values, std::size_t count, const std::uint8_t* validity,
                                      std::int64_t bit_offset) {
    return append_fixed_width<std::int64_t>(ColumnLayout::Integer, values, count, validity, bit_offset);
}

bool CollectedColumn::append_days(const void* days, std::size_t count, const std::uint8_t* validity,
                                  std::int64_t bit_offset) {
    return append_fixed_width<std::int32_t>(ColumnLayout::Date, days, count, validity, bit_offset);
}

// Appends all-valid texts by copying their bytes once and rebasing their offsets onto the lane's
// bytes. The input window may use 32-bit or 64-bit offsets and need not start at zero.
template <class Offset>
bool CollectedColumn::append_texts(const void* offsets, std::size_t count, const char* bytes) {
    if (layout_ != ColumnLayout::Text) return false;
    const Offset start = arrow::load<Offset>(offsets, 0);
    const auto byte_count = static_cast<std::size_t>(arrow::load<Offset>(offsets, static_cast<std::int64_t>(count)) - start);
    const std::size_t base = text_.size();
    // The check comes before anything is written, so on false the column is unchanged, and every
    // rebased offset below fits in int32.
    if (base + byte_count > kTextLaneLimit) return false;
    append_validity(nullptr, 0, count);
    text_.append_bytes(bytes + start, byte_count);
    const std::size_t offset_bytes = values_.size();
    values_.resize(offset_bytes + count * sizeof(std::int32_t));
    std::uint8_t* appended = values_.data() + offset_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const Offset end = arrow::load<Offset>(offsets, static_cast<std::int64_t>(i + 1));
        // For example, with 10 lane bytes and input offsets 100, 103, 107 for two texts, 7 bytes
        // are copied and offsets 13 and 17 are appended. The lane's existing last offset, 10,
        // already serves as the first text's start.
        const auto offset = static_cast<std::int32_t>(base + static_cast<std::size_t>(end - start));
        std::memcpy(appended + i * sizeof(std::int32_t), &offset, sizeof offset);
    }
    size_ += count;
    return true;
}

// The template is compiled only for 32-bit and 64-bit offsets, the widths of Arrow's string and
// large string arrays.
template bool CollectedColumn::append_texts<std::int32_t>(const void*, std::size_t, const char*);
template bool CollectedColumn::append_texts<std::int64_t>(const void*, std::size_t, const char*);

// An Empty column only counts its nulls, leaving buffers unallocated until start_lane back-fills
// them. A Mixed column stores a default-constructed owned value, which is also what value_at
// returns for an Empty row.
void CollectedColumn::push_null() {
    switch (layout_) {
        case ColumnLayout::Empty:
            ++size_;
            ++null_count_;
            return;
        case ColumnLayout::Mixed:
            mixed_.emplace_back();
            ++size_;
            ++null_count_;
            return;
        default: append_lane_null();
    }
}

// Only an Empty column is counted in bulk; lanes and Mixed lists need one slot per null.
void CollectedColumn::push_nulls(std::size_t count) {
    if (layout_ == ColumnLayout::Empty) {
        size_ += count;
        null_count_ += count;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) push_null();
}

// This is the slow path for whatever push_to_matching_lane did not take: nulls, a column's first
// value, raw and other kinds, and values that break the lane.
void CollectedColumn::push_other(const ScalarValue& value) {
    if (value.is_null()) {
        push_null();
        return;
    }
    if (layout_ == ColumnLayout::Empty) {
        // A kind with no lane goes straight to Mixed, and the earlier nulls become default owned
        // values.
        if (lane_for(value) == ColumnLayout::Mixed) {
            convert_to_mixed();
        } else {
            start_lane(value);
        }
    }
    // A value of a different kind, raw unit or zone, or a text past the offset limit turns the
    // whole column Mixed. No push moves it out of Mixed again.
    if (layout_ != ColumnLayout::Mixed && !fits_lane(value)) convert_to_mixed();
    if (layout_ == ColumnLayout::Mixed) {
        mixed_.emplace_back(value);
        ++size_;
        return;
    }
    append_to_lane(value);
}

// A nested cell reference has no lane, so it always forces Mixed. cell_count_ lets export send
// such a column to the source-backed gather.
void CollectedColumn::push(const cells::SourceCellRef& cell) {
    if (layout_ != ColumnLayout::Mixed) convert_to_mixed();
    mixed_.emplace_back(cell);
    ++size_;
    ++cell_count_;
}

void CollectedColumn::push(const cells::OwnedValue& value) {
    if (const ScalarValue* scalar = value.scalar()) {
        push(*scalar);
    } else {
        push(*value.cell());
    }
}

// Rebuilds a lane row as a scalar, returning null when its validity bit is clear. Unsigned values
// stored in the Integer lane come back as Integer.
ScalarValue CollectedColumn::lane_value(std::size_t row) const {
    if (!bit_at(validity_, row)) return ScalarValue::null();
    switch (layout_) {
        case ColumnLayout::Integer: return ScalarValue::integer(integers()[row]);
        case ColumnLayout::Number: return ScalarValue::number(numbers()[row]);
        case ColumnLayout::Bool: return ScalarValue::boolean(bool_at(row));
        case ColumnLayout::Text: {
            const auto begin = static_cast<std::size_t>(text_offsets()[row]);
            const auto end = static_cast<std::size_t>(text_offsets()[row + 1]);
            return ScalarValue::text(text_bytes().substr(begin, end - begin));
        }
        case ColumnLayout::Date: return ScalarValue::date(Date{days()[row]});
        case ColumnLayout::DateTime: return ScalarValue::date_time(date_times_[row]);
        case ColumnLayout::Time: return ScalarValue::time(Time{nanos()[row]});
        case ColumnLayout::RawTimestamp:
            return ScalarValue::raw_timestamp(
                RawTimestamp{raw_counts()[row], raw_timestamp_type_.unit, raw_timestamp_type_.timezone});
        case ColumnLayout::RawTime: return ScalarValue::raw_time(RawTime{raw_counts()[row], raw_time_unit_});
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
    return ScalarValue::null();
}

cells::OwnedValue CollectedColumn::value_at(std::size_t row) const {
    if (layout_ == ColumnLayout::Mixed) return mixed_[row];
    if (layout_ == ColumnLayout::Empty) return cells::OwnedValue();
    return cells::OwnedValue(lane_value(row));
}

// Moves out the three buffers and resets the column to Empty with zero rows. Date-times, the raw
// unit and the raw zone are discarded by the reset, so they must be read before this call.
LaneBuffers CollectedColumn::take_lane_buffers() {
    LaneBuffers buffers{std::move(validity_), std::move(values_), std::move(text_)};
    *this = CollectedColumn();
    return buffers;
}

// Reads each row through value_at while layout_ still names the old lane, since value_at depends
// on it, and only then switches layout and frees the buffers. Reserving size_ + 1 leaves room for
// the value that forced the change.
void CollectedColumn::convert_to_mixed() {
    std::vector<cells::OwnedValue> values;
    values.reserve(size_ + 1);
    for (std::size_t row = 0; row < size_; ++row) values.push_back(value_at(row));
    mixed_ = std::move(values);
    layout_ = ColumnLayout::Mixed;
    validity_ = arrow::Buffer();
    values_ = arrow::Buffer();
    text_ = arrow::Buffer();
    date_times_ = {};
}

}  // namespace vantrel::output
