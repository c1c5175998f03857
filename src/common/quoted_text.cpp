/*
 * Writes text inside double quotes for messages. Printable ASCII is copied directly, with a
 * backslash before " and \; anything else is decoded as UTF-8, so whole characters stay readable
 * and only invalid bytes and control characters are escaped.
 */
#include "common/quoted_text.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "common/unicode.hpp"

namespace vantrel::common {

namespace {

void append_hex_escape(std::string& out, std::string_view prefix, std::uint32_t value) {
    std::array<char, 8> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    (void)ec;
    out += prefix;
    out += '{';
    out.append(digits.data(), end);
    out += '}';
}

// C0 controls, DEL and the C1 range.
bool is_control(char32_t cp) noexcept { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '"' || byte == '\\') out += '\\';
            out += static_cast<char>(byte);
            ++offset;
            continue;
        }
        const std::size_t start = offset;
        const char32_t cp = decode_code_point(text, offset);
        // decode_code_point returns U+FFFD both for an invalid byte (advancing one byte) and for a
        // real U+FFFD, which is three bytes starting with 0xEF. Only the first case is escaped,
        // one byte at a time.
        const bool invalid = cp == 0xFFFD && !(offset - start == 3 && byte == 0xEF);
        if (invalid) {
            append_hex_escape(out, "\\x", byte);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == 0) {
            out += "\\0";
        } else if (is_control(cp)) {
            append_hex_escape(out, "\\u", static_cast<std::uint32_t>(cp));
        } else {
            out.append(text.substr(start, offset - start));
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

}  // namespace vantrel::common
