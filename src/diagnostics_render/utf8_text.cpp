/*
 * Encodes one code point into a stack buffer of U8_MAX_LENGTH bytes with ICU's U8_APPEND_UNSAFE,
 * then appends the bytes written.
 */
#include "diagnostics_render/utf8_text.hpp"

#include <unicode/utf8.h>

namespace vantrel::diagnostics_render {

void append_utf8(std::string& out, char32_t code_point) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(code_point));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

}  // namespace vantrel::diagnostics_render
