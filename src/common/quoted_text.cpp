#include "common/quoted_text.hpp"

#include <cstdio>

#include "common/unicode.hpp"

namespace vantrel::common {

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t offset = 0;
    while (offset < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F) {
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                ++offset;
                continue;
            }
            const std::size_t start = offset;
            const char32_t cp = decode_code_point(text, offset);
            // C1 controls are escaped like C0 ones; everything else is copied as written.
            if (cp >= 0x80 && cp <= 0x9F) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
                out += buffer;
            } else {
                out.append(text.substr(start, offset - start));
            }
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(byte));
                out += buffer;
            }
        }
        ++offset;
    }
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

}  // namespace vantrel::common
