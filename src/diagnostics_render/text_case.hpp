#pragma once

#include <string>
#include <string_view>

namespace vantrel::diagnostics_render {

// Full Unicode lower-casing with the root locale (so "İ" becomes "i̇"); ASCII text takes a fast path.
// `text` must be valid UTF-8.
std::string lowercase_full(std::string_view text);

}  // namespace vantrel::diagnostics_render
