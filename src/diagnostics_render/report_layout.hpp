#pragma once
// Lays out a report's labels over the source lines they touch: which lines are drawn, the gutter of
// multi-line arrows, underline and message rows, and the colours of labelled source text.

#include <cstddef>
#include <vector>

#include "common/result.hpp"
#include "diagnostics_render/ansi_style.hpp"
#include "diagnostics_render/canvas.hpp"
#include "diagnostics_render/report_model.hpp"
#include "diagnostics_render/source_index.hpp"

namespace vantrel::diagnostics_render {

// Reports that would need more drawing cells than this are not drawn (the caller falls back to the
// plain rendering): the layout grows with labels times columns, which hostile input could make huge.
inline constexpr size_t kReportCellBudget = size_t{1} << 21;
// Longer source lines are not drawn either: a report would repeat the whole line and arrows as wide.
inline constexpr size_t kMaxDrawnLineChars = 16384;

struct DrawnLine {
    size_t line = 0;  // 0-based line of the source
    LineDisplay display;
    std::vector<StyleId> styles;  // colour of each display column of the source text
};

struct ReportLayout {
    explicit ReportLayout(size_t cell_budget) : canvas(cell_budget) {}

    std::vector<DrawnLine> lines;
    Canvas canvas;
    size_t gutter_width = 0;
};

Result<ReportLayout> lay_out_report(const Report& report, const SourceIndex& source,
                                    size_t cell_budget = kReportCellBudget);

}  // namespace vantrel::diagnostics_render
