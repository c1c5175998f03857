#pragma once
// Colours of report elements and a text sink that switches ANSI colours only where they change and
// never lets a colour run past the end of a line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics_render/report_model.hpp"

namespace vantrel::diagnostics_render {

using StyleId = std::uint8_t;

namespace style {
inline constexpr StyleId kPlain = 0;
inline constexpr StyleId kMargin = 1;
inline constexpr StyleId kError = 2;
inline constexpr StyleId kWarning = 3;
inline constexpr StyleId kAdvice = 4;
inline constexpr StyleId kNote = 5;
inline constexpr StyleId kFirstLabel = 6;
}  // namespace style

StyleId kind_style(ReportKind kind);
// Labels take colours from a small rotating palette, in label order.
StyleId label_style(size_t label_index);

class StyledText {
public:
    void append(std::string_view text, StyleId style);
    void append(char32_t code_point, StyleId style);
    // Ends the line, closing any open colour first.
    void end_line();
    std::string take() &&;
    size_t size() const { return out_.size(); }

private:
    void switch_to(StyleId style);
    std::string out_;
    StyleId current_ = style::kPlain;
};

}  // namespace vantrel::diagnostics_render
