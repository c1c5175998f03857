#pragma once
// Writes an annotated report as coloured text: header, location, drawn source lines with their arrows,
// notes and the closing margin line.

#include <string>

#include "common/result.hpp"
#include "diagnostics_render/report_model.hpp"
#include "diagnostics_render/source_index.hpp"

namespace vantrel::diagnostics_render {

// Every line of the result ends with a line feed. Fails when the report cannot be drawn (it would be
// too large); the caller then writes the plain rendering instead.
Result<std::string> write_report(const Report& report, const SourceIndex& source);

}  // namespace vantrel::diagnostics_render
