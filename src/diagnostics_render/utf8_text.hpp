#pragma once

#include <string>

namespace vantrel::diagnostics_render {

// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vantrel::diagnostics_render
