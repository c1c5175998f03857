/*
 * Quotes text for messages byte by byte between double quotes. The quote, the backslash and common
 * controls get named escapes, and other control bytes and DEL get hex escapes. quoted_text wraps
 * the append form.
 */
#include "typed_ast/quoted_text.hpp"

#include <cstdio>

namespace vantrel::typed_ast {

void append_quoted_text(std::string& out, std::string_view text) {
    // This is only a lower bound; escapes may grow the string further.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string quoted_text(std::string_view text) {
    std::string out;
    append_quoted_text(out, text);
    return out;
}

}  // namespace vantrel::typed_ast
