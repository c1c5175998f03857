/*
 * Formats one diagnostic as plain text with no source excerpt; render_text falls back to it
 * whenever no annotated report can be drawn.
 */
#include "diagnostics_render/plain_rendering.hpp"

#include "common/unicode.hpp"

namespace vantrel::diagnostics_render {

std::string render_simple_diagnostic(const RenderDiagnostic& diagnostic) {
    // Severity is lower-cased, so "ERROR" and "error" both print as "error[...]", and an empty
    // code still prints its brackets.
    std::string text = common::to_lower(diagnostic.severity);
    text += '[';
    text += diagnostic.code;
    text += ']';
    if (!diagnostic.stage.empty()) {
        text += " [stage: ";
        text += diagnostic.stage;
        text += ']';
    }
    text += ": ";
    text += diagnostic.message;
    if (!diagnostic.location.empty()) {
        text += " (";
        text += diagnostic.location;
        text += ')';
    }
    for (const std::string& note : diagnostic.notes) {
        text += "\nnote: ";
        text += note;
    }
    return text;
}

}  // namespace vantrel::diagnostics_render
