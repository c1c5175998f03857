#pragma once
// A failure of the program, its plan or its data, before it becomes a Python record through `diag`.

#include <string>
#include <variant>

#include "python/error.hpp"

namespace vantrel::runtime {

struct Diagnostic {
    std::string code;
    std::string location;
    std::string message;
};

// How a driver step can end a call: with one diagnostic record, or with a Python exception.
using DriverFailure = std::variant<Diagnostic, py::PyError>;

}  // namespace vantrel::runtime
