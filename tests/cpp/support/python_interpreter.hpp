#pragma once
// An interpreter embedded in the C++ test binary, started once for all tests by a global test
// environment, and small helpers for building Python objects from source text.

#include <string>
#include <string_view>

#include "python/ref.hpp"

namespace vantrel::testing {

// Evaluates a Python expression in a namespace where datetime, decimal and the helpers defined by
// `run_python` are visible. Fails the current test (and returns a null Ref) when it raises.
py::Ref eval_python(std::string_view expression);

// Runs Python statements in that same namespace (to define helper classes for later expressions).
void run_python(std::string_view statements);

// "TypeName: message" of the pending exception, which is cleared; empty when none is pending.
std::string take_python_error();

}  // namespace vantrel::testing
