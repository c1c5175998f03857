/*
 * Holds the UTF-8 helpers, handling ASCII directly and passing other text to ICU.
 * decode_code_point is the shared step: each scan advances through it, and an invalid byte reads
 * as U+FFFD and moves one byte. Case mapping sends runs of valid sequences through
 * icu::UnicodeString in the root locale and copies invalid bytes unchanged.
 */
#include "common/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vantrel::common {

namespace {

// ICU takes 32-bit lengths, so each mapped run is at most 2^28 bytes.
constexpr std::size_t kMaxRun = std::size_t{1} << 28;

// Space plus tab, line feed, vertical tab, form feed and carriage return (0x09..0x0D).
bool is_ascii_white_space(unsigned char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Non-ASCII text is cut into runs that end at an invalid byte or at kMaxRun. Each run is mapped as
// a whole, so mappings that change length, such as "ß" to "SS", work inside a run. A run of length
// zero means the byte at `i` is invalid, and it is copied as it is.
template <class Map>
std::string map_case(std::string_view text, Map map_ascii, bool upper) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) c = map_ascii(c);
        return out;
    }
    // Case mapping works on whole valid runs; invalid bytes are copied through untouched.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run_end = i;
        // ICU lengths are 32-bit: very long texts are mapped in bounded runs.
        while (run_end < text.size() && run_end - i < kMaxRun) {
            std::size_t probe = run_end;
            char32_t cp = decode_code_point(text, probe);
            // A U+FFFD from a three-byte sequence starting with 0xEF is a real character and stays
            // in the run; any other U+FFFD marks an invalid byte.
            if (cp == 0xFFFD && !(probe - run_end == 3 && static_cast<unsigned char>(text[run_end]) == 0xEF)) break;
            run_end = probe;
        }
        if (run_end > i) {
            auto piece = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + i, static_cast<int32_t>(run_end - i)));
            if (upper) {
                piece.toUpper(icu::Locale::getRoot());
            } else {
                piece.toLower(icu::Locale::getRoot());
            }
            piece.toUTF8String(out);
            i = run_end;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

bool is_ascii(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Below 0x80 the six ASCII blanks are tested directly; other code points, such as U+0085 and
// U+00A0, are checked by ICU's White_Space property.
bool is_white_space(char32_t code_point) noexcept {
    if (code_point < 0x80) return is_ascii_white_space(static_cast<unsigned char>(code_point));
    return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

std::string_view trim_start_white_space(std::string_view text) noexcept {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t next = offset;
        char32_t cp = decode_code_point(text, next);
        if (!is_white_space(cp)) break;
        offset = next;
    }
    return text.substr(offset);
}

// Steps back over at most three continuation bytes to a lead byte, then decodes forward. Trimming
// stops unless the decoded sequence ends exactly at `end` and is White_Space, so a stray
// continuation byte or an invalid sequence ends the trim.
std::string_view trim_end_white_space(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        unsigned char last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            if (!is_ascii_white_space(last)) break;
            --end;
            continue;
        }
        // Step back to the lead byte of the last code point (at most four bytes).
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        char32_t cp = decode_code_point(text, probe);
        if (probe != end || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
    return trim_end_white_space(trim_start_white_space(text));
}

std::string to_upper(std::string_view text) {
    return map_case(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }, true);
}

std::string to_lower(std::string_view text) {
    return map_case(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }, false);
}

// An invalid byte advances one byte through decode_code_point and so counts as one code point.
std::size_t code_point_count(std::string_view text) noexcept {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
        } else {
            decode_code_point(text, offset);
        }
        ++count;
    }
    return count;
}

// Because decode_code_point never reads past the text, the result is at most text.size().
std::size_t code_point_byte_offset(std::string_view text, std::size_t index) noexcept {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index && offset < text.size(); ++i) {
        decode_code_point(text, offset);
    }
    return offset;
}

// At or past the end it still advances by one and returns U+FFFD.
char32_t decode_code_point(std::string_view text, std::size_t& offset) noexcept {
    if (offset >= text.size()) {
        offset += 1;
        return 0xFFFD;
    }
    // ICU offsets are 32-bit; a code point spans at most four bytes, so decoding from a window at the
    // offset works for texts of any length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
    const std::size_t remaining = text.size() - offset;
    // The window is at most four bytes and never longer than what remains, so U8_NEXT cannot read
    // past the text. It reports an ill-formed sequence as a negative code point.
    const int32_t length = remaining < 4 ? static_cast<int32_t>(remaining) : 4;
    int32_t i = 0;
    UChar32 cp;
    U8_NEXT(bytes, i, length, cp);
    if (cp < 0) {
        offset += 1;
        return 0xFFFD;
    }
    offset += static_cast<std::size_t>(i);
    return static_cast<char32_t>(cp);
}

void append_code_point(std::string& out, char32_t code_point) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    // U8_APPEND flags surrogates and values above U+10FFFF as errors; those are written as the
    // three-byte U+FFFD.
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(code_point), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace vantrel::common
