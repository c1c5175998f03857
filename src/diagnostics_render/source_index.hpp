#pragma once
// Line structure of a source text addressed by character offsets (Unicode scalar values), and the
// display form of single lines for drawing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vantrel::diagnostics_render {

inline constexpr std::uint32_t kTabWidth = 4;

struct SourceLine {
    size_t char_start = 0;
    size_t byte_start = 0;
    size_t char_length = 0;  // without the line terminator
    size_t byte_length = 0;
};

// Lines end at the Unicode mandatory breaks: LF, VT, FF, CR, CR LF, NEL, LS and PS. A text ending with
// a break has a final empty line; the empty text has one empty line.
class SourceIndex {
public:
    // Fails when the text is not valid UTF-8.
    static Result<SourceIndex> build(std::string_view text);

    std::string_view text() const { return text_; }
    size_t char_count() const { return char_count_; }
    size_t line_count() const { return lines_.size(); }
    const SourceLine& line(size_t index) const { return lines_[index]; }
    std::string_view line_text(size_t index) const {
        return text_.substr(lines_[index].byte_start, lines_[index].byte_length);
    }
    // The 0-based line holding a character position; positions past the end belong to the last line.
    // A position on a line terminator belongs to the line that it ends.
    size_t line_of(size_t position) const;

private:
    std::string_view text_;
    size_t char_count_ = 0;
    std::vector<SourceLine> lines_;
};

// One source line as drawn: tabs expanded to the next multiple of the tab width, control characters
// shown as visible symbols so that they cannot move the terminal cursor, every other code point one
// column wide.
struct LineDisplay {
    std::string text;
    // Display column of each character of the line, plus one entry for the position just past it (the
    // terminator or the end of the text).
    std::vector<std::uint32_t> columns;
    // Display width of each character (the entry past the end is 1).
    std::vector<std::uint32_t> widths;

    std::uint32_t column_of(size_t char_in_line) const;
    // The column just after the character (exclusive end of its cells).
    std::uint32_t end_column_of(size_t char_in_line) const;
    std::uint32_t width() const { return columns.back(); }
};

// Fails when a column would not fit 32 bits.
Result<LineDisplay> display_line(std::string_view line_text);

}  // namespace vantrel::diagnostics_render
