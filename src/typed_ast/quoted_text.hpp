#pragma once
// Texts as messages quote them: in double quotes, with backslash escapes for the quote, the
// backslash and control characters, so that blanks and invisible characters stay visible.

#include <string>
#include <string_view>

namespace vantrel::typed_ast {

std::string quoted_text(std::string_view text);

// Appends quoted_text(text) to `out`.
void append_quoted_text(std::string& out, std::string_view text);

}  // namespace vantrel::typed_ast
