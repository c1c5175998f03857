/*
 * Lays out an annotated report as rows on a canvas. Labels become character positions and line
 * numbers, the lines to draw are chosen, and multi-line labels get gutter slots. Each drawn line
 * then gets its source row followed by arrow-end, arrow-start, underline and message rows. Gutter
 * verticals are drawn after all rows exist, since they need both start and end rows, and the
 * source characters are coloured last. Row additions and explicit cell charges can fail, and the
 * first failure ends the layout with its error.
 */
#include "diagnostics_render/report_layout.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace vantrel::diagnostics_render {
namespace {

constexpr char32_t kUnderline = U'\u2500';  // ─
constexpr char32_t kAttach = U'\u252C';     // ┬
// Blank columns between the farthest mark of a line and the messages attached to its labels.
constexpr size_t kMessageGap = 3;

// A report label resolved against the source: its range as positions and lines, its style, its
// message split into lines, and the slot and rows that later layout steps fill in.
struct PlacedLabel {
    // Index in report.labels; it picks the style and breaks ties between message rows at the same
    // attachment column.
    size_t order = 0;
    StyleId style = style::kPlain;
    // Character positions of the first and the last marked character, clamped to the end of the text.
    size_t first = 0;
    size_t last = 0;
    size_t first_line = 0;
    size_t last_line = 0;
    std::vector<std::string_view> message_lines;  // empty: no message
    size_t slot = 0;                              // multi-line labels: gutter slot
    // Annotation rows of a multi-line label's start and end arrows, set by draw_start and
    // draw_end; lay_out_report joins them with a gutter vertical afterwards.
    size_t start_row = 0;
    size_t end_row = 0;

    // Labels spanning lines are drawn with gutter arrows, the others are underlined within their
    // line.
    bool multi_line() const { return first_line != last_line; }
    bool has_message() const { return !message_lines.empty(); }
};

// Splits on line feeds and drops one trailing carriage return per piece: "a\r\nb\n" gives "a", "b"
// and a final empty line. A present but empty message gives one empty line, so it still counts as
// a message. The views point into the Report's strings, which must outlive the placed labels.
std::vector<std::string_view> split_message(const std::optional<std::string>& message) {
    std::vector<std::string_view> lines;
    if (!message) {
        return lines;
    }
    std::string_view rest = *message;
    while (true) {
        const size_t feed = rest.find('\n');
        std::string_view piece = rest.substr(0, feed);
        if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
        }
        lines.push_back(piece);
        if (feed == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(feed + 1);
    }
    return lines;
}

std::vector<PlacedLabel> place_labels(const Report& report, const SourceIndex& source) {
    const size_t end_of_text = source.char_count();
    std::vector<PlacedLabel> labels;
    labels.reserve(report.labels.size());
    for (size_t order = 0; order < report.labels.size(); ++order) {
        const ReportLabel& label = report.labels[order];
        PlacedLabel placed;
        placed.order = order;
        placed.style = label_style(order);
        // Ranges were clamped against the length in bytes; positions past the last character are
        // drawn at the end of the text.
        placed.first = static_cast<size_t>(std::min<std::uint64_t>(label.range.start, end_of_text));
        // clamp_span keeps end above start, so end - 1 is the last marked position and cannot
        // underflow; a range 3..4 marks only position 3.
        placed.last = static_cast<size_t>(std::min<std::uint64_t>(label.range.end - 1, end_of_text));
        placed.first_line = source.line_of(placed.first);
        placed.last_line = source.line_of(placed.last);
        placed.message_lines = split_message(label.message);
        labels.push_back(std::move(placed));
    }
    return labels;
}

// The lines that labels start or end on; a single line between two drawn lines is drawn too, since
// eliding it would save nothing.
std::vector<size_t> select_lines(const std::vector<PlacedLabel>& labels) {
    std::vector<size_t> touched;
    for (const PlacedLabel& label : labels) {
        touched.push_back(label.first_line);
        touched.push_back(label.last_line);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::vector<size_t> drawn;
    for (size_t line : touched) {
        if (!drawn.empty() && line == drawn.back() + 2) {
            drawn.push_back(line - 1);
        }
        drawn.push_back(line);
    }
    return drawn;
}

// Binary search over the drawn lines, which select_lines returns sorted. Every label's first and
// last line is among them, so lookups made for labels always find their line.
size_t drawn_index(const std::vector<DrawnLine>& lines, size_t line) {
    auto found = std::lower_bound(lines.begin(), lines.end(), line,
                                  [](const DrawnLine& drawn, size_t wanted) { return drawn.line < wanted; });
    return static_cast<size_t>(found - lines.begin());
}

// Outer arrows take the leftmost gutter slots, so that nested multi-line ranges do not cross.
size_t assign_slots(std::vector<PlacedLabel>& labels) {
    std::vector<PlacedLabel*> multi;
    for (PlacedLabel& label : labels) {
        if (label.multi_line()) {
            multi.push_back(&label);
        }
    }
    std::stable_sort(multi.begin(), multi.end(), [](const PlacedLabel* a, const PlacedLabel* b) {
        // Earlier start first, and for equal starts the longer range first, so an enclosing range
        // gets the smaller slot; ranges 0..50 and 10..30 take slots 0 and 1.
        return a->first != b->first ? a->first < b->first : a->last > b->last;
    });
    for (size_t slot = 0; slot < multi.size(); ++slot) {
        multi[slot]->slot = slot;
    }
    // The count sets the gutter width, two columns per slot.
    return multi.size();
}

// Colours the labelled characters of each drawn line; shorter labels are painted last so that a label
// inside another one keeps its own colour.
Status paint_source(std::vector<DrawnLine>& lines, const std::vector<PlacedLabel>& labels,
                    const SourceIndex& source, Canvas& canvas) {
    std::vector<const PlacedLabel*> by_length;
    for (const PlacedLabel& label : labels) {
        by_length.push_back(&label);
    }
    std::stable_sort(by_length.begin(), by_length.end(), [](const PlacedLabel* a, const PlacedLabel* b) {
        // Longest first, so shorter labels overwrite longer ones; lengths are compared in
        // character positions, not display columns.
        return a->last - a->first > b->last - b->first;
    });
    for (const PlacedLabel* label : by_length) {
        for (size_t d = drawn_index(lines, label->first_line); d < lines.size() && lines[d].line <= label->last_line;
             ++d) {
            DrawnLine& drawn = lines[d];
            const SourceLine& line = source.line(drawn.line);
            const size_t from = std::max(label->first, line.char_start) - line.char_start;
            const size_t to = std::min(label->last, line.char_start + line.char_length) - line.char_start;
            // A mark at or past the line's last character leaves nothing to colour on this line.
            if (from >= line.char_length) {
                continue;
            }
            const size_t begin_column = drawn.display.column_of(from);
            // `to` may equal char_length, so the end column is capped at the line's display width.
            const size_t end_column = std::min<size_t>(drawn.display.end_column_of(to), drawn.styles.size());
            // The min keeps the charged count at zero rather than wrapping if begin_column passes
            // end_column; a failed charge ends painting with its error.
            if (auto status = canvas.charge(end_column - std::min(begin_column, end_column)); !status) {
                return status;
            }
            std::fill(drawn.styles.begin() + static_cast<std::ptrdiff_t>(begin_column),
                      drawn.styles.begin() + static_cast<std::ptrdiff_t>(end_column), label->style);
        }
    }
    return {};
}

// Rows and arrows for one drawn line: the source row, the rows where multi-line arrows end and start,
// the underline row of labels within the line and one row per line of their messages.
class LineGroupLayout {
public:
    // The group keeps references into layout.lines[drawn], so layout.lines must not grow while it
    // exists. text_ starts at the gutter width, so source columns are shifted right by it.
    LineGroupLayout(ReportLayout& layout, const SourceIndex& source, size_t drawn)
        : layout_(layout), canvas_(layout.canvas), drawn_(drawn), text_(layout.gutter_width),
          display_(layout.lines[drawn].display), line_(source.line(layout.lines[drawn].line)) {}

    // The message column is fixed before any row is added, so every message of this line starts in
    // one shared column. The source row comes first, then arrow ends, arrow starts and the in-line
    // labels.
    Status lay_out(std::vector<PlacedLabel*> ending, std::vector<PlacedLabel*> starting,
                   std::vector<PlacedLabel*> within) {
        message_column_ = message_column(ending, starting, within);
        auto source_row = canvas_.add_row(RowKind::Source, drawn_, layout_.gutter_width);
        if (!source_row) {
            return std::unexpected(std::move(source_row.error()));
        }
        source_row_ = *source_row;

        // Inner arrows end first so that their horizontal runs do not cut through outer ones.
        std::stable_sort(ending.begin(), ending.end(),
                         [](const PlacedLabel* a, const PlacedLabel* b) { return a->slot > b->slot; });
        for (PlacedLabel* label : ending) {
            if (auto status = draw_end(*label); !status) {
                return status;
            }
        }
        // Leftmost starts first: each start's vertical then stays right of the runs drawn above it.
        std::stable_sort(starting.begin(), starting.end(), [this](const PlacedLabel* a, const PlacedLabel* b) {
            return column(a->first) < column(b->first);
        });
        for (PlacedLabel* label : starting) {
            if (auto status = draw_start(*label); !status) {
                return status;
            }
        }
        if (!within.empty()) {
            return draw_within(std::move(within));
        }
        return {};
    }

private:
    // `position` must be at or after the line's first character; the result is a display column
    // within this line.
    size_t column(size_t position) const { return display_.column_of(position - line_.char_start); }
    size_t end_column(size_t position) const { return display_.end_column_of(position - line_.char_start); }

    size_t message_column(const std::vector<PlacedLabel*>& ending, const std::vector<PlacedLabel*>& starting,
                          const std::vector<PlacedLabel*>& within) const {
        size_t farthest = 0;
        for (const PlacedLabel* label : ending) {
            farthest = std::max(farthest, end_column(label->last));
        }
        for (const PlacedLabel* label : starting) {
            farthest = std::max(farthest, end_column(label->first));
        }
        for (const PlacedLabel* label : within) {
            farthest = std::max(farthest, end_column(label->last));
        }
        // Example: a farthest mark ending at column 7 puts messages at column 10, leaving
        // kMessageGap blank columns between.
        return farthest + kMessageGap;
    }

    Result<size_t> annotation_row() {
        return canvas_.add_row(RowKind::Annotation, 0, text_ + message_column_);
    }

    // Rows for a label's message: the first on `row`, further lines each on a row of their own.
    Status place_message(const PlacedLabel& label, size_t row) {
        for (size_t index = 0; index < label.message_lines.size(); ++index) {
            if (index > 0) {
                auto extra = annotation_row();
                if (!extra) {
                    return std::unexpected(std::move(extra.error()));
                }
                row = *extra;
            }
            // Every line of a message starts in the same column, gutter plus message column, in
            // the label's style.
            canvas_.row(row).message = RowMessage{static_cast<std::uint32_t>(text_ + message_column_),
                                                  label.message_lines[index], label.style};
        }
        return {};
    }

    Status draw_end(PlacedLabel& label) {
        auto row = annotation_row();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        label.end_row = *row;
        // Slot n sits in gutter column 2n. The arrow runs right along this row to the label's last
        // character, and from there a vertical climbs to just below the source row.
        const size_t slot_column = 2 * label.slot;
        const size_t mark = text_ + column(label.last);
        canvas_.add_joint(*row, slot_column, link::kUp | link::kRight, label.style);
        canvas_.horizontal_run(*row, slot_column + 1, mark - 1, label.style);
        canvas_.vertical_run(mark, source_row_ + 1, *row - 1, label.style);
        // Without a message the arrow turns up at the mark; with one it also runs right to two
        // columns before the message text.
        if (!label.has_message()) {
            canvas_.add_joint(*row, mark, link::kUp | link::kLeft, label.style);
            return {};
        }
        canvas_.add_joint(*row, mark, link::kUp | link::kLeft | link::kRight, label.style);
        canvas_.horizontal_run(*row, mark + 1, text_ + message_column_ - 2, label.style);
        return place_message(label, *row);
    }

    Status draw_start(PlacedLabel& label) {
        auto row = annotation_row();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        label.start_row = *row;
        const size_t slot_column = 2 * label.slot;
        const size_t mark = text_ + column(label.first);
        // The slot joint points down because the gutter vertical, drawn later by lay_out_report,
        // continues from this row to the end row.
        canvas_.add_joint(*row, slot_column, link::kDown | link::kRight, label.style);
        canvas_.horizontal_run(*row, slot_column + 1, mark - 1, label.style);
        canvas_.vertical_run(mark, source_row_ + 1, *row - 1, label.style);
        canvas_.add_joint(*row, mark, link::kUp | link::kLeft, label.style);
        return {};
    }

    // Labels inside the line: underlines (the shorter label on top where they overlap), then message
    // rows from the rightmost attachment point leftwards, so that no message arrow crosses another.
    Status draw_within(std::vector<PlacedLabel*> within) {
        auto underline = annotation_row();
        if (!underline) {
            return std::unexpected(std::move(underline.error()));
        }
        std::stable_sort(within.begin(), within.end(), [](const PlacedLabel* a, const PlacedLabel* b) {
            return a->last - a->first > b->last - b->first;
        });
        for (const PlacedLabel* label : within) {
            // The underline is charged by its display columns before its glyphs are put.
            if (auto status = canvas_.charge(end_column(label->last) - column(label->first)); !status) {
                return status;
            }
            for (size_t c = column(label->first); c < end_column(label->last); ++c) {
                canvas_.put_glyph(*underline, text_ + c, kUnderline, label->style);
            }
        }
        std::vector<std::pair<PlacedLabel*, size_t>> attached;
        for (PlacedLabel* label : within) {
            if (!label->has_message()) {
                continue;
            }
            const size_t from = column(label->first);
            // The attachment is the underline's middle column, rounded down: columns 4 to 8 (end
            // column 9) attach at 4 + (9 - 4 - 1) / 2 = 6.
            const size_t attach = from + (end_column(label->last) - from - 1) / 2;
            canvas_.put_glyph(*underline, text_ + attach, kAttach, label->style);
            attached.emplace_back(label, attach);
        }
        std::stable_sort(attached.begin(), attached.end(), [](const auto& a, const auto& b) {
            // Ties keep report order, so labels attached in one column share its vertical in that
            // order.
            return a.second != b.second ? a.second > b.second : a.first->order < b.first->order;
        });
        for (const auto& [label, attach] : attached) {
            auto row = annotation_row();
            if (!row) {
                return std::unexpected(std::move(row.error()));
            }
            const size_t mark = text_ + attach;
            // The vertical runs from just below the underline to this row, past the message rows
            // of labels attached further right.
            canvas_.vertical_run(mark, *underline + 1, *row - 1, label->style);
            canvas_.add_joint(*row, mark, link::kUp | link::kRight, label->style);
            canvas_.horizontal_run(*row, mark + 1, text_ + message_column_ - 2, label->style);
            if (auto status = place_message(*label, *row); !status) {
                return status;
            }
        }
        return {};
    }

    ReportLayout& layout_;
    Canvas& canvas_;
    size_t drawn_;
    size_t text_;  // first column of the source text area
    const LineDisplay& display_;
    const SourceLine& line_;
    // Canvas row of this line's source text; arrows start on the row after it.
    size_t source_row_ = 0;
    size_t message_column_ = 0;
};

}  // namespace

// Fails when the multi-line labels need more gutter than the budget allows, when a drawn line is
// too long, or when the canvas refuses a row or a charge.
Result<ReportLayout> lay_out_report(const Report& report, const SourceIndex& source, size_t cell_budget) {
    std::vector<PlacedLabel> labels = place_labels(report, source);
    ReportLayout layout(cell_budget);
    const size_t slots = assign_slots(labels);
    // Each slot takes two gutter columns, so gutters wider than the whole budget are rejected
    // before any row is built; a budget of 9 allows at most 4 slots.
    if (slots > cell_budget / 2) {
        return fail("report has too many multi-line labels to draw");
    }
    layout.gutter_width = 2 * slots;

    for (size_t line : select_lines(labels)) {
        if (source.line(line).char_length > kMaxDrawnLineChars) {
            // Line indexes start at 0, but messages number lines from 1.
            return fail("source line " + std::to_string(line + 1) + " is too long to draw");
        }
        auto display = display_line(source.line_text(line));
        if (!display) {
            return std::unexpected(std::move(display.error()));
        }
        DrawnLine drawn;
        drawn.line = line;
        // One style cell per display column, plain until paint_source colours them.
        drawn.styles.assign(display->width(), style::kPlain);
        drawn.display = std::move(*display);
        layout.lines.push_back(std::move(drawn));
    }

    // A multi-line label goes to the groups of both its first and last line, which are always
    // drawn.
    std::vector<std::vector<PlacedLabel*>> ending(layout.lines.size());
    std::vector<std::vector<PlacedLabel*>> starting(layout.lines.size());
    std::vector<std::vector<PlacedLabel*>> within(layout.lines.size());
    for (PlacedLabel& label : labels) {
        if (label.multi_line()) {
            starting[drawn_index(layout.lines, label.first_line)].push_back(&label);
            ending[drawn_index(layout.lines, label.last_line)].push_back(&label);
        } else {
            within[drawn_index(layout.lines, label.first_line)].push_back(&label);
        }
    }

    for (size_t d = 0; d < layout.lines.size(); ++d) {
        // Drawn lines that are not consecutive, such as 4 and 9, are separated by an elision row.
        if (d > 0 && layout.lines[d].line != layout.lines[d - 1].line + 1) {
            if (auto row = layout.canvas.add_row(RowKind::Elision, 0, layout.gutter_width); !row) {
                return std::unexpected(std::move(row.error()));
            }
        }
        // Groups run in drawn order, each appending its rows after the previous group's, so a
        // label's start_row comes before its end_row.
        LineGroupLayout group(layout, source, d);
        if (auto status = group.lay_out(std::move(ending[d]), std::move(starting[d]), std::move(within[d]));
            !status) {
            return std::unexpected(std::move(status.error()));
        }
    }

    // This runs after every group because start_row and end_row are known only once both lines are
    // laid out; the vertical fills the gutter rows strictly between them.
    for (const PlacedLabel& label : labels) {
        if (label.multi_line()) {
            layout.canvas.vertical_run(2 * label.slot, label.start_row + 1, label.end_row - 1, label.style);
        }
    }
    // Colours go into layout.lines rather than canvas rows; a failed charge here still discards
    // the whole layout.
    if (auto status = paint_source(layout.lines, labels, source, layout.canvas); !status) {
        return std::unexpected(std::move(status.error()));
    }
    return layout;
}

}  // namespace vantrel::diagnostics_render
