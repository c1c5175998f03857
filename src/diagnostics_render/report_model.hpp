#pragma once
// An annotated report: what gets drawn for one diagnostic that has a span and a source text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::diagnostics_render {

enum class ReportKind { Error, Warning, Advice };

// Character offsets into the report's source text, `end` exclusive and always greater than `start`.
struct CharRange {
    std::uint64_t start = 0;
    std::uint64_t end = 1;
};

struct ReportLabel {
    CharRange range;
    std::optional<std::string> message;
};

struct Report {
    ReportKind kind = ReportKind::Error;
    std::string code;
    std::string message;
    std::string source_id;
    CharRange location;
    std::vector<ReportLabel> labels;
    std::vector<std::string> notes;
};

std::string_view kind_word(ReportKind kind);

}  // namespace vantrel::diagnostics_render
