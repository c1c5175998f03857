#pragma once
// What a builtin call needs besides its evaluated arguments. The pure builtins use only the name as
// written (for messages) and the pattern cache; the builtins that read other rows, call Python or
// consult the format catalogues are answered by the evaluator through `RoutedBuiltins`, so this
// library stays free of the runtime's types.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::functions {

class RegexCache;
struct CallContext;

// Builtins whose work needs the execution's state. The dispatcher checks their argument counts and
// then hands them to the context's `RoutedBuiltins`.
enum class RoutedBuiltin : std::uint8_t { Lag, Lead, Shift, Apply, Put, Input };

class RoutedBuiltins {
public:
    virtual Result<ScalarValue> call_routed(RoutedBuiltin builtin, std::span<const ScalarValue> arguments,
                                            const CallContext& context) = 0;

protected:
    ~RoutedBuiltins() = default;
};

struct CallContext {
    // The function name exactly as the program wrote it: unknown names are reported this way.
    std::string_view name_as_written;
    // Compiled patterns of prxmatch/prxchange kept for the whole execution; without one every call
    // compiles its pattern.
    RegexCache* regex_cache = nullptr;
    // Handler of lag, lead, shift, apply, put and input; without one they are unsupported.
    RoutedBuiltins* routed = nullptr;
    // For apply only: a description per argument after the first (a trimmed name, "f() result" or
    // "expression"), used in its messages.
    std::span<const std::string> argument_descriptions;
};

}  // namespace vantrel::functions
