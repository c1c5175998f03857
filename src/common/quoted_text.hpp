#pragma once
// Texts shown inside messages: wrapped in double quotes with backslash escapes for the quote, the
// backslash and control characters (\n, \r, \t, \0, others as \u{hex}).

#include <string>
#include <string_view>

namespace vantrel::common {

std::string quoted(std::string_view text);

// Appends the quoted form of `text` to `out`.
void append_quoted(std::string& out, std::string_view text);

}  // namespace vantrel::common
