#pragma once
// Texts shown inside messages: wrapped in double quotes with backslash escapes for the quote, the
// backslash and control characters ("\n", "\t", "\r", "\0", others as "\u{1b}"); invalid UTF-8
// bytes are written as "\x{ff}", so blanks and invisible characters stay visible.

#include <string>
#include <string_view>

namespace vantrel::common {

std::string quoted(std::string_view text);

// Appends the quoted form of `text` to `out`.
void append_quoted(std::string& out, std::string_view text);

}  // namespace vantrel::common
