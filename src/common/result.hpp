#pragma once
// Errors are values: every fallible engine operation returns Result<T>, whose error is the message
// text that the caller wraps or turns into a diagnostic.

#include <expected>
#include <string>
#include <utility>

namespace vantrel {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace vantrel
