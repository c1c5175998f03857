/*
 * Tokenizes JSON in one forward pass over a borrowed string_view, keeping a position, a nesting
 * depth, scratch buffers and a memo of skipped values. Readers call open_object or open_array,
 * then next_member or next_element in a loop, member_key before each member, and a read_* call or
 * skip_value for each value; mark and reset let them look ahead and rewind. Strings come back as
 * views into the text unless they hold escapes, which are decoded into a scratch buffer. Every
 * failure carries a byte offset from fail_at, and describe_failure turns that into a line and
 * column.
 */
#include "typed_ast/json_cursor.hpp"

#include <algorithm>
#include <array>

#include "common/quoted_text.hpp"

namespace vantrel::typed_ast {
namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Continuation bytes have the form 10xxxxxx: masking the top two bits must leave exactly 0x80.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at `at` (whose first byte is >= 0x80), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    // Reads past the end yield 0, which is never a continuation byte, so a sequence cut off by the
    // end of the text returns 0 instead of reading out of bounds.
    const auto byte = [&](std::size_t i) -> unsigned char {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char lead = byte(0);
    // C0 and C1 are left out because they could only encode code points below 0x80, which is an
    // overlong form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return is_continuation(byte(1)) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char second = byte(1);
        // After E0 the second byte must be A0..BF to rule out overlong forms; after ED it must be
        // 80..9F so that the surrogates D800..DFFF cannot be encoded.
        const bool second_ok = lead == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                               : lead == 0xED ? (second >= 0x80 && second <= 0x9F)
                                              : is_continuation(second);
        return second_ok && is_continuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char second = byte(1);
        // F0 needs a second byte of 90..BF to rule out overlong forms, and F4 needs 80..8F to stay
        // at or below 0x10FFFF; leads above F4 reach the final return 0.
        const bool second_ok = lead == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                               : lead == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                              : is_continuation(second);
        return second_ok && is_continuation(byte(2)) && is_continuation(byte(3)) ? 4 : 0;
    }
    return 0;
}

// Chooses 1 to 4 bytes by the size of the code point. For example, 0x1F600 takes the last branch
// and becomes F0 9F 98 80. decode_escape passes at most 0x10FFFF and never a surrogate.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// How a byte inside a string is handled: most bytes are copied as they are and only these stop the
// fast scan.
enum ByteClass : std::uint8_t { kPlain, kQuote, kBackslash, kControl, kNonAscii };

// Zero-initialized entries are kPlain. Control bytes below 0x20, every byte from 0x80 up, the
// quote and the backslash override that default.
constexpr std::array<std::uint8_t, 256> kStringByteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[byte] = kControl;
    for (int byte = 0x80; byte < 0x100; ++byte) table[byte] = kNonAscii;
    table['"'] = kQuote;
    table['\\'] = kBackslash;
    return table;
}();

// -1 marks a non-hex character; read_hex4 turns it into an "invalid escape" failure at that
// character.
int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

std::string describe_failure(std::string_view text, const ReadFailure& failure) {
    // A byte is shown at its own 1-based column; the end of the text just after the last byte, which
    // is column 0 of a new line when the text ends with a line break.
    const bool at_end = failure.offset >= text.size();
    const std::size_t counted = at_end ? text.size() : failure.offset;
    const std::string_view before = text.substr(0, counted);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t column = counted - line_start + (at_end ? 0 : 1);
    return failure.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// An offset past the text is recorded as the end of the text.
std::unexpected<ReadFailure> JsonCursor::fail_at(std::size_t offset, std::string message) const {
    return read_failure(std::move(message), std::min(offset, text_.size()));
}

// Consumes the opening bracket and then counts the level. Because the increment comes before the
// check, 512 levels are allowed and the 513th fails, pointing back at its bracket.
ReadStatus JsonCursor::enter_nested() {
    ++pos_;
    if (++depth_ > kMaxDepth) {
        return fail_at(pos_ - 1, "recursion limit exceeded: objects and arrays nest deeper than " +
                                     std::to_string(kMaxDepth) + " levels");
    }
    return {};
}

ReadStatus JsonCursor::open_object(std::string_view expecting) {
    // peek skips white space first, so pos_ sits on the brace when enter_nested consumes it.
    if (peek() != '{') {
        return invalid_type(expecting);
    }
    return enter_nested();
}

ReadStatus JsonCursor::open_array(std::string_view expecting) {
    if (peek() != '[') {
        return invalid_type(expecting);
    }
    return enter_nested();
}

ReadResult<bool> JsonCursor::next_member(bool first) {
    // peek returns '\0' at the end, so the position test and not ch detects EOF; a literal NUL
    // byte in the text is not taken as the end.
    char ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing an object");
    }
    // The closing brace undoes the depth_ increment made by enter_nested when the object was
    // opened.
    if (ch == '}') {
        ++pos_;
        --depth_;
        return false;
    }
    // The first call accepts a member without a comma. Later calls require one, and after it a '}'
    // is refused as a trailing comma. The member itself is left for member_key.
    if (first) {
        return true;
    }
    if (ch != ',') {
        return fail_at(pos_, "expected `,` or `}`");
    }
    ++pos_;
    ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing an object");
    }
    if (ch == '}') {
        return fail_at(pos_, "trailing comma");
    }
    return true;
}

// Follows the same protocol as next_member, with ']' closing the list and list-specific messages.
ReadResult<bool> JsonCursor::next_element(bool first) {
    char ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a list");
    }
    if (ch == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (first) {
        return true;
    }
    if (ch != ',') {
        return fail_at(pos_, "expected `,` or `]`");
    }
    ++pos_;
    ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a list");
    }
    if (ch == ']') {
        return fail_at(pos_, "trailing comma");
    }
    return true;
}

ReadResult<std::string_view> JsonCursor::member_key() {
    const char ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing an object");
    }
    if (ch != '"') {
        return fail_at(pos_, "key must be a string");
    }
    // Records the key's opening quote so that callers can later point a failure at the key.
    last_key_offset_ = pos_;
    std::string_view key;
    // An escaped key is decoded into key_scratch_, which the next escaped key clears and
    // overwrites.
    VANTREL_READ_TRY(scan_string(key_scratch_, key));
    const char colon = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing an object");
    }
    if (colon != ':') {
        return fail_at(pos_, "expected `:`");
    }
    // Consumes the colon but not the value that follows it.
    ++pos_;
    return key;
}

ReadStatus JsonCursor::scan_string(std::string& scratch, std::string_view& view) {
    // Starts just past the opening quote; segment_start marks the first byte not yet copied into
    // scratch.
    std::size_t segment_start = ++pos_;
    bool escaped = false;
    while (pos_ < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[pos_]);
        const std::uint8_t byte_class = kStringByteClass[byte];
        // Plain bytes are only skipped here. They are copied in bulk when a quote or a backslash
        // ends the segment.
        if (byte_class == kPlain) {
            ++pos_;
            continue;
        }
        if (byte_class == kQuote) {
            // Once any escape was seen, the whole decoded string lives in scratch; without escapes
            // the view points into the text and scratch is left alone.
            if (escaped) {
                scratch.append(text_.substr(segment_start, pos_ - segment_start));
                view = scratch;
            } else {
                view = text_.substr(segment_start, pos_ - segment_start);
            }
            ++pos_;
            return {};
        }
        if (byte_class == kBackslash) {
            // scratch is cleared only at the first escape. This drops what an earlier string left
            // there while later segments of this string accumulate.
            if (!escaped) {
                scratch.clear();
                escaped = true;
            }
            scratch.append(text_.substr(segment_start, pos_ - segment_start));
            VANTREL_READ_TRY(decode_escape(scratch));
            // decode_escape has moved pos_ past the escape, so the next segment begins right after
            // it.
            segment_start = pos_;
        } else if (byte_class == kControl) {
            return fail_at(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
        } else {
            // A non-ASCII byte must begin a well-formed sequence. A stray continuation byte or an
            // invalid lead gives length 0.
            const std::size_t length = utf8_sequence_length(text_, pos_);
            if (length == 0) {
                return fail_at(pos_, "invalid UTF-8 in string");
            }
            pos_ += length;
        }
    }
    return fail_at(pos_, "EOF while parsing a string");
}

ReadStatus JsonCursor::decode_escape(std::string& out) {
    // escape_start is the backslash, so surrogate failures point at the start of the escape, while
    // a bad escape letter points at the letter itself.
    const std::size_t escape_start = pos_;
    ++pos_;
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a string");
    }
    const char ch = text_[pos_++];
    switch (ch) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return fail_at(pos_ - 1, "invalid escape");
    }
    const auto read_hex4 = [&]() -> ReadResult<std::uint32_t> {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) {
                return fail_at(pos_, "EOF while parsing a string");
            }
            const int digit = hex_value(text_[pos_]);
            if (digit < 0) {
                return fail_at(pos_, "invalid escape");
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++pos_;
        }
        return value;
    };
    auto unit = read_hex4();
    if (!unit) {
        return std::unexpected(std::move(unit.error()));
    }
    std::uint32_t code_point = *unit;
    // A low surrogate is accepted only as the second half of a pair, which is handled below.
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        return fail_at(escape_start, "lone trailing surrogate in hex escape");
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        if (text_.substr(pos_, 2) != "\\u") {
            return fail_at(escape_start, "lone leading surrogate in hex escape");
        }
        pos_ += 2;
        auto low = read_hex4();
        if (!low) {
            return std::unexpected(std::move(low.error()));
        }
        if (*low < 0xDC00 || *low > 0xDFFF) {
            // Points at the last hex digit of the second escape.
            return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
        }
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, code_point);
    return {};
}

ReadResult<JsonNumber> JsonCursor::scan_number() {
    JsonNumber number;
    number.start = pos_;
    // Every caller has already seen '-' or a digit at pos_, so this index is in range.
    if (text_[pos_] == '-') {
        number.negative = true;
        ++pos_;
    }
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a value");
    }
    if (!is_digit(text_[pos_])) {
        return fail_at(pos_, "invalid number");
    }
    // magnitude accumulates the integer digits. When one more digit would pass UINT64_MAX,
    // magnitude_fits becomes false and never turns true again, but the digits are still consumed.
    // For example, 18446744073709551615 fits, while 18446744073709551616 fails the check at its
    // last digit.
    number.magnitude_fits = true;
    // A leading zero must stand alone: "0" and "0.5" pass, but "01" fails at the second digit.
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) {
            return fail_at(pos_, "invalid number");
        }
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            if (number.magnitude > (UINT64_MAX - digit) / 10) {
                number.magnitude_fits = false;
            } else {
                number.magnitude = number.magnitude * 10 + digit;
            }
            ++pos_;
        }
    }
    number.integral = true;
    // A fraction needs at least one digit after the dot, so "1." fails.
    if (pos_ < text_.size() && text_[pos_] == '.') {
        number.integral = false;
        ++pos_;
        if (pos_ >= text_.size()) {
            return fail_at(pos_, "EOF while parsing a value");
        }
        if (!is_digit(text_[pos_])) {
            return fail_at(pos_, "invalid number");
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            ++pos_;
        }
    }
    // An exponent may carry one sign and needs at least one digit after it, so "1e" and "1e+"
    // fail.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        number.integral = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            return fail_at(pos_, "EOF while parsing a value");
        }
        if (!is_digit(text_[pos_])) {
            return fail_at(pos_, "invalid number");
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            ++pos_;
        }
    }
    // Non-integers report magnitude 0 and not fitting; only text carries their value.
    if (!number.integral) {
        number.magnitude_fits = false;
        number.magnitude = 0;
    }
    number.text = text_.substr(number.start, pos_ - number.start);
    return number;
}

// Matches a literal byte by byte and fails at the first byte that differs. For example, "nul" at
// the end reports EOF, and "nulx" reports "expected ident" at the x.
ReadStatus JsonCursor::read_word(std::string_view word) {
    for (char expected : word) {
        if (pos_ >= text_.size()) {
            return fail_at(pos_, "EOF while parsing a value");
        }
        if (text_[pos_] != expected) {
            return fail_at(pos_, "expected ident");
        }
        ++pos_;
    }
    return {};
}

ReadStatus JsonCursor::read_string(std::string& out, std::string_view expecting) {
    if (peek() != '"') {
        return invalid_type(expecting);
    }
    std::string_view view;
    VANTREL_READ_TRY(scan_string(out, view));
    // With escapes, scan_string has already decoded the string into out, so view aliases out and
    // no copy is needed; otherwise the text slice replaces what out held.
    if (view.data() != out.data()) {
        out.assign(view);
    }
    return {};
}

ReadResult<std::string_view> JsonCursor::read_string_view(std::string_view expecting) {
    if (peek() != '"') {
        return invalid_type(expecting);
    }
    std::string_view view;
    // The view points into the text or into value_scratch_, which the next escaped string read by
    // read_string_view, skip_value or invalid_type overwrites.
    VANTREL_READ_TRY(scan_string(value_scratch_, view));
    return view;
}

ReadResult<bool> JsonCursor::read_bool(std::string_view expecting) {
    const char ch = peek();
    // Only the first byte chooses the word; "tru" or "fals" then fails inside read_word, not as an
    // invalid type.
    if (ch == 't') {
        VANTREL_READ_TRY(read_word("true"));
        return true;
    }
    if (ch == 'f') {
        VANTREL_READ_TRY(read_word("false"));
        return false;
    }
    return invalid_type(expecting);
}

ReadResult<JsonNumber> JsonCursor::read_number(std::string_view expecting) {
    const char ch = peek();
    if (ch != '-' && !is_digit(ch)) {
        return invalid_type(expecting);
    }
    return scan_number();
}

ReadResult<bool> JsonCursor::read_null_if_present() {
    // Only the first byte decides. An 'n' that does not spell null is a failure, not false.
    if (peek() != 'n') {
        return false;
    }
    VANTREL_READ_TRY(read_word("null"));
    return true;
}

ReadStatus JsonCursor::skip_value() {
    // Small values are cheaper to scan again than to remember.
    constexpr std::size_t kRememberedSize = 256;
    // peek runs first so that the memo key is the value's first byte, not the white space before
    // it.
    peek();
    const std::size_t start = pos_;
    // text_ never changes, so a remembered end stays correct. A completed skip leaves depth_ where
    // it started, which makes jumping straight to the end consistent.
    if (auto known = skipped_ends_.find(start); known != skipped_ends_.end()) {
        pos_ = known->second;
        return {};
    }
    VANTREL_READ_TRY(skip_value_once());
    // Only values of at least 256 bytes are remembered; failed skips never reach this point and
    // are not stored.
    if (pos_ - start >= kRememberedSize) {
        skipped_ends_.emplace(start, pos_);
    }
    return {};
}

ReadStatus JsonCursor::skip_value_once() {
    const char ch = peek();
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a value");
    }
    switch (ch) {
        // Recursion through skip_value is bounded because enter_nested fails past kMaxDepth.
        case '{': {
            VANTREL_READ_TRY(enter_nested());
            for (bool first = true;; first = false) {
                auto more = next_member(first);
                if (!more) {
                    return std::unexpected(std::move(more.error()));
                }
                if (!*more) {
                    return {};
                }
                // member_key still checks that the key is a string followed by a colon, so
                // skipping validates keys as strictly as reading does.
                VANTREL_READ_TRY(member_key());
                VANTREL_READ_TRY(skip_value());
            }
        }
        case '[': {
            VANTREL_READ_TRY(enter_nested());
            for (bool first = true;; first = false) {
                auto more = next_element(first);
                if (!more) {
                    return std::unexpected(std::move(more.error()));
                }
                if (!*more) {
                    return {};
                }
                VANTREL_READ_TRY(skip_value());
            }
        }
        case '"': {
            // Skipped strings are still fully decoded, so their escapes and UTF-8 are checked.
            std::string_view ignored;
            return scan_string(value_scratch_, ignored);
        }
        case 't': return read_word("true");
        case 'f': return read_word("false");
        case 'n': return read_word("null");
        default:
            // Any other first byte cannot start a JSON value.
            if (ch == '-' || is_digit(ch)) {
                VANTREL_READ_TRY(scan_number());
                return {};
            }
            return fail_at(pos_, "expected value");
    }
}

std::unexpected<ReadFailure> JsonCursor::invalid_type(std::string_view expecting) {
    // Consumes scalar values to name them, then reports the failure at their start. Objects and
    // arrays are named map or sequence without being consumed. A syntax error inside the value
    // takes precedence over the type message.
    const char ch = peek();
    const std::size_t start = pos_;
    if (pos_ >= text_.size()) {
        return fail_at(pos_, "EOF while parsing a value");
    }
    std::string actual;
    switch (ch) {
        case '{': actual = "map"; break;
        case '[': actual = "sequence"; break;
        case 'n':
            if (auto status = read_word("null"); !status) {
                return std::unexpected(std::move(status.error()));
            }
            actual = "null";
            break;
        case 't':
        case 'f': {
            const bool value = ch == 't';
            if (auto status = read_word(value ? "true" : "false"); !status) {
                return std::unexpected(std::move(status.error()));
            }
            actual = value ? "boolean `true`" : "boolean `false`";
            break;
        }
        case '"': {
            std::string_view view;
            if (auto status = scan_string(value_scratch_, view); !status) {
                return std::unexpected(std::move(status.error()));
            }
            actual = "string " + common::quoted(view);
            break;
        }
        default: {
            if (ch != '-' && !is_digit(ch)) {
                return fail_at(pos_, "expected value");
            }
            auto number = scan_number();
            if (!number) {
                return std::unexpected(std::move(number.error()));
            }
            actual = number->integral ? "integer `" : "floating point `";
            actual.append(number->text).append("`");
        }
    }
    // Example: expecting "a string" with 42 next gives "invalid type: integer `42`, expected a
    // string".
    std::string message = "invalid type: ";
    message.append(actual).append(", expected ").append(expecting);
    return fail_at(start, std::move(message));
}

ReadStatus JsonCursor::expect_end() {
    // Any byte other than white space after the value is reported at its own offset.
    skip_ws();
    if (pos_ < text_.size()) {
        return fail_at(pos_, "trailing characters");
    }
    return {};
}

}  // namespace vantrel::typed_ast
