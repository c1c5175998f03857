#pragma once
// The reader's error: a message and the byte offset it points at, turned into " at line L column C"
// only once, when the failure leaves the reader.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::typed_ast {

struct ReadFailure {
    std::string message;
    // Index of the byte the failure points at, or the text's length for a failure at its end.
    std::size_t offset = 0;
};

using ReadStatus = std::expected<void, ReadFailure>;

template <class T>
using ReadResult = std::expected<T, ReadFailure>;

inline std::unexpected<ReadFailure> read_failure(std::string message, std::size_t offset) {
    return std::unexpected<ReadFailure>(ReadFailure{std::move(message), offset});
}

// "{message} at line {line} column {column}" with the 1-based line and column of `failure.offset`.
std::string describe_failure(std::string_view text, const ReadFailure& failure);

}  // namespace vantrel::typed_ast

// Propagates the failure of a ReadStatus / ReadResult expression out of the enclosing reader.
#define VANTREL_READ_TRY(expression)                                  \
    do {                                                              \
        if (auto read_try_status_ = (expression); !read_try_status_) { \
            return std::unexpected(std::move(read_try_status_.error())); \
        }                                                             \
    } while (false)
