/*
 * Converts a render record that has a span into the report model. Severity picks the kind, a
 * non-empty stage is folded into the message, and the main span and each label span are clamped to
 * the source text. Labels without spans are dropped, and a report left with no label gets one
 * unlabelled label on its main location, so there is always something to draw.
 */
#include "diagnostics_render/report_builder.hpp"

#include <algorithm>

#include "common/unicode.hpp"

namespace vantrel::diagnostics_render {

CharRange clamp_span(const RenderSpan& span, std::uint64_t text_bytes) {
    const std::uint64_t start = std::min(span.start, text_bytes);
    // start <= text_bytes, so start + 1 cannot overflow for any text that exists in memory.
    const std::uint64_t least_end = start + 1;
    // Example with text_bytes 10: span 4..2 gives start 4 and end min(10, 5) = 5; span 12..20
    // gives start 10 and end min(11, 20) = 11, one position past the text.
    const std::uint64_t end = std::min(std::max(text_bytes, least_end), std::max(span.end, least_end));
    return CharRange{start, end};
}

ReportKind report_kind(std::string_view severity) {
    const std::string lowered = common::to_lower(severity);
    if (lowered == "warning") {
        return ReportKind::Warning;
    }
    if (lowered == "info" || lowered == "note") {
        return ReportKind::Advice;
    }
    // Any other severity, including unknown or empty strings, is drawn as an error.
    return ReportKind::Error;
}

Report build_report(const RenderDiagnostic& diagnostic, std::string_view payload_source_id,
                    std::string_view source_text) {
    const RenderSpan& span = *diagnostic.span;
    const std::uint64_t text_bytes = source_text.size();
    Report report;
    report.kind = report_kind(diagnostic.severity);
    report.code = diagnostic.code;
    report.message = diagnostic.stage.empty() ? diagnostic.message
                                              : "[stage: " + diagnostic.stage + "] " + diagnostic.message;
    // Every label is drawn against the diagnostic's one source text, whatever id its own span names.
    report.source_id = span.source_id.empty() ? std::string(payload_source_id) : span.source_id;
    report.location = clamp_span(span, text_bytes);
    for (const RenderLabel& label : diagnostic.labels) {
        if (!label.span) {
            continue;
        }
        ReportLabel drawn{clamp_span(*label.span, text_bytes), std::nullopt};
        if (!label.message.empty()) {
            drawn.message = label.message;
        }
        report.labels.push_back(std::move(drawn));
    }
    if (report.labels.empty()) {
        report.labels.push_back(ReportLabel{report.location, std::nullopt});
    }
    report.notes = diagnostic.notes;
    return report;
}

}  // namespace vantrel::diagnostics_render
