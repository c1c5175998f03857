#include "output/collected_column.hpp"

#include <limits>

namespace vantrel::output {
namespace {

void append_bit(std::vector<std::uint8_t>& bits, std::size_t index, bool value) {
    if (index % 8 == 0) bits.push_back(0);
    if (value) bits.back() |= static_cast<std::uint8_t>(1u << (index % 8));
}

bool bit_at(const std::vector<std::uint8_t>& bits, std::size_t index) {
    return (bits[index / 8] >> (index % 8)) & 1u;
}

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

}  // namespace

bool CollectedColumn::is_valid(std::size_t row) const noexcept { return bit_at(validity_, row); }

bool CollectedColumn::fits_lane(const ScalarValue& value) const noexcept {
    if (lane_for(value) != layout_) return false;
    if (layout_ == ColumnLayout::RawTimestamp) {
        const RawTimestamp& raw = value.as_raw_timestamp();
        return raw.unit == raw_timestamp_type_.unit && raw.timezone == raw_timestamp_type_.timezone;
    }
    if (layout_ == ColumnLayout::RawTime) return value.as_raw_time().unit == raw_time_unit_;
    return true;
}

void CollectedColumn::start_lane(const ScalarValue& value) {
    layout_ = lane_for(value);
    const std::size_t nulls = size_;
    validity_.assign((nulls + 7) / 8, 0);
    switch (layout_) {
        case ColumnLayout::Integer:
        case ColumnLayout::Time: words_.assign(nulls, 0); break;
        case ColumnLayout::RawTimestamp:
            raw_timestamp_type_ = RawTimestamp{0, value.as_raw_timestamp().unit, value.as_raw_timestamp().timezone};
            words_.assign(nulls, 0);
            break;
        case ColumnLayout::RawTime:
            raw_time_unit_ = value.as_raw_time().unit;
            words_.assign(nulls, 0);
            break;
        case ColumnLayout::Number: numbers_.assign(nulls, 0.0); break;
        case ColumnLayout::Bool: bool_bits_.assign((nulls + 7) / 8, 0); break;
        case ColumnLayout::Text: text_offsets_.assign(nulls + 1, 0); break;
        case ColumnLayout::Date: days_.assign(nulls, 0); break;
        case ColumnLayout::DateTime: date_times_.assign(nulls, DateTime{}); break;
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
}

void CollectedColumn::append_to_lane(const ScalarValue& value) {
    append_bit(validity_, size_, true);
    switch (layout_) {
        case ColumnLayout::Integer:
            words_.push_back(value.is(ScalarKind::Integer) ? value.as_integer()
                                                           : static_cast<std::int64_t>(value.as_unsigned()));
            break;
        case ColumnLayout::Time: words_.push_back(value.as_time().nanos_since_midnight); break;
        case ColumnLayout::RawTimestamp: words_.push_back(value.as_raw_timestamp().value); break;
        case ColumnLayout::RawTime: words_.push_back(value.as_raw_time().value); break;
        case ColumnLayout::Number: numbers_.push_back(value.as_number()); break;
        case ColumnLayout::Bool: append_bit(bool_bits_, size_, value.as_bool()); break;
        case ColumnLayout::Text:
            text_bytes_ += value.as_text();
            text_offsets_.push_back(static_cast<std::int64_t>(text_bytes_.size()));
            break;
        case ColumnLayout::Date: days_.push_back(value.as_date().days_since_epoch); break;
        case ColumnLayout::DateTime: date_times_.push_back(value.as_date_time()); break;
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
    ++size_;
}

void CollectedColumn::append_lane_null() {
    append_bit(validity_, size_, false);
    switch (layout_) {
        case ColumnLayout::Integer:
        case ColumnLayout::Time:
        case ColumnLayout::RawTimestamp:
        case ColumnLayout::RawTime: words_.push_back(0); break;
        case ColumnLayout::Number: numbers_.push_back(0.0); break;
        case ColumnLayout::Bool: append_bit(bool_bits_, size_, false); break;
        case ColumnLayout::Text: text_offsets_.push_back(static_cast<std::int64_t>(text_bytes_.size())); break;
        case ColumnLayout::Date: days_.push_back(0); break;
        case ColumnLayout::DateTime: date_times_.push_back(DateTime{}); break;
        case ColumnLayout::Empty:
        case ColumnLayout::Mixed: break;
    }
    ++size_;
    ++null_count_;
}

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

void CollectedColumn::push_nulls(std::size_t count) {
    if (layout_ == ColumnLayout::Empty) {
        size_ += count;
        null_count_ += count;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) push_null();
}

void CollectedColumn::push(const ScalarValue& value) {
    if (value.is_null()) {
        push_null();
        return;
    }
    if (layout_ == ColumnLayout::Empty) {
        if (lane_for(value) == ColumnLayout::Mixed) {
            convert_to_mixed();
        } else {
            start_lane(value);
        }
    } else if (layout_ != ColumnLayout::Mixed && !fits_lane(value)) {
        convert_to_mixed();
    }
    if (layout_ == ColumnLayout::Mixed) {
        mixed_.emplace_back(value);
        ++size_;
        return;
    }
    append_to_lane(value);
}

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

ScalarValue CollectedColumn::lane_value(std::size_t row) const {
    if (!bit_at(validity_, row)) return ScalarValue::null();
    switch (layout_) {
        case ColumnLayout::Integer: return ScalarValue::integer(words_[row]);
        case ColumnLayout::Number: return ScalarValue::number(numbers_[row]);
        case ColumnLayout::Bool: return ScalarValue::boolean(bit_at(bool_bits_, row));
        case ColumnLayout::Text: {
            const auto begin = static_cast<std::size_t>(text_offsets_[row]);
            const auto end = static_cast<std::size_t>(text_offsets_[row + 1]);
            return ScalarValue::text(std::string_view(text_bytes_).substr(begin, end - begin));
        }
        case ColumnLayout::Date: return ScalarValue::date(Date{days_[row]});
        case ColumnLayout::DateTime: return ScalarValue::date_time(date_times_[row]);
        case ColumnLayout::Time: return ScalarValue::time(Time{words_[row]});
        case ColumnLayout::RawTimestamp:
            return ScalarValue::raw_timestamp(
                RawTimestamp{words_[row], raw_timestamp_type_.unit, raw_timestamp_type_.timezone});
        case ColumnLayout::RawTime: return ScalarValue::raw_time(RawTime{words_[row], raw_time_unit_});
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

void CollectedColumn::convert_to_mixed() {
    std::vector<cells::OwnedValue> values;
    values.reserve(size_ + 1);
    for (std::size_t row = 0; row < size_; ++row) values.push_back(value_at(row));
    mixed_ = std::move(values);
    layout_ = ColumnLayout::Mixed;
    validity_ = {};
    words_ = {};
    numbers_ = {};
    bool_bits_ = {};
    text_offsets_ = {};
    text_bytes_ = {};
    days_ = {};
    date_times_ = {};
}

}  // namespace vantrel::output
