/*
 * Converts one Arrow array into one ScalarValue per element. Dictionary arrays are first checked
 * for index range, then decoded through their dictionary, with DictionaryElements mapping each
 * position to an entry. Plain arrays use DirectElements. extend_typed picks a typed reader by type
 * id and feeds it to extend_nullable_values, which appends Null for null elements and stops at the
 * first conversion that fails. Dates must pass is_calendar_day, time32 values must fall within one
 * day, and nested, nested-dictionary and unlisted types fail with a message. On failure
 * decode_slot_values_from_array returns only the error, so a partially filled vector is never
 * seen.
 */
#include "source_view/slot_decoding.hpp"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "arrow/decimal_text.hpp"
#include "arrow/readers.hpp"
#include "arrow/type_rendering.hpp"
#include "common/calendar.hpp"

namespace vantrel::source_view {

namespace {

using arrow::Array;
using arrow::TypeId;

// Days from 0001-01-01 (day 1) to 1970-01-01: day numbers counted from there must fit 32 bits.
constexpr std::int64_t kDaysFromCommonEraToEpoch = 719163;
// Milliseconds in one day, used to turn date64 milliseconds into day numbers.
constexpr std::int64_t kMillisPerDay = common::kSecondsPerDay * 1000;

// Rounds toward negative infinity rather than toward zero. For example, -1 / 86400000 truncates to
// 0, but the remainder is nonzero and the signs differ, so the result is -1.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

// Maps Arrow's time unit to the scalar one; the trailing return covers values outside the four
// listed enumerators.
TimeUnit scalar_time_unit(arrow::TimeUnit unit) {
    switch (unit) {
        case arrow::TimeUnit::Second: return TimeUnit::Second;
        case arrow::TimeUnit::Millisecond: return TimeUnit::Millisecond;
        case arrow::TimeUnit::Microsecond: return TimeUnit::Microsecond;
        case arrow::TimeUnit::Nanosecond: return TimeUnit::Nanosecond;
    }
    return TimeUnit::Second;
}

Status unsupported_type(const arrow::DataType& type) {
    return fail("unsupported Arrow source column type for native cursor: " + arrow::render_type(type));
}

std::string row_failure(std::string_view kind, std::int64_t row) {
    return "failed to decode " + std::string(kind) + " value at row " + std::to_string(row);
}

// The typed form of an array for one reader kind.
template <class Reader>
Result<Reader> downcast_array(const Array& array, std::string_view kind) {
    // Reader::make fails when the array is not of the reader's kind, and the kind name is reported
    // instead of the reader's own error.
    auto reader = Reader::make(array);
    if (!reader) return fail("failed to downcast Arrow column to " + std::string(kind));
    return std::move(*reader);
}

// Element p of a plain column is element p of its array.
struct DirectElements {
    // Holds a reference, so the array must outlive the walk.
    const Array& array;
    std::int64_t length() const { return array.length(); }
    // Index into the values array, or -1 for a null element.
    std::int64_t index(std::int64_t p) const { return array.is_valid(p) ? p : -1; }
};

// Element p of a dictionary column is a dictionary entry; a null index or a null entry is null, as a
// cast to the value type would give.
struct DictionaryElements {
    const arrow::DictionaryReader& reader;
    const Array& dictionary;
    std::int64_t length() const { return reader.length(); }
    // A position whose index is valid but whose dictionary entry is null still gives -1, that is,
    // Null.
    std::int64_t index(std::int64_t p) const {
        if (reader.is_null(p)) return -1;
        const std::int64_t entry = reader.index(p);
        return dictionary.is_valid(entry) ? entry : -1;
    }
};

// Walks the elements, appending Null for null ones and the converter's value for the others; the first
// converter failure stops the walk. convert(index into the values array, element position).
template <class Elements, class Convert>
Status extend_nullable_values(std::vector<ScalarValue>& out, const Elements& elements, Convert&& convert) {
    const std::int64_t length = elements.length();
    // Each element yields exactly one value (Null or converted), so the output grows by length()
    // unless a conversion fails part way.
    for (std::int64_t p = 0; p < length; ++p) {
        const std::int64_t index = elements.index(p);
        if (index < 0) {
            out.emplace_back();
            continue;
        }
        // Converters that return a ScalarValue cannot fail and are appended unchecked; those
        // returning a Result are unwrapped and may stop the walk.
        if constexpr (std::is_same_v<std::invoke_result_t<Convert&, std::int64_t, std::int64_t>, ScalarValue>) {
            out.push_back(convert(index, p));
        } else {
            auto value = convert(index, p);
            if (!value) return fail(std::move(value.error()));
            out.push_back(std::move(*value));
        }
    }
    return {};
}

template <class T, class Elements, class Make>
Status extend_primitive(std::vector<ScalarValue>& out, const Array& values, const Elements& elements,
                        std::string_view kind, Make&& make) {
    // Downcasts the values array, which is the dictionary for dictionary columns, and reads it at
    // the resolved index, not at the element position.
    auto reader = downcast_array<arrow::PrimitiveReader<T>>(values, kind);
    if (!reader) return fail(std::move(reader.error()));
    return extend_nullable_values(out, elements,
                                  [&](std::int64_t index, std::int64_t) { return make(reader->value(index)); });
}

template <class OffsetT, class Elements>
Status extend_text(std::vector<ScalarValue>& out, const Array& values, const Elements& elements,
                   std::string_view kind) {
    auto reader = downcast_array<arrow::BinaryReader<OffsetT>>(values, kind);
    if (!reader) return fail(std::move(reader.error()));
    return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t) {
        return ScalarValue::text(reader->value(index));
    });
}

template <class Elements>
Status extend_time32(std::vector<ScalarValue>& out, const Array& values, const Elements& elements) {
    // Only second and millisecond time32 columns are accepted; other units fail for the whole
    // column before any value is read.
    const arrow::TimeUnit unit = values.type()->unit;
    if (unit != arrow::TimeUnit::Second && unit != arrow::TimeUnit::Millisecond) return unsupported_type(*values.type());
    auto reader = downcast_array<arrow::PrimitiveReader<std::int32_t>>(values, "Time32Array");
    if (!reader) return fail(std::move(reader.error()));
    const bool millis = unit == arrow::TimeUnit::Millisecond;
    return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t p) -> Result<ScalarValue> {
        // Negative counts read as huge unsigned ones, so they fail the range check too.
        const auto count = static_cast<std::uint32_t>(reader->value(index));
        // For example, 3723500 ms gives 3723 seconds with a remainder of 500, so the time is 3723
        // * 1e9 + 500 * 1e6 nanoseconds.
        const std::uint64_t seconds = millis ? count / 1000 : count;
        // 86399 is the last second of a day; the reported row is the element position, not the
        // dictionary index.
        if (seconds > 86399) return fail(row_failure(millis ? "time32[ms]" : "time32[s]", p));
        const std::uint64_t fraction_nanos = millis ? (count % 1000) * 1'000'000ull : 0;
        return ScalarValue::time(Time{static_cast<std::int64_t>(seconds * 1'000'000'000ull + fraction_nanos)});
    });
}

template <class Elements>
Status extend_decimal128(std::vector<ScalarValue>& out, const Array& values, const Elements& elements) {
    // Precision is read only for the error message.
    const std::int32_t precision = values.type()->precision;
    const std::int32_t scale = values.type()->scale;
    auto reader = downcast_array<arrow::PrimitiveReader<__int128>>(values, "Decimal128Array");
    if (!reader) return fail(std::move(reader.error()));
    return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t) -> Result<ScalarValue> {
        // The scale is checked per non-null element, so a negative-scale column that is entirely
        // null still decodes.
        if (scale < 0) {
            return fail("unsupported Arrow source column type for native cursor: Decimal128(" +
                        std::to_string(precision) + ", " + std::to_string(scale) + ")");
        }
        auto text = arrow::decimal128_to_string(reader->value(index), scale);
        if (!text) return fail(std::move(text.error()));
        return ScalarValue::decimal(std::move(*text));
    });
}

template <class Elements>
Status extend_typed(std::vector<ScalarValue>& out, const Array& values, const Elements& elements) {
    const arrow::DataType& type = *values.type();
    switch (type.id) {
        case TypeId::Null:
            // A null-typed array has no values to read; resize appends default ScalarValues, the
            // same Null that extend_nullable_values appends.
            out.resize(out.size() + static_cast<std::size_t>(elements.length()));
            return {};
        case TypeId::Boolean: {
            auto reader = downcast_array<arrow::BooleanReader>(values, "BooleanArray");
            if (!reader) return fail(std::move(reader.error()));
            return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t) {
                return ScalarValue::boolean(reader->value(index));
            });
        }
        case TypeId::Int8:
            return extend_primitive<std::int8_t>(out, values, elements, "Int8Array",
                                                 [](std::int8_t v) { return ScalarValue::integer(v); });
        case TypeId::Int16:
            return extend_primitive<std::int16_t>(out, values, elements, "Int16Array",
                                                  [](std::int16_t v) { return ScalarValue::integer(v); });
        case TypeId::Int32:
            return extend_primitive<std::int32_t>(out, values, elements, "Int32Array",
                                                  [](std::int32_t v) { return ScalarValue::integer(v); });
        case TypeId::Int64:
            return extend_primitive<std::int64_t>(out, values, elements, "Int64Array",
                                                  [](std::int64_t v) { return ScalarValue::integer(v); });
        case TypeId::UInt8:
            return extend_primitive<std::uint8_t>(out, values, elements, "UInt8Array",
                                                  [](std::uint8_t v) { return ScalarValue::unsigned_integer(v); });
        case TypeId::UInt16:
            return extend_primitive<std::uint16_t>(out, values, elements, "UInt16Array",
                                                   [](std::uint16_t v) { return ScalarValue::unsigned_integer(v); });
        case TypeId::UInt32:
            return extend_primitive<std::uint32_t>(out, values, elements, "UInt32Array",
                                                   [](std::uint32_t v) { return ScalarValue::unsigned_integer(v); });
        case TypeId::UInt64:
            return extend_primitive<std::uint64_t>(out, values, elements, "UInt64Array",
                                                   [](std::uint64_t v) { return ScalarValue::unsigned_integer(v); });
        case TypeId::Float32:
            return extend_primitive<float>(out, values, elements, "Float32Array",
                                           [](float v) { return ScalarValue::number(static_cast<double>(v)); });
        case TypeId::Float64:
            return extend_primitive<double>(out, values, elements, "Float64Array",
                                            [](double v) { return ScalarValue::number(v); });
        case TypeId::Timestamp: {
            auto reader = downcast_array<arrow::PrimitiveReader<std::int64_t>>(values, "TimestampArray");
            if (!reader) return fail(std::move(reader.error()));
            // Timestamps keep their raw count, unit and zone; no conversion or range check happens
            // here.
            const TimeUnit unit = scalar_time_unit(type.unit);
            // One shared zone name for the whole column: copies into each value allocate nothing.
            TimeZoneName zone;
            // A column without a zone leaves a default-constructed TimeZoneName.
            if (auto text = timestamp_timezone(values)) zone = TimeZoneName(std::move(*text));
            return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t) {
                return ScalarValue::raw_timestamp(RawTimestamp{reader->value(index), unit, zone});
            });
        }
        case TypeId::Date32: {
            auto reader = downcast_array<arrow::PrimitiveReader<std::int32_t>>(values, "Date32Array");
            if (!reader) return fail(std::move(reader.error()));
            return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t p) -> Result<ScalarValue> {
                // The day count is range-checked before it is narrowed to 32 bits.
                const std::int64_t days = reader->value(index);
                if (!is_calendar_day(days)) return fail("failed to decode date32 value at row " + std::to_string(p));
                return ScalarValue::date(Date{static_cast<std::int32_t>(days)});
            });
        }
        case TypeId::Date64: {
            auto reader = downcast_array<arrow::PrimitiveReader<std::int64_t>>(values, "Date64Array");
            if (!reader) return fail(std::move(reader.error()));
            return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t p) -> Result<ScalarValue> {
                // Floor division keeps pre-epoch instants on the correct day: -1 ms becomes day
                // -1, not day 0.
                const std::int64_t days = floor_div(reader->value(index), kMillisPerDay);
                if (!is_calendar_day(days)) return fail("failed to decode date64 value at row " + std::to_string(p));
                return ScalarValue::date(Date{static_cast<std::int32_t>(days)});
            });
        }
        case TypeId::Time32:
            return extend_time32(out, values, elements);
        case TypeId::Time64: {
            // Only microsecond and nanosecond time64 columns are accepted.
            if (type.unit != arrow::TimeUnit::Microsecond && type.unit != arrow::TimeUnit::Nanosecond) {
                return unsupported_type(type);
            }
            auto reader = downcast_array<arrow::PrimitiveReader<std::int64_t>>(values, "Time64Array");
            if (!reader) return fail(std::move(reader.error()));
            const TimeUnit unit = scalar_time_unit(type.unit);
            return extend_nullable_values(out, elements, [&](std::int64_t index, std::int64_t) {
                // Unlike time32, the raw count is kept without a range check.
                return ScalarValue::raw_time(RawTime{reader->value(index), unit});
            });
        }
        case TypeId::Utf8:
            return extend_text<std::int32_t>(out, values, elements, "StringArray");
        case TypeId::LargeUtf8:
            return extend_text<std::int64_t>(out, values, elements, "LargeStringArray");
        case TypeId::Decimal128:
            return extend_decimal128(out, values, elements);
        case TypeId::List:
        case TypeId::FixedSizeList:
        case TypeId::LargeList:
        case TypeId::Struct:
            // Nested types need a source-backed value, so decoding them into plain scalars fails
            // by design of this path.
            return fail("source-backed value required for nested Arrow source column type: " +
                        arrow::render_type(type));
        default:
            return unsupported_type(type);
    }
}

Status extend_dictionary(std::vector<ScalarValue>& out, const Array& array) {
    auto reader = downcast_array<arrow::DictionaryReader>(array, "DictionaryArray");
    if (!reader) return fail(std::move(reader.error()));
    const arrow::ArrayPtr& dictionary = reader->dictionary();
    if (!dictionary) return fail("failed to decode dictionary Arrow source column: the dictionary is missing");
    // Import checks the indices already; a bad one here must still not read outside the dictionary.
    for (std::int64_t p = 0; p < reader->length(); ++p) {
        if (reader->is_null(p)) continue;
        const std::int64_t entry = reader->index(p);
        if (entry < 0 || entry >= dictionary->length()) {
            return fail("failed to decode dictionary Arrow source column: dictionary index " + std::to_string(entry) +
                        " out of range for a dictionary of " + std::to_string(dictionary->length()) + " values");
        }
    }
    // A dictionary whose values are themselves dictionary-encoded is rejected rather than decoded
    // recursively.
    if (dictionary->type_id() == TypeId::Dictionary) return unsupported_type(*dictionary->type());
    return extend_typed(out, *dictionary, DictionaryElements{*reader, *dictionary});
}

}  // namespace

bool is_calendar_day(std::int64_t days) {
    // The bounds are computed once per process by dereferencing days_from_civil's results for the
    // first and last accepted dates.
    static const std::int64_t first_day = *common::days_from_civil(-262143, 1, 1);
    static const std::int64_t last_day = *common::days_from_civil(262142, 12, 31);
    // Besides lying within those bounds, the day number counted from 0001-01-01 must also fit a
    // signed 32-bit integer.
    const std::int64_t common_era_day = days + kDaysFromCommonEraToEpoch;
    return common_era_day >= INT32_MIN && common_era_day <= INT32_MAX && days >= first_day && days <= last_day;
}

std::optional<std::string> timestamp_timezone(const arrow::Array& array) { return array.type()->timezone; }

Status extend_slot_values_from_array(std::vector<ScalarValue>& values, const arrow::Array& array) {
    // Dictionary arrays take the checked path; every other array is walked element by element over
    // itself.
    if (array.type_id() == TypeId::Dictionary) return extend_dictionary(values, array);
    return extend_typed(values, array, DirectElements{array});
}

Result<std::vector<ScalarValue>> decode_slot_values_from_array(const arrow::Array& array) {
    std::vector<ScalarValue> values;
    // Reserves one slot per element; a Null-typed or failed column still leaves the vector's size
    // consistent with what was appended.
    values.reserve(static_cast<std::size_t>(array.length()));
    if (auto status = extend_slot_values_from_array(values, array); !status) return fail(std::move(status.error()));
    return values;
}

}  // namespace vantrel::source_view
