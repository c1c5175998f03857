#pragma once
// The renderer's input records: diagnostics as the engine or the front end hands them over, read out of
// their Python dictionaries into plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::diagnostics_render {

inline constexpr std::string_view kDefaultSourceId = "<dsl>";

// A source range in characters, `end` exclusive. The line and column fields are carried for the record's
// shape only: positions in reports are always computed from the offsets.
struct RenderSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 1;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::optional<std::uint64_t> end_line;
    std::optional<std::uint64_t> end_column;
    std::string source_id = std::string(kDefaultSourceId);
};

struct RenderLabel {
    std::optional<RenderSpan> span;
    std::string message;
    std::string kind = "primary";
};

struct RenderDiagnostic {
    std::vector<RenderLabel> labels;
    std::vector<std::string> notes;
    std::string code = "UNKNOWN";
    std::string severity = "error";
    std::string message;
    std::string location;
    std::string stage;
    std::optional<RenderSpan> span;
    // Points into a Python str that the payload keeps alive; source texts can be large and are often
    // shared by many diagnostics, so they are never copied.
    std::optional<std::string_view> source_text;
};

struct RenderRequest {
    std::string source_id = std::string(kDefaultSourceId);
    std::optional<std::string_view> source_text;
    std::vector<RenderDiagnostic> diagnostics;
};

}  // namespace vantrel::diagnostics_render
