#include "typed_ast/dataset_key.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace vantrel::typed_ast {
namespace {

bool is_ascii(std::string_view text) {
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Trims characters with the Unicode White_Space property (which includes the no-break spaces).
std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 code_point = 0;
        U8_NEXT(bytes, next, length, code_point);
        if (code_point < 0 || !u_isUWhiteSpace(code_point)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 code_point = 0;
        U8_PREV(bytes, 0, previous, code_point);
        if (code_point < 0 || !u_isUWhiteSpace(code_point)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string dataset_key(std::string_view name) {
    std::string key;
    const std::string_view trimmed = trim_white_space(name);
    if (is_ascii(trimmed)) {
        key.assign(trimmed);
        for (char& ch : key) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
    } else {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(
            icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())));
        text.toUpper(icu::Locale::getRoot());
        text.toUTF8String(key);
    }
    constexpr std::string_view kWorkPrefix = "WORK.";
    if (key.starts_with(kWorkPrefix)) {
        key.erase(0, kWorkPrefix.size());
    }
    return key;
}

}  // namespace vantrel::typed_ast
