#pragma once
// The Arrow temporal type of an output column: declared by a type expectation or observed from the
// raw timestamp and time values that an input column passed through.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

struct TemporalOutputType {
    enum class Kind : unsigned char { Timestamp, Time64 };
    Kind kind = Kind::Timestamp;
    TimeUnit unit = TimeUnit::Microsecond;
    std::optional<std::string> timezone;  // Timestamp only

    static TemporalOutputType timestamp(TimeUnit unit, std::optional<std::string> timezone) {
        return {Kind::Timestamp, unit, std::move(timezone)};
    }
    static TemporalOutputType time64(TimeUnit unit) { return {Kind::Time64, unit, std::nullopt}; }

    // The type that a raw value carries: Timestamp(unit, zone) or Time64(unit).
    static TemporalOutputType of(const RawTimestamp& value);
    static TemporalOutputType of(const RawTime& value);

    friend bool operator==(const TemporalOutputType&, const TemporalOutputType&) = default;
};

// `Timestamp { unit: Microsecond, timezone: Some("UTC") }`, `Time64 { unit: Nanosecond }`.
std::string temporal_type_rendering(const TemporalOutputType& type);

// "timestamp[us, tz=UTC]" and "time64[ns]" forms; nothing when the name is not a temporal one.
Result<std::optional<TemporalOutputType>> parse_temporal_type_name(std::string_view name);

// The pyarrow type object (pyarrow.timestamp / pyarrow.time64).
Result<py::Ref> to_pyarrow(const TemporalOutputType& type, PyObject* pyarrow);

// "s", "ms", "us", "ns".
std::string_view time_unit_abbreviation(TimeUnit unit) noexcept;

}  // namespace vantrel::output
