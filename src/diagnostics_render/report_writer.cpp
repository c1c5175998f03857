/*
 * Turns a report into coloured text by first asking lay_out_report for its drawn lines and canvas
 * rows, then running a single-use ReportWriter over them. The writer emits, in order, the header,
 * the location line, a bar line, one output line per canvas row, the notes and the closing line,
 * all into one StyledText that it hands back. Every margin is sized from the number of the last
 * drawn line, so the vertical bar, the top corner and the bottom corner share one column. Source
 * rows put their gutter cells before the line's display text, while other rows hold underline and
 * arrow cells and an optional message.
 */
#include "diagnostics_render/report_writer.hpp"

#include <algorithm>
#include <string_view>

#include "diagnostics_render/ansi_style.hpp"
#include "diagnostics_render/report_layout.hpp"

namespace vantrel::diagnostics_render {
namespace {

constexpr std::string_view kVerticalBar = "\u2502";    // │
constexpr std::string_view kElisionBar = "\u2506";     // ┆
constexpr std::string_view kHorizontalBar = "\u2500";  // ─
constexpr std::string_view kTopCorner = "\u256D";      // ╭
constexpr std::string_view kBottomCorner = "\u256F";   // ╯

// Counts decimal digits, with zero counting as one digit: 0 and 9 give 1, 10 gives 2, 120 gives 3.
size_t digit_count(size_t number) {
    size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

class ReportWriter {
public:
    ReportWriter(const Report& report, const SourceIndex& source, const ReportLayout& layout)
        : report_(report), source_(source), layout_(layout),
          number_width_(digit_count(layout.lines.empty() ? 1 : layout.lines.back().line + 1)) {}

    // Callable only on an rvalue because it moves its output buffer out at the end, so each writer
    // produces one report.
    std::string write() && {
        write_header();
        write_location();
        write_bar_line();
        for (const Row& row : layout_.canvas.rows()) {
            write_row(row);
        }
        write_notes();
        std::string closing;
        // Draws number_width_ + 2 horizontal bars so that the corner lands in the same column as
        // the bar that blank_margin and write_margin put after their number_width_ + 2 leading
        // characters.
        for (size_t i = 0; i < number_width_ + 2; ++i) {
            closing += kHorizontalBar;
        }
        closing += kBottomCorner;
        out_.append(closing, style::kMargin);
        out_.end_line();
        return std::move(out_).take();
    }

private:
    void blank_margin() { out_.append(std::string(number_width_ + 2, ' '), style::kPlain); }

    void write_header() {
        const StyleId kind = kind_style(report_.kind);
        out_.append("[", kind);
        out_.append(report_.code, kind);
        out_.append("] ", kind);
        out_.append(kind_word(report_.kind), kind);
        out_.append(":", kind);
        out_.append(" ", style::kPlain);
        out_.append(report_.message, style::kPlain);
        out_.end_line();
    }

    void write_location() {
        // A start past the end of the text is clamped to char_count, so line_of places it on the
        // last line. The column is 1-based within its line: a line starting at character 10 and a
        // start of 13 give column 4.
        const size_t start = static_cast<size_t>(std::min<std::uint64_t>(report_.location.start, source_.char_count()));
        const size_t line = source_.line_of(start);
        const size_t column = start - source_.line(line).char_start + 1;
        blank_margin();
        out_.append(std::string(kTopCorner) + std::string(kHorizontalBar) + "[ ", style::kMargin);
        out_.append(report_.source_id, style::kPlain);
        out_.append(":" + std::to_string(line + 1) + ":" + std::to_string(column), style::kPlain);
        out_.append(" ]", style::kMargin);
        out_.end_line();
    }

    void write_bar_line() {
        blank_margin();
        out_.append(kVerticalBar, style::kMargin);
        out_.end_line();
    }

    void write_margin(const Row& row) {
        std::string number;
        if (row.kind == RowKind::Source) {
            number = std::to_string(layout_.lines[row.line].line + 1);
        }
        std::string margin(" ");
        margin.append(number_width_ - number.size(), ' ');
        margin += number;
        margin += ' ';
        margin += row.kind == RowKind::Elision ? kElisionBar : kVerticalBar;
        out_.append(margin, style::kMargin);
    }

    // Cells up to the last visible one; blank cells are written uncoloured.
    size_t write_cells(const std::vector<Cell>& cells, size_t count) {
        size_t written = 0;
        for (size_t i = 0; i < count; ++i) {
            const ResolvedCell resolved = resolve(cells[i]);
            out_.append(resolved.glyph, resolved.glyph == U' ' ? style::kPlain : resolved.style);
            ++written;
        }
        return written;
    }

    // Drops trailing blank cells and returns 0 for a row that is entirely blank. Cells "│", " ",
    // "─", " ", " " give 3.
    static size_t visible_cells(const std::vector<Cell>& cells) {
        size_t count = cells.size();
        while (count > 0 && resolve(cells[count - 1]).glyph == U' ') {
            --count;
        }
        return count;
    }

    // Groups consecutive code points of equal style into one append, so styles change only at run
    // boundaries. Columns beyond the styles vector are plain. Text "a→b" with styles A, B, B is
    // written as "a" in A, then "→b" in B.
    void write_source_text(const DrawnLine& drawn) {
        // Tabs are already expanded and every code point takes one column, so columns index code points.
        std::string_view text = drawn.display.text;
        size_t column = 0;
        size_t run_start = 0;
        size_t byte = 0;
        // Starting with the first column's style means the first iteration never flushes an empty
        // run.
        StyleId run_style = drawn.styles.empty() ? style::kPlain : drawn.styles[0];
        while (byte < text.size()) {
            const StyleId current = column < drawn.styles.size() ? drawn.styles[column] : style::kPlain;
            if (current != run_style) {
                out_.append(text.substr(run_start, byte - run_start), run_style);
                run_start = byte;
                run_style = current;
            }
            ++byte;
            // Skips UTF-8 continuation bytes (10xxxxxx), so each pass advances the byte offset by
            // one whole code point and the column by one.
            while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80) {
                ++byte;
            }
            ++column;
        }
        // Flushes the last run; for empty text this appends an empty piece.
        out_.append(text.substr(run_start), run_style);
    }

    void write_row(const Row& row) {
        write_margin(row);
        if (row.kind == RowKind::Source) {
            const DrawnLine& drawn = layout_.lines[row.line];
            // A source line with no text trims its trailing blank gutter cells. A line with text
            // keeps the full gutter, so its text starts in the same column on every source row.
            const size_t gutter = drawn.display.text.empty() ? visible_cells(row.cells) : row.cells.size();
            // A row with neither gutter marks nor text gets only its margin, with no trailing
            // space.
            if (gutter > 0 || !drawn.display.text.empty()) {
                out_.append(" ", style::kPlain);
                write_cells(row.cells, gutter);
                write_source_text(drawn);
            }
            out_.end_line();
            return;
        }
        const size_t visible = visible_cells(row.cells);
        if (visible > 0 || row.message) {
            out_.append(" ", style::kPlain);
            write_cells(row.cells, visible);
            if (row.message) {
                // Pads from the last visible cell up to the message column, and the min keeps the
                // subtraction from wrapping when the cells already reach past it. With 3 visible
                // cells and column 7, the padding is 4 spaces.
                out_.append(std::string(row.message->column - std::min<size_t>(visible, row.message->column), ' '),
                            style::kPlain);
                out_.append(row.message->text, row.message->style);
            }
        }
        out_.end_line();
    }

    void write_notes() {
        if (report_.notes.empty()) {
            return;
        }
        write_bar_line();
        // A single note is labelled "Note", while two or more are labelled "Note 1", "Note 2" and
        // so on.
        const bool numbered = report_.notes.size() > 1;
        for (size_t i = 0; i < report_.notes.size(); ++i) {
            const std::string word = numbered ? "Note " + std::to_string(i + 1) : std::string("Note");
            blank_margin();
            out_.append(kVerticalBar, style::kMargin);
            out_.append(" ", style::kPlain);
            out_.append(word + ":", style::kNote);
            out_.append(" ", style::kPlain);
            // Further lines of a note stay indented under its first line.
            std::string_view rest = report_.notes[i];
            // The first line's text starts after a space, the word, a colon and a space (word
            // length plus 3 after the bar). Continuation lines get a space plus this indent, which
            // is the same width. For "Note 2" that puts the text 9 columns after the bar on every
            // line.
            const std::string indent(word.size() + 2, ' ');
            size_t feed = rest.find('\n');
            out_.append(rest.substr(0, feed), style::kPlain);
            // Each line feed ends the current output line and starts a new margined, indented one,
            // so a note ending in a line feed gets a final indented line with no text.
            while (feed != std::string_view::npos) {
                rest.remove_prefix(feed + 1);
                feed = rest.find('\n');
                out_.end_line();
                blank_margin();
                out_.append(kVerticalBar, style::kMargin);
                out_.append(" " + indent, style::kPlain);
                out_.append(rest.substr(0, feed), style::kPlain);
            }
            out_.end_line();
        }
    }

    const Report& report_;
    const SourceIndex& source_;
    const ReportLayout& layout_;
    size_t number_width_;
    StyledText out_;
};

}  // namespace

// A layout failure is passed on unchanged. Otherwise a temporary writer is built on the layout,
// which is what lets the rvalue-only write() be called.
Result<std::string> write_report(const Report& report, const SourceIndex& source) {
    auto layout = lay_out_report(report, source);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    return ReportWriter(report, source, *layout).write();
}

}  // namespace vantrel::diagnostics_render
