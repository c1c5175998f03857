#pragma once
// Renders a whole request: each diagnostic as an annotated report when it has a span and a source text,
// else as its plain line, joined by line feeds.

#include <string>

#include "diagnostics_render/render_records.hpp"

namespace vantrel::diagnostics_render {

std::string render_diagnostics_text(const RenderRequest& request);

}  // namespace vantrel::diagnostics_render
