#pragma once
// lag, lead and shift: values from other rows. lag keeps first-in-first-out queues of the values it
// was called with (one queue per distance, shared by every call of that distance); lead and shift
// with a column name read that column in another input row as the logical row presents it.

#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::runtime {
struct EvalRuntimeState;
}

namespace vantrel::functions {

enum class ShiftMode : std::uint8_t {
    Queue,      // the first argument is a value
    Lookup,     // the first argument is a column name
    Automatic,  // a Text first argument is a column name, anything else a value
};

Result<ScalarValue> shift_family(runtime::EvalRuntimeState& state, const ScalarValue& first, std::int64_t offset,
                                 const ScalarValue& default_value, ShiftMode mode);

// The value `offset` calls of the same distance ago: offset 0 gives the value back, a negative offset
// -d appends to the distance-d queue and returns what falls out of it (or the default).
Result<ScalarValue> shift_value_queue(runtime::EvalRuntimeState& state, const ScalarValue& value, std::int64_t offset,
                                      const ScalarValue& default_value);

// The column's value in the input row `offset` rows from the current one, or the default outside the
// sources' rows, for a name that no row shows, or for a variable the program writes.
Result<ScalarValue> shift_variable_lookup(runtime::EvalRuntimeState& state, std::string_view column,
                                          std::int64_t offset, const ScalarValue& default_value);

// The builtins, with the argument count already checked (1 to 3).
Result<ScalarValue> lag(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state);
Result<ScalarValue> lead(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state);
Result<ScalarValue> shift(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state);

}  // namespace vantrel::functions
