/*
 * Maps a column type written in an output plan to a pyarrow type object, and separately sorts the
 * same text into a coarse expectation kind. Resolution tries, in order: names left to pyarrow's
 * inference, temporal type names, a short list of exact names built by calling pyarrow
 * constructors, decimal128(precision, scale), and finally pyarrow.type_for_alias. Every failed
 * pyarrow lookup or call becomes an error result that names the type.
 */
#include "output/arrow_type_expectation.hpp"

#include <charconv>
#include <limits>
#include <string>

#include "common/normalized_name.hpp"
#include "common/unicode.hpp"
#include "output/temporal_output_type.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

// Pairs an exact, case-sensitive type name with the name of the pyarrow function that builds it
// with no arguments.
struct ExactName {
    std::string_view name;
    const char* constructor;
};

constexpr ExactName kExactNames[] = {
    {"int", "int64"}, {"str", "string"}, {"string", "string"}, {"bool", "bool_"}, {"float", "float64"},
};

bool leaves_type_to_pyarrow(std::string_view name) {
    // Empty text, "dynamic" or any name containing an angle bracket gives no explicit type, so
    // pyarrow infers one.
    return name.empty() || name == "dynamic" || name.find('<') != std::string_view::npos;
}

// An integer in the form the plan writes numbers: an optional sign then ASCII digits only.
template <class Int>
std::optional<Int> parse_bounded(std::string_view text, bool allow_minus) {
    text = common::trim_white_space(text);
    bool negative = false;
    // A plus sign is always allowed and a minus sign only when allow_minus is set. A second sign,
    // as in "+-5", is rejected just below.
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    // Parsed into long long first so this check sees the real value: "256" fails for uint8_t and
    // "-129" for int8_t, while "-3" gives -3. Digits beyond long long make from_chars fail, which
    // also returns empty.
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) return std::nullopt;
    return static_cast<Int>(value);
}

Result<py::Ref> construct_exact(PyObject* pyarrow, const ExactName& entry) {
    // Looks up the constructor on the pyarrow module and calls it with no arguments; for example,
    // "int" calls int64().
    auto constructor = py::get_attr(pyarrow, entry.constructor);
    if (!constructor) {
        return fail(std::string("failed to resolve Arrow type constructor '") + entry.constructor +
                    "': " + constructor.error().display());
    }
    auto type = py::call(constructor->get(), {});
    if (!type) {
        return fail("failed to construct Arrow type '" + std::string(entry.name) + "': " + type.error().display());
    }
    return std::move(*type);
}

}  // namespace

std::optional<DecimalTypeName> parse_decimal_type_name(std::string_view name) {
    // Case and surrounding white space are ignored, and parse_bounded trims each part, so "
    // Decimal128( 38 , 10 ) " yields precision 38 and scale 10.
    const std::string lowered = common::ascii_lower(common::trim_white_space(name));
    constexpr std::string_view prefix = "decimal128(";
    std::string_view text = lowered;
    if (!text.starts_with(prefix) || !text.ends_with(')')) return std::nullopt;
    text = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    auto comma = text.find(',');
    // A third part, as in "38,10,2", leaves ",2" inside the scale text, which parse_bounded then
    // rejects.
    if (comma == std::string_view::npos) return std::nullopt;
    auto precision = parse_bounded<std::uint8_t>(text.substr(0, comma), false);
    auto scale = parse_bounded<std::int8_t>(text.substr(comma + 1), true);
    if (!precision || !scale) return std::nullopt;
    return DecimalTypeName{*precision, *scale};
}

ExpectationKind classify_type_expectation(std::string_view name) noexcept {
    // Compares the raw name exactly, without trimming or case folding; any other name, decimal
    // ones included, is Other.
    if (leaves_type_to_pyarrow(name)) return ExpectationKind::Inferred;
    if (name == "int") return ExpectationKind::Int64;
    if (name == "str" || name == "string") return ExpectationKind::String;
    if (name == "bool") return ExpectationKind::Bool;
    if (name == "float") return ExpectationKind::Float64;
    return ExpectationKind::Other;
}

Result<std::optional<py::Ref>> resolve_arrow_type(PyObject* pyarrow, std::string_view name) {
    if (leaves_type_to_pyarrow(name)) {
        return std::optional<py::Ref>();
    }
    // A temporal parse error is returned as is; an empty success means the name is not temporal,
    // and resolution continues.
    auto temporal = parse_temporal_type_name(name);
    if (!temporal) {
        return fail(std::move(temporal.error()));
    }
    if (temporal->has_value()) {
        auto type = to_pyarrow(**temporal, pyarrow);
        if (!type) return fail(std::move(type.error()));
        return std::optional<py::Ref>(std::move(*type));
    }
    for (const ExactName& entry : kExactNames) {
        // Exact names match case-sensitively and are tried before the decimal form, which accepts
        // any case.
        if (entry.name == name) {
            auto type = construct_exact(pyarrow, entry);
            if (!type) return fail(std::move(type.error()));
            return std::optional<py::Ref>(std::move(*type));
        }
    }
    if (auto decimal = parse_decimal_type_name(name)) {
        auto constructor = py::get_attr(pyarrow, "decimal128");
        if (!constructor) {
            return fail("failed to resolve pyarrow.decimal128: " + constructor.error().display());
        }
        auto precision = py::make_int(decimal->precision);
        auto scale = py::make_int(decimal->scale);
        if (!precision || !scale) {
            // Reports whichever conversion failed; when both failed, the precision's error is
            // shown.
            return fail("failed to construct Arrow type '" + std::string(name) + "': " +
                        (precision ? scale.error() : precision.error()).display());
        }
        auto type = py::call(constructor->get(), {precision->get(), scale->get()});
        if (!type) {
            return fail("failed to construct Arrow type '" + std::string(name) + "': " + type.error().display());
        }
        return std::optional<py::Ref>(std::move(*type));
    }
    // Any name still unresolved goes to pyarrow.type_for_alias, and a failure there, for example
    // on an unknown alias, is returned as an error naming the type.
    auto alias = py::get_attr(pyarrow, "type_for_alias");
    if (!alias) {
        return fail("failed to resolve pyarrow.type_for_alias: " + alias.error().display());
    }
    auto alias_name = py::make_str(name);
    if (!alias_name) {
        return fail("failed to resolve Arrow type alias '" + std::string(name) + "': " + alias_name.error().display());
    }
    auto type = py::call(alias->get(), {alias_name->get()});
    if (!type) {
        return fail("failed to resolve Arrow type alias '" + std::string(name) + "': " + type.error().display());
    }
    return std::optional<py::Ref>(std::move(*type));
}

}  // namespace vantrel::output
