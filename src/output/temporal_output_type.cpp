/*
 * Converts temporal output types between three forms: the units and zones of raw values, type
 * names such as "timestamp[ms, tz=...]" and "time64[ns]", and pyarrow type objects. It also
 * provides a readable rendering. parse_temporal_type_name returns an empty optional for any name
 * that is not temporal, so callers can try other type kinds. It fails on a name that starts like a
 * temporal type but is malformed. to_pyarrow looks up the constructor on the pyarrow module it is
 * given and passes the unit abbreviation, adding tz only for a zoned timestamp.
 */
#include "output/temporal_output_type.hpp"


#include "common/quoted_text.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

constexpr std::string_view kTimestampPrefix = "timestamp[";
constexpr std::string_view kTime64Prefix = "time64[";
constexpr std::string_view kZoneSeparator = ", tz=";

std::string quoted_name(std::string_view name) { return "'" + std::string(name) + "'"; }

std::optional<TimeUnit> timestamp_unit(std::string_view text) {
    if (text == "s") return TimeUnit::Second;
    if (text == "ms") return TimeUnit::Millisecond;
    if (text == "us") return TimeUnit::Microsecond;
    if (text == "ns") return TimeUnit::Nanosecond;
    return std::nullopt;
}

}  // namespace

// The raw value's zone is carried over unchanged, including its absence.
TemporalOutputType TemporalOutputType::of(const RawTimestamp& value) {
    std::optional<std::string> zone;
    if (value.timezone.has_value()) zone = *value.timezone;
    return timestamp(value.unit, std::move(zone));
}

TemporalOutputType TemporalOutputType::of(const RawTime& value) { return time64(value.unit); }

std::string_view time_unit_abbreviation(TimeUnit unit) noexcept {
    switch (unit) {
        case TimeUnit::Second: return "s";
        case TimeUnit::Millisecond: return "ms";
        case TimeUnit::Microsecond: return "us";
        case TimeUnit::Nanosecond: return "ns";
    }
    // Fallback for a value outside the four enumerators.
    return "s";
}

std::string temporal_type_rendering(const TemporalOutputType& type) {
    // Only timestamps get a timezone part: the zone is quoted with append_quoted inside Some(...),
    // or written as None.
    std::string out = type.kind == TemporalOutputType::Kind::Timestamp ? "Timestamp { unit: " : "Time64 { unit: ";
    out += time_unit_name(type.unit);
    if (type.kind == TemporalOutputType::Kind::Timestamp) {
        out += ", timezone: ";
        if (type.timezone) {
            out += "Some(";
            common::append_quoted(out, *type.timezone);
            out += ')';
        } else {
            out += "None";
        }
    }
    out += " }";
    return out;
}

Result<std::optional<TemporalOutputType>> parse_temporal_type_name(std::string_view name) {
    if (name.starts_with(kTimestampPrefix)) {
        // The size check rejects the bare prefix. Example: for "timestamp[us, tz=UTC]", inner is
        // "us, tz=UTC", the separator is found at 2, the unit is "us" and the zone is "UTC".
        if (name.size() <= kTimestampPrefix.size() || !name.ends_with(']')) {
            return fail("invalid timestamp type expectation: " + quoted_name(name));
        }
        std::string_view inner = name.substr(kTimestampPrefix.size(), name.size() - kTimestampPrefix.size() - 1);
        std::string_view unit_text = inner;
        std::optional<std::string> zone;
        if (auto separator = inner.find(kZoneSeparator); separator != std::string_view::npos) {
            unit_text = inner.substr(0, separator);
            std::string_view zone_text = inner.substr(separator + kZoneSeparator.size());
            // "timestamp[us, tz=]" fails here rather than yielding a timestamp with an empty zone.
            if (zone_text.empty()) {
                return fail("timestamp type has an empty timezone: " + quoted_name(name));
            }
            zone = std::string(zone_text);
        }
        // The unit must be exactly s, ms, us or ns. "timestamp[us,tz=UTC]", without the space, has
        // no separator, so "us,tz=UTC" is taken as the unit and rejected.
        auto unit = timestamp_unit(unit_text);
        if (!unit) {
            return fail("unsupported timestamp unit in " + quoted_name(name));
        }
        return TemporalOutputType::timestamp(*unit, std::move(zone));
    }
    if (name.starts_with(kTime64Prefix)) {
        // "time64[" alone fails this check, and "time64[]" gives an empty inner that is rejected
        // as a unit.
        if (!name.ends_with(']')) {
            return fail("invalid time64 type expectation: " + quoted_name(name));
        }
        std::string_view inner = name.substr(kTime64Prefix.size(), name.size() - kTime64Prefix.size() - 1);
        // Only microsecond and nanosecond time64 are accepted; "time64[s]" and "time64[ms]" fail.
        if (inner == "us") return TemporalOutputType::time64(TimeUnit::Microsecond);
        if (inner == "ns") return TemporalOutputType::time64(TimeUnit::Nanosecond);
        return fail("unsupported time64 unit in " + quoted_name(name));
    }
    // A name that is not temporal is a success carrying no type.
    return std::optional<TemporalOutputType>();
}

Result<py::Ref> to_pyarrow(const TemporalOutputType& type, PyObject* pyarrow) {
    // The unit string is built once and used by both constructors.
    auto unit = py::make_str(time_unit_abbreviation(type.unit));
    if (!unit) {
        return fail(unit.error().display());
    }
    if (type.kind == TemporalOutputType::Kind::Time64) {
        auto constructor = py::get_attr(pyarrow, "time64");
        if (!constructor) {
            return fail("failed to resolve pyarrow.time64: " + constructor.error().display());
        }
        auto result = py::call(constructor->get(), {unit->get()});
        if (!result) {
            return fail("failed to construct time64 type: " + result.error().display());
        }
        return std::move(*result);
    }
    auto constructor = py::get_attr(pyarrow, "timestamp");
    if (!constructor) {
        return fail("failed to resolve pyarrow.timestamp: " + constructor.error().display());
    }
    // A zone-less timestamp is constructed from the unit alone, without a tz keyword.
    if (!type.timezone) {
        auto result = py::call(constructor->get(), {unit->get()});
        if (!result) {
            return fail("failed to construct timestamp type: " + result.error().display());
        }
        return std::move(*result);
    }
    auto zone = py::make_str(*type.timezone);
    if (!zone) {
        return fail("failed to set timestamp timezone: " + zone.error().display());
    }
    // The zone text is passed to pyarrow as given, so an unknown zone name surfaces as pyarrow's
    // own error.
    auto result = py::call(constructor->get(), {unit->get()}, {{"tz", zone->get()}});
    if (!result) {
        return fail("failed to construct timestamp type: " + result.error().display());
    }
    return std::move(*result);
}

}  // namespace vantrel::output
