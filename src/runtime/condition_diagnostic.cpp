/*
 * Turns a failed condition into a Diagnostic, and cuts an expression's text out of its statement's
 * display text. Messages that look like parse errors become RUNTIME_OPERATOR_NOT_SUPPORTED, and
 * all others become an evaluation error. Slicing converts character offsets into byte offsets, and
 * falls back to the whole display text when the offsets do not fit.
 */
#include "runtime/condition_diagnostic.hpp"

#include <optional>

#include "common/unicode.hpp"

namespace vantrel::runtime {

namespace {

// Matches exact parser messages plus the unexpected-token prefix; any other wording counts as an
// evaluation failure.
bool reads_as_syntax_error(std::string_view message) {
    return message == "expression expected" || message == "unexpected token at end of expression" ||
           message == "unterminated string literal" || message.starts_with("unexpected token:");
}

bool is_char_boundary(std::string_view text, std::size_t position) {
    // A byte of the form 10xxxxxx continues a UTF-8 sequence, so a cut there would split a
    // character; the end of the text is always a boundary.
    return position == text.size() || (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

// Byte position of the n-th character; the end of the text counts, beyond it does not.
std::optional<std::size_t> codepoint_to_byte(std::string_view text, std::uint64_t n) {
    std::size_t offset = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        // Running out of text before n characters fails, for example n = 4 on a three-character
        // text; n equal to the length returns the end.
        if (offset >= text.size()) return std::nullopt;
        common::decode_code_point(text, offset);
    }
    return offset;
}

}  // namespace

Diagnostic typed_condition_error_diagnostic(std::string_view expression_text, std::string_view error_message,
                                            std::string_view source_text, std::string_view location) {
    if (reads_as_syntax_error(error_message)) {
        const std::string_view shown = source_text.empty() ? error_message : source_text;
        return Diagnostic{"RUNTIME_OPERATOR_NOT_SUPPORTED", std::string(location),
                          "Unsupported operator in expression '" + std::string(expression_text) +
                              "': " + std::string(shown)};
    }
    return Diagnostic{"RUNTIME_EXPRESSION_EVALUATION_ERROR", std::string(location),
                      "Engine WHERE evaluation failed: " + std::string(error_message)};
}

std::string typed_expression_own_text(const typed_ast::TypedExpression& expression) {
    if (const auto* literal = std::get_if<typed_ast::TypedLiteral>(&expression.node)) return literal->lexeme;
    if (const auto* name = std::get_if<typed_ast::TypedName>(&expression.node)) return name->name;
    return {};
}

std::string typed_expression_display(const typed_ast::TypedExpression& expression,
                                     const lowering::LoweredStatement& statement) {
    if (std::holds_alternative<typed_ast::TypedLiteral>(expression.node) ||
        std::holds_alternative<typed_ast::TypedName>(expression.node)) {
        return typed_expression_own_text(expression);
    }
    const std::string& text = statement.display_text;
    const std::uint64_t base = statement.span.start;
    // Spans count from the start of the program; subtracting the statement's start gives
    // characters into its display text, clamped at 0. For example, a statement at 100 and an
    // expression at 104..109 give 4..9.
    const std::uint64_t start = expression.span.start > base ? expression.span.start - base : 0;
    const std::uint64_t end = expression.span.end > base ? expression.span.end - base : 0;
    const auto start_byte = codepoint_to_byte(text, start);
    const auto end_byte = codepoint_to_byte(text, end);
    if (!start_byte || !end_byte || *start_byte > *end_byte || !is_char_boundary(text, *start_byte) ||
        !is_char_boundary(text, *end_byte)) {
        return text;
    }
    return text.substr(*start_byte, *end_byte - *start_byte);
}

}  // namespace vantrel::runtime
