/*
 * Maps style numbers to ANSI escape sequences and writes styled text into one string. StyledText
 * remembers the style last opened in its output, so switch_to writes a reset and a new escape only
 * when the style actually changes, and end_line always returns to plain before the newline.
 */
#include "diagnostics_render/ansi_style.hpp"

#include <array>

#include "diagnostics_render/utf8_text.hpp"

namespace vantrel::diagnostics_render {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

constexpr std::array<std::string_view, style::kFirstLabel> kFixedEscapes = {
    "",                  // plain
    "\x1b[38;5;246m",    // margin: grey
    "\x1b[31m",          // error: red
    "\x1b[33m",          // warning: yellow
    "\x1b[38;5;147m",    // advice: lavender
    "\x1b[38;5;115m",    // note word: sea green
};

constexpr std::array<std::string_view, 6> kLabelEscapes = {
    "\x1b[38;5;39m",   // blue
    "\x1b[38;5;208m",  // orange
    "\x1b[38;5;141m",  // purple
    "\x1b[38;5;78m",   // green
    "\x1b[38;5;204m",  // pink
    "\x1b[38;5;221m",  // gold
};

// Styles below kFirstLabel index the fixed table; larger ones wrap around the label palette, so
// style 13 gives (13 - 6) % 6 = 1, the second label colour.
std::string_view escape_of(StyleId style) {
    if (style < style::kFirstLabel) {
        return kFixedEscapes[style];
    }
    return kLabelEscapes[(style - style::kFirstLabel) % kLabelEscapes.size()];
}

}  // namespace

StyleId kind_style(ReportKind kind) {
    switch (kind) {
        case ReportKind::Warning:
            return style::kWarning;
        case ReportKind::Advice:
            return style::kAdvice;
        case ReportKind::Error:
            break;
    }
    return style::kError;
}

StyleId label_style(size_t label_index) {
    return static_cast<StyleId>(style::kFirstLabel + label_index % kLabelEscapes.size());
}

void StyledText::switch_to(StyleId style) {
    if (style == current_) {
        return;
    }
    // Plain writes an empty escape, so leaving it needs no reset; any other open style is reset
    // before the next escape.
    if (current_ != style::kPlain) {
        out_ += kReset;
    }
    out_ += escape_of(style);
    current_ = style;
}

void StyledText::append(std::string_view text, StyleId style) {
    if (text.empty()) {
        return;
    }
    switch_to(style);
    out_ += text;
}

void StyledText::append(char32_t code_point, StyleId style) {
    switch_to(style);
    append_utf8(out_, code_point);
}

void StyledText::end_line() {
    switch_to(style::kPlain);
    out_ += '\n';
}

std::string StyledText::take() && { return std::move(out_); }

}  // namespace vantrel::diagnostics_render
