#pragma once
// The grid that a report's arrows are drawn on. Each row stands for one output line below the report's
// location line; its cells cover the arrow gutter and, for annotation rows, the area under the source
// text. Arrows are drawn as connections (up, down, left, right) and each cell's box-drawing glyph is
// derived from the union of its connections, so corners and joints come out right whatever order the
// pieces are drawn in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "diagnostics_render/ansi_style.hpp"

namespace vantrel::diagnostics_render {

namespace link {
inline constexpr std::uint8_t kUp = 1;
inline constexpr std::uint8_t kDown = 2;
inline constexpr std::uint8_t kLeft = 4;
inline constexpr std::uint8_t kRight = 8;
inline constexpr std::uint8_t kVertical = kUp | kDown;
inline constexpr std::uint8_t kHorizontal = kLeft | kRight;
}  // namespace link

struct Cell {
    char32_t glyph = 0;  // an explicit glyph (underline marks) overrides the connections
    std::uint8_t links = 0;
    // Set for straight runs that only pass through the cell; a joint (corner, tee) clears neither.
    bool vertical_pass = false;
    bool horizontal_pass = false;
    bool joint = false;
    StyleId style = style::kPlain;
    StyleId vertical_style = style::kPlain;
};

// The glyph and colour a cell is drawn with. Where one arrow's horizontal run crosses another's
// vertical run, the vertical is drawn whole and the horizontal is left with a gap.
struct ResolvedCell {
    char32_t glyph;
    StyleId style;
};
ResolvedCell resolve(const Cell& cell);

enum class RowKind { Source, Annotation, Elision };

struct RowMessage {
    std::uint32_t column = 0;
    std::string_view text;
    StyleId style = style::kPlain;
};

struct Row {
    RowKind kind = RowKind::Annotation;
    size_t line = 0;  // source rows: index into the layout's drawn lines
    std::vector<Cell> cells;
    std::optional<RowMessage> message;
};

class Canvas {
public:
    explicit Canvas(size_t cell_budget) : budget_(cell_budget) {}

    // Adds a row with `width` cells; fails when the report would need more cells than the budget.
    Result<size_t> add_row(RowKind kind, size_t line, size_t width);
    // Counts drawing work that overwrites cells (overlapping underlines, colouring of source text)
    // against the same budget, so that many long overlapping labels cannot make a report slow.
    Status charge(size_t cells);
    size_t row_count() const { return rows_.size(); }
    Row& row(size_t index) { return rows_[index]; }
    const std::vector<Row>& rows() const { return rows_; }

    void put_glyph(size_t row, size_t column, char32_t glyph, StyleId style);
    void add_joint(size_t row, size_t column, std::uint8_t links, StyleId style);
    // Straight runs; the horizontal covers [first, last] inclusive, the vertical rows [top, bottom].
    void horizontal_run(size_t row, size_t first, size_t last, StyleId style);
    void vertical_run(size_t column, size_t top, size_t bottom, StyleId style);

private:
    Cell& at(size_t row, size_t column);
    std::vector<Row> rows_;
    size_t budget_;
    size_t used_ = 0;
};

}  // namespace vantrel::diagnostics_render
