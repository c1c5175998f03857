#pragma once
// The builtin function library: a fixed table from name to argument-count rule and implementation.
//
// How an evaluator calls a builtin:
//
//     functions::CallContext context{.name_as_written = node.name, .regex_cache = &state.regex_cache,
//                                    .routed = &evaluator, .argument_descriptions = descriptions};
//     Result<ScalarValue> value = functions::call_builtin(node.upper_name, arguments, context);
//
// `call_builtin` matches the name without regard to case (upper-cased, lower-cased or as written all
// work), checks the argument count with the builtin's exact message and runs it. Unknown names fail
// with "unsupported function: {}" showing `context.name_as_written` (or the given name when that is
// empty). Nothing is allocated to find the builtin; an evaluator that calls the same node on every
// row may also resolve the entry once with `find_builtin` and call it directly.
//
// lag, lead, shift, apply, put and input are checked here and then handed to `context.routed`
// (see call_context.hpp), the evaluator's bridge to the execution state.

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "expressions/functions/call_context.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::functions {

using BuiltinFunction = Result<ScalarValue> (*)(std::span<const ScalarValue> arguments, const CallContext& context);

inline constexpr std::uint32_t kAnyArgumentCount = std::numeric_limits<std::uint32_t>::max();

struct BuiltinEntry {
    std::string_view name;  // lower case
    std::uint32_t min_arguments = 0;
    std::uint32_t max_arguments = kAnyArgumentCount;
    std::string_view count_message;  // the failure for any other argument count
    BuiltinFunction function = nullptr;  // null for a routed builtin
    RoutedBuiltin routed = RoutedBuiltin::Lag;

    bool accepts(std::size_t count) const noexcept { return count >= min_arguments && count <= max_arguments; }
};

// The entry of a builtin name in any letter case, or null when there is none.
const BuiltinEntry* find_builtin(std::string_view name) noexcept;

// Checks the argument count against `entry` and runs it.
Result<ScalarValue> call_builtin(const BuiltinEntry& entry, std::span<const ScalarValue> arguments,
                                 const CallContext& context);

// Looks the name up (any letter case) and calls the builtin.
Result<ScalarValue> call_builtin(std::string_view name, std::span<const ScalarValue> arguments,
                                 const CallContext& context);

// Every builtin, sorted by name (for tests and tooling).
std::span<const BuiltinEntry> builtin_table() noexcept;

}  // namespace vantrel::functions
