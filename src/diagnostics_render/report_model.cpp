/*
 * Maps a report kind to the word shown in its header; Error, and any value outside the
 * enumerators, falls through to "Error".
 */
#include "diagnostics_render/report_model.hpp"

namespace vantrel::diagnostics_render {

std::string_view kind_word(ReportKind kind) {
    switch (kind) {
        case ReportKind::Warning:
            return "Warning";
        case ReportKind::Advice:
            return "Advice";
        case ReportKind::Error:
            break;
    }
    return "Error";
}

}  // namespace vantrel::diagnostics_render
