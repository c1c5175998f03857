#pragma once
// The bridge from a call node to the builtin library: the library's pure builtins run directly, and
// lag, lead, shift, apply, put and input come back here to reach the execution state.

#include <span>
#include <string>

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::runtime {
struct EvalRuntimeState;
}

namespace vantrel::expressions {

// `apply_descriptions` holds one description per argument after the first, for apply() only.
Result<ScalarValue> call_builtin_function(const CallNode& call, std::span<const ScalarValue> arguments,
                                          std::span<const std::string> apply_descriptions,
                                          runtime::EvalRuntimeState& state);

}  // namespace vantrel::expressions
