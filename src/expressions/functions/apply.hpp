#pragma once
// apply(name, args...): calls a Python callable registered in the payload's apply registry with the
// converted arguments and converts its result back. The language's only extension point.

#include <span>
#include <string>

#include "common/result.hpp"
#include "expressions/functions/apply_registry.hpp"
#include "expressions/scalar_value.hpp"
#include "python/ref.hpp"

namespace vantrel::functions {

// `descriptions` names each argument after the first in messages (missing entries read "argument").
Result<ScalarValue> apply(std::span<const ScalarValue> arguments, std::span<const std::string> descriptions,
                          const ApplyRegistry& registry);

// Converts the arguments, calls the target positionally and converts the result. Every Python
// reference made for the call is released before returning, whatever the outcome.
Result<ScalarValue> call_python_apply_target(PyObject* target, std::span<const ScalarValue> arguments,
                                             std::span<const std::string> descriptions);

}  // namespace vantrel::functions
