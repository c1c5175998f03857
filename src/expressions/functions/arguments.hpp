#pragma once
// Conversions of builtin arguments, shared by every family: texts borrowed where the value already
// is a text, numbers through the ordinary numeric coercion, whole numbers by saturating truncation,
// and the bound on the size of a text result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::functions {

// No text result of a builtin may grow beyond this many bytes; the bound keeps a program that
// doubles a text in a loop from exhausting memory.
inline constexpr std::size_t kMaxTextResultBytes = 268435456;

// The argument's text. A Text or Decimal is borrowed as it stands and Null reads as the empty text;
// any other value is converted into `scratch`, which must outlive the returned view.
Result<std::string_view> text_argument(const ScalarValue& value, std::string& scratch);

// The argument as a double, converted with the context phrase "numeric coercion".
Result<double> number_argument(const ScalarValue& value);

// Truncation toward zero: not-a-number becomes 0 and values beyond the range saturate.
std::int64_t truncate_to_int64(double value) noexcept;
std::int32_t truncate_to_int32(double value) noexcept;
std::uint32_t truncate_to_uint32(double value) noexcept;

// The argument as a whole number (numeric coercion, then truncation toward zero).
Result<std::int64_t> whole_number_argument(const ScalarValue& value);

// Missing in the sense of the statistical builtins and `missing`: Null or a Text of length zero.
bool is_missing_argument(const ScalarValue& value) noexcept;

// Fails with "{}() result would exceed 268435456 bytes" when a result of `bytes` bytes is too large.
Status check_text_result_size(std::string_view builtin, std::size_t bytes);

}  // namespace vantrel::functions
