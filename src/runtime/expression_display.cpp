/*
 * Produces the text that statement messages show for an expression. It maps the expression's
 * character span into byte offsets within the statement's UTF-8 display text, and falls back to
 * the whole display text whenever the span does not fit.
 */
#include "runtime/expression_display.hpp"

#include "common/unicode.hpp"

namespace vantrel::runtime {

// Decodes n code points from the start, so the cost grows with n. An offset already at the end
// before a step means the index is past the last character.
std::optional<std::size_t> codepoint_to_byte(std::string_view text, std::size_t n) noexcept {
    std::size_t offset = 0;
    for (std::size_t index = 0; index < n; ++index) {
        if (offset >= text.size()) return std::nullopt;
        common::decode_code_point(text, offset);
    }
    return offset;
}

std::string typed_expression_display(const typed_ast::TypedExpression& expression,
                                     const lowering::LoweredStatement& statement) {
    if (const auto* literal = std::get_if<typed_ast::TypedLiteral>(&expression.node)) return literal->lexeme;
    if (const auto* name = std::get_if<typed_ast::TypedName>(&expression.node)) return name->name;

    const std::string& text = statement.display_text;
    // Spans count characters from the start of the whole program; the display text starts at the
    // statement's own start.
    const std::uint64_t base = statement.span.start;
    // An offset at or before the statement start clamps to 0. For example, a statement starting at
    // 100 with an expression spanning 104..109 gives characters 4..9.
    auto relative = [base](std::uint64_t offset) { return offset > base ? offset - base : 0; };
    const std::uint64_t start_chars = relative(expression.span.start);
    const std::uint64_t end_chars = relative(expression.span.end);
    // This compares character counts against the byte size, which is only a coarse bound;
    // codepoint_to_byte makes the exact check.
    if (start_chars > text.size() || end_chars > text.size()) return text;
    auto start = codepoint_to_byte(text, static_cast<std::size_t>(start_chars));
    auto end = codepoint_to_byte(text, static_cast<std::size_t>(end_chars));
    if (!start || !end || *start > *end) return text;
    return text.substr(*start, *end - *start);
}

}  // namespace vantrel::runtime
