#pragma once
// The PUT and INPUT builtins: writing a value through a format and reading a value through an
// informat, by name. User catalogues of the payload are consulted first, then the small fixed set of
// built-in formats and informats. The dispatcher has checked the argument counts.

#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "runtime/format_catalog.hpp"

namespace vantrel::functions {

// put(value, format): Text (a catalogue label, the value's text when the catalogue has no entry for
// it, or a built-in format's text), or Null for a missing value under a built-in format. A width or
// precision that would make the text longer than kMaxTextResultBytes fails with the builtins' size
// message.
Result<ScalarValue> put(const ScalarValue& value, const ScalarValue& format, const runtime::FormatCatalog& catalog);

// input(value, informat): Number from a catalogue entry, Null when the catalogue has no entry for the
// value, else the built-in informat's Number, Date, DateTime, Time or Null (blank text).
Result<ScalarValue> input(const ScalarValue& value, const ScalarValue& informat,
                          const runtime::FormatCatalog& catalog);

// The built-in formats by lookup name (trimmed, lower-cased, without "$" and trailing periods).
Result<ScalarValue> put_builtin(const ScalarValue& value, std::string_view lookup_name);

// The built-in informats by lookup name.
Result<ScalarValue> input_builtin(const ScalarValue& value, std::string_view lookup_name);

}  // namespace vantrel::functions
