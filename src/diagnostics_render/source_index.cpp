/*
 * Builds the line table of a source text and the display form of a single line, decoding UTF-8
 * with ICU's U8_NEXT in both cases. build walks the whole text once, counting code points and
 * closing a line at each mandatory break. The last line is pushed after the loop, so there is
 * always at least one line. display_line decodes one line again, expanding tabs and replacing
 * control characters. It records each character's column and width plus a sentinel entry past the
 * end, which the column lookups clamp to. line_of binary-searches the line start offsets.
 */
#include "diagnostics_render/source_index.hpp"

#include <algorithm>
#include <limits>

#include <unicode/utf8.h>

#include "diagnostics_render/utf8_text.hpp"

namespace vantrel::diagnostics_render {
namespace {

// Decodes the code point at `byte` and advances it; negative for an ill-formed sequence.
UChar32 next_code_point(std::string_view text, std::int64_t& byte) {
    UChar32 code_point = 0;
    const auto length = static_cast<std::int64_t>(text.size());
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), byte, length, code_point);
    return code_point;
}

bool is_line_break(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// C0 controls get their Control Pictures symbol, DEL its own, C1 controls the replacement character.
UChar32 visible_form(UChar32 c) {
    if (c < 0x20) {
        return 0x2400 + c;
    }
    if (c == 0x7F) {
        return 0x2421;
    }
    if (c >= 0x80 && c < 0xA0) {
        return 0xFFFD;
    }
    return c;
}

}  // namespace

Result<SourceIndex> SourceIndex::build(std::string_view text) {
    SourceIndex index;
    index.text_ = text;
    SourceLine current;
    size_t chars = 0;
    std::int64_t byte = 0;
    const auto length = static_cast<std::int64_t>(text.size());
    while (byte < length) {
        const std::int64_t char_byte = byte;
        UChar32 c = next_code_point(text, byte);
        if (c < 0) {
            return fail("source text is not valid UTF-8 at byte " + std::to_string(char_byte));
        }
        ++chars;
        if (!is_line_break(c)) {
            continue;
        }
        // chars already counts the break, hence the minus one. In "ab\ncd", the break leaves chars
        // at 3, so the first line's char and byte lengths are both 2.
        current.char_length = chars - 1 - current.char_start;
        current.byte_length = static_cast<size_t>(char_byte) - current.byte_start;
        // The LF of a CR LF pair is consumed here as one byte and one character, so character
        // offsets still count both. The next line then starts after the LF instead of becoming an
        // empty line of its own.
        if (c == '\r' && byte < length && text[static_cast<size_t>(byte)] == '\n') {
            ++byte;
            ++chars;
        }
        index.lines_.push_back(current);
        current = SourceLine{chars, static_cast<size_t>(byte), 0, 0};
    }
    current.char_length = chars - current.char_start;
    current.byte_length = text.size() - current.byte_start;
    index.lines_.push_back(current);
    index.char_count_ = chars;
    return index;
}

size_t SourceIndex::line_of(size_t position) const {
    auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                  [](size_t p, const SourceLine& line) { return p < line.char_start; });
    return static_cast<size_t>(after - lines_.begin()) - 1;
}

std::uint32_t LineDisplay::column_of(size_t char_in_line) const {
    // Positions past the line clamp to the sentinel entry, which display_line always adds, so
    // columns is never empty.
    return columns[std::min(char_in_line, columns.size() - 1)];
}

std::uint32_t LineDisplay::end_column_of(size_t char_in_line) const {
    const size_t index = std::min(char_in_line, columns.size() - 1);
    // The sentinel's width of 1 gives a label at the end of a line one cell to mark.
    return columns[index] + widths[index];
}

Result<LineDisplay> display_line(std::string_view line_text) {
    LineDisplay display;
    display.text.reserve(line_text.size());
    std::uint64_t column = 0;
    std::int64_t byte = 0;
    const auto length = static_cast<std::int64_t>(line_text.size());
    while (byte < length) {
        UChar32 c = next_code_point(line_text, byte);
        if (c < 0) {
            return fail("source line is not valid UTF-8");
        }
        std::uint32_t width = 1;
        if (c == '\t') {
            // Advances to the next multiple of kTabWidth: at column 5, the width is 4 - 1 = 3, and
            // the next column is 8.
            width = kTabWidth - static_cast<std::uint32_t>(column % kTabWidth);
            display.text.append(width, ' ');
        } else {
            append_utf8(display.text, static_cast<char32_t>(visible_form(c)));
        }
        display.columns.push_back(static_cast<std::uint32_t>(column));
        display.widths.push_back(width);
        column += width;
        // Columns are stored as 32-bit values, and the check stops at half that range.
        if (column >= std::numeric_limits<std::uint32_t>::max() / 2) {
            return fail("source line is too wide to draw");
        }
    }
    // The sentinel sits at the line's full width with width 1, and it becomes the value of
    // width().
    display.columns.push_back(static_cast<std::uint32_t>(column));
    display.widths.push_back(1);
    return display;
}

}  // namespace vantrel::diagnostics_render
