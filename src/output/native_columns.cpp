/*
 * Builds Arrow arrays straight from a collected column's lanes when the result matches what
 * pyarrow.array would produce. Otherwise it returns nothing, so the caller converts the column
 * value by value. build_native_column first picks a type from the column's layout, its resolved
 * temporal type and its type expectation. It refuses columns that need a conversion or hold values
 * Python objects cannot represent. Only after that does it take the lane buffers, rewriting values
 * where Python objects would differ: doubles are snapped, and times and date-times are cut to
 * microseconds. Mixed columns are built natively only as uint64, when needs_unsigned_type approves
 * them.
 */
#include "output/native_columns.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "arrow/buffer.hpp"
#include "arrow/builders.hpp"
#include "output/arrow_type_expectation.hpp"
#include "output/number_snapping.hpp"

namespace vantrel::output {
namespace {

// Python dates and date-times hold years 1 to 9999 only: day counts of 0001-01-01 and 9999-12-31.
constexpr std::int64_t kFirstPythonDay = -719162;
constexpr std::int64_t kLastPythonDay = 2932896;
constexpr std::int64_t kNanosPerMicro = 1000;
// 86,400 seconds times 1,000,000 microseconds.
constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

arrow::TimeUnit arrow_unit(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return arrow::TimeUnit::Second;
        case TimeUnit::Millisecond: return arrow::TimeUnit::Millisecond;
        case TimeUnit::Microsecond: return arrow::TimeUnit::Microsecond;
        case TimeUnit::Nanosecond: return arrow::TimeUnit::Nanosecond;
    }
    // Reached only if unit holds a value outside the four listed enumerators.
    return arrow::TimeUnit::Second;
}

arrow::DataTypePtr arrow_type_of(const TemporalOutputType& type) {
    // Time64 takes the unit alone; every other kind becomes a timestamp carrying both the unit and
    // the timezone.
    if (type.kind == TemporalOutputType::Kind::Time64) return arrow::time64_type(arrow_unit(type.unit));
    return arrow::timestamp_type(arrow_unit(type.unit), type.timezone);
}

template <class T>
T* typed_data(arrow::Buffer& buffer) {
    // Reinterprets the buffer's bytes in place; the caller must know the lane holds rows values of
    // type T.
    return reinterpret_cast<T*>(buffer.data());
}

// Whether every valid row's day lies in the range Python dates can hold.
template <class DayOf>
bool days_fit_python(const CollectedColumn& column, std::size_t rows, DayOf day_of) {
    for (std::size_t row = 0; row < rows; ++row) {
        // Null rows are skipped, so whatever day a null slot stores never forces the Python path.
        if (!column.is_valid(row)) continue;
        const std::int64_t day = day_of(row);
        if (day < kFirstPythonDay || day > kLastPythonDay) return false;
    }
    return true;
}

// Whether the lane's kind is the one pyarrow infers, or the one the expectation names.
bool expectation_allows(ColumnLayout layout, const std::string* expectation) {
    // No expectation counts as inferred, which every layout passes.
    const ExpectationKind kind = expectation ? classify_type_expectation(*expectation) : ExpectationKind::Inferred;
    if (kind == ExpectationKind::Inferred) return true;
    switch (layout) {
        case ColumnLayout::Integer: return kind == ExpectationKind::Int64;
        case ColumnLayout::Number: return kind == ExpectationKind::Float64;
        case ColumnLayout::Bool: return kind == ExpectationKind::Bool;
        case ColumnLayout::Text: return kind == ExpectationKind::String;
        // Date, time and every other layout pass only an inferred expectation, which was already
        // accepted above.
        default: return false;
    }
}

std::optional<arrow::ArrayPtr> build_unsigned_column(const CollectedColumn& column) {
    // needs_unsigned_type also rejects any value without a scalar, so every scalar() dereference
    // below is non-null.
    if (!needs_unsigned_type(column)) return std::nullopt;
    auto builder = arrow::PrimitiveBuilder<std::uint64_t>::make(arrow::uint64_type());
    if (!builder) return std::nullopt;
    builder->reserve(static_cast<std::int64_t>(column.size()));
    for (const cells::OwnedValue& value : column.mixed_values()) {
        const ScalarValue& scalar = *value.scalar();
        if (scalar.is_null()) {
            builder->append_null();
        } else if (scalar.is(ScalarKind::Unsigned)) {
            builder->append(scalar.as_unsigned());
        } else {
            // needs_unsigned_type has already rejected negative integers, so this cast keeps each
            // value unchanged.
            builder->append(static_cast<std::uint64_t>(scalar.as_integer()));
        }
    }
    return builder->finish();
}

}  // namespace

bool needs_unsigned_type(const CollectedColumn& column) {
    // Examples: [5, null, 2^63] gives true; [5, null] gives false because pyarrow infers int64 for
    // it; [-1, 2^63] gives false because a negative cannot be uint64.
    if (column.layout() != ColumnLayout::Mixed) return false;
    bool beyond_signed = false;
    for (const cells::OwnedValue& value : column.mixed_values()) {
        const ScalarValue* scalar = value.scalar();
        // A value with no scalar, such as a nested one, rules out uint64 for the whole column.
        if (scalar == nullptr) return false;
        if (scalar->is(ScalarKind::Unsigned)) {
            beyond_signed |= scalar->as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        } else if (scalar->is(ScalarKind::Integer)) {
            if (scalar->as_integer() < 0) return false;
        } else if (!scalar->is_null()) {
            return false;
        }
    }
    return beyond_signed;
}

std::optional<arrow::ArrayPtr> build_native_column(CollectedColumn& column,
                                                   const std::optional<TemporalOutputType>& temporal,
                                                   const std::string* expectation) {
    const ColumnLayout layout = column.layout();
    const std::size_t rows = column.size();
    const auto length = static_cast<std::int64_t>(rows);
    const auto nulls = static_cast<std::int64_t>(column.null_count());

    if (layout == ColumnLayout::Mixed) {
        // A mixed column with a temporal type, or with an expectation asking for a conversion,
        // always goes through Python objects.
        const bool inferred = !expectation || classify_type_expectation(*expectation) == ExpectationKind::Inferred;
        if (temporal || !inferred) return std::nullopt;
        return build_unsigned_column(column);
    }

    arrow::DataTypePtr type;
    if (layout == ColumnLayout::RawTimestamp || layout == ColumnLayout::RawTime) {
        // The column's temporal type was checked against every value; the raw counts are the values.
        if (!temporal) return std::nullopt;
        // time64 exists in microseconds and nanoseconds only; pyarrow reports anything else.
        const bool coarse_unit = temporal->unit == TimeUnit::Second || temporal->unit == TimeUnit::Millisecond;
        if (temporal->kind == TemporalOutputType::Kind::Time64 && coarse_unit) return std::nullopt;
        type = arrow_type_of(*temporal);
    } else {
        // A temporal type on a non-raw layout, or an expectation other than the layout's own kind,
        // sends the column through Python.
        if (temporal || !expectation_allows(layout, expectation)) return std::nullopt;
        switch (layout) {
            case ColumnLayout::Integer: type = arrow::int64_type(); break;
            case ColumnLayout::Number: type = arrow::float64_type(); break;
            case ColumnLayout::Bool: type = arrow::boolean_type(); break;
            case ColumnLayout::Text: type = arrow::utf8_type(); break;
            case ColumnLayout::Date:
                // Days outside years 1 to 9999 cannot become Python dates, so the object path
                // decides what happens to them.
                if (!days_fit_python(column, rows, [&](std::size_t row) { return column.days()[row]; })) {
                    return std::nullopt;
                }
                type = arrow::date32_type();
                break;
            case ColumnLayout::DateTime:
                if (!days_fit_python(column, rows,
                                     [&](std::size_t row) { return column.date_times()[row].date.days_since_epoch; })) {
                    return std::nullopt;
                }
                type = arrow::timestamp_type(arrow::TimeUnit::Microsecond);
                break;
            case ColumnLayout::Time: type = arrow::time64_type(arrow::TimeUnit::Microsecond); break;
            default: return std::nullopt;
        }
    }

    // Python objects carry microseconds: date-times and times lose their nanoseconds on the way.
    std::vector<DateTime> date_times;
    // The date-times are copied out before take_lane_buffers, and the micros buffer below is
    // rebuilt from this copy.
    if (layout == ColumnLayout::DateTime) date_times.assign(column.date_times().begin(), column.date_times().end());

    LaneBuffers lane = column.take_lane_buffers();
    // With no nulls the validity buffer is replaced by an empty one. It still fills the first
    // slot, so every array's buffer list starts with validity.
    arrow::Buffer validity = nulls > 0 ? std::move(lane.validity) : arrow::Buffer();
    std::vector<arrow::Buffer> buffers;
    buffers.push_back(std::move(validity));
    switch (layout) {
        case ColumnLayout::Number: {
            double* values = typed_data<double>(lane.values);
            // Each double within 1e-12 (relative, at least absolute) of a rounding to at most 13
            // decimals is replaced by that rounding. Example: 0.30000000000000004 fails at scale
            // 1, but at scale 10 the candidate 0.3 lies about 5.5e-17 away, so it becomes 0.3.
            snap_numbers(values, rows);
            buffers.push_back(std::move(lane.values));
            break;
        }
        case ColumnLayout::Time: {
            std::int64_t* values = typed_data<std::int64_t>(lane.values);
            // Division truncates. Example: 01:02:03 plus 500 ns is 3,723,000,000,500 ns, which
            // becomes 3,723,000,000 µs.
            std::transform(values, values + rows, values, [](std::int64_t nanos) { return nanos / kNanosPerMicro; });
            buffers.push_back(std::move(lane.values));
            break;
        }
        case ColumnLayout::DateTime: {
            arrow::Buffer micros;
            micros.reserve(rows * sizeof(std::int64_t));
            for (const DateTime& value : date_times) {
                // Example: day 1 at 12:00 gives 86,400,000,000 + 43,200,000,000 = 129,600,000,000
                // µs. Null rows are converted too, and the validity buffer masks them.
                micros.append<std::int64_t>(value.date.days_since_epoch * kMicrosPerDay +
                                            value.time.nanos_since_midnight / kNanosPerMicro);
            }
            buffers.push_back(std::move(micros));
            break;
        }
        // A utf8 array takes validity, offsets and data buffers; the lane's values buffer fills
        // the offsets slot and its text buffer fills the data slot.
        case ColumnLayout::Text:
            buffers.push_back(std::move(lane.values));
            buffers.push_back(std::move(lane.text));
            break;
        // Integer, bool, date and raw temporal lanes already hold their values in the array type's
        // units, so they pass unchanged.
        default: buffers.push_back(std::move(lane.values)); break;
    }
    // The length and null count were read before the lanes were taken, so the emptied column no
    // longer affects them.
    return arrow::make_owned_array(std::move(type), length, nulls, std::move(buffers));
}

}  // namespace vantrel::output
