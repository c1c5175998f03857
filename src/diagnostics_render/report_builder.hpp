#pragma once
// Turns a render record into the report drawn for it: source id, clamped ranges, kind, message, labels.

#include <cstdint>
#include <string_view>

#include "diagnostics_render/render_records.hpp"
#include "diagnostics_render/report_model.hpp"

namespace vantrel::diagnostics_render {

// Clamps a span against the source text's length in bytes: at least one position, an empty or backward
// range becomes the one position at its start, and the range stops at the end of the text (or one
// position past it when it starts there).
CharRange clamp_span(const RenderSpan& span, std::uint64_t text_bytes);

ReportKind report_kind(std::string_view severity);

// `diagnostic.span` must be present; `source_text` is the text the report is drawn against.
Report build_report(const RenderDiagnostic& diagnostic, std::string_view payload_source_id,
                    std::string_view source_text);

}  // namespace vantrel::diagnostics_render
