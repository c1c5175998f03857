#pragma once

#include <string>

#include "diagnostics_render/render_records.hpp"

namespace vantrel::diagnostics_render {

// One line "{severity}[{code}] [stage: {stage}]: {message} ({location})" (stage and location only when
// not empty) and a "note: {}" line per note, joined by line feeds without a final one.
std::string render_simple_diagnostic(const RenderDiagnostic& diagnostic);

}  // namespace vantrel::diagnostics_render
