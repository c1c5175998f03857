#pragma once
// Type expectations name the Arrow type of an output column: "int", "str", "decimal128(10, 2)",
// "timestamp[us, tz=UTC]", any pyarrow alias, or "dynamic" for pyarrow's own inference.

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

// The pyarrow type object for a non-temporal expectation; nothing when pyarrow should infer it.
Result<std::optional<py::Ref>> resolve_arrow_type(PyObject* pyarrow, std::string_view name);

// The type an expectation leads to when the engine can tell it without asking pyarrow. Columns
// whose expectation is Other are left to pyarrow.
enum class ExpectationKind : unsigned char { Inferred, Int64, String, Bool, Float64, Other };
ExpectationKind classify_type_expectation(std::string_view name) noexcept;

struct DecimalTypeName {
    int precision = 0;
    int scale = 0;
};
// "decimal128(p, s)" (surrounding white space and ASCII case ignored, blanks around the numbers),
// precision 0..255 with an optional plus sign, scale -128..127.
std::optional<DecimalTypeName> parse_decimal_type_name(std::string_view name);

}  // namespace vantrel::output
