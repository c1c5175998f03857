#include "diagnostics_render/canvas.hpp"

#include <array>
#include <string>

namespace vantrel::diagnostics_render {
namespace {

// Indexed by the link bits up (1), down (2), left (4), right (8).
constexpr std::array<char32_t, 16> kLinkGlyphs = {
    U' ',       // none
    U'\u2575',  // up: ╵
    U'\u2577',  // down: ╷
    U'\u2502',  // up down: │
    U'\u2574',  // left: ╴
    U'\u256F',  // up left: ╯
    U'\u256E',  // down left: ╮
    U'\u2524',  // up down left: ┤
    U'\u2576',  // right: ╶
    U'\u2570',  // up right: ╰
    U'\u256D',  // down right: ╭
    U'\u251C',  // up down right: ├
    U'\u2500',  // left right: ─
    U'\u2534',  // up left right: ┴
    U'\u252C',  // down left right: ┬
    U'\u253C',  // all: ┼
};

}  // namespace

ResolvedCell resolve(const Cell& cell) {
    if (cell.glyph != 0) {
        return {cell.glyph, cell.style};
    }
    if (cell.vertical_pass && cell.horizontal_pass && !cell.joint) {
        return {kLinkGlyphs[link::kVertical], cell.vertical_style};
    }
    return {kLinkGlyphs[cell.links & 0x0F], cell.style};
}

Status Canvas::charge(size_t cells) {
    if (cells > budget_ - used_) {
        return fail("report needs more than " + std::to_string(budget_) + " drawing cells");
    }
    used_ += cells;
    return {};
}

Result<size_t> Canvas::add_row(RowKind kind, size_t line, size_t width) {
    if (auto status = charge(width); !status) {
        return std::unexpected(std::move(status.error()));
    }
    Row row;
    row.kind = kind;
    row.line = line;
    row.cells.resize(width);
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
}

Cell& Canvas::at(size_t row, size_t column) {
    // Rows are sized for everything the layout draws on them; a larger column is a layout bug, and
    // growing here keeps it visible in the output instead of corrupting memory.
    std::vector<Cell>& cells = rows_[row].cells;
    if (column >= cells.size()) {
        cells.resize(column + 1);
    }
    return cells[column];
}

void Canvas::put_glyph(size_t row, size_t column, char32_t glyph, StyleId style) {
    Cell& cell = at(row, column);
    cell.glyph = glyph;
    cell.style = style;
}

void Canvas::add_joint(size_t row, size_t column, std::uint8_t links, StyleId style) {
    Cell& cell = at(row, column);
    cell.links |= links;
    cell.joint = true;
    cell.style = style;
}

void Canvas::horizontal_run(size_t row, size_t first, size_t last, StyleId style) {
    for (size_t column = first; column <= last && first <= last; ++column) {
        Cell& cell = at(row, column);
        cell.links |= link::kHorizontal;
        cell.horizontal_pass = true;
        if (!cell.joint && !cell.vertical_pass) {
            cell.style = style;
        }
    }
}

void Canvas::vertical_run(size_t column, size_t top, size_t bottom, StyleId style) {
    for (size_t row = top; row <= bottom && top <= bottom; ++row) {
        Cell& cell = at(row, column);
        cell.links |= link::kVertical;
        cell.vertical_pass = true;
        cell.vertical_style = style;
        if (!cell.joint) {
            cell.style = style;
        }
    }
}

}  // namespace vantrel::diagnostics_render
