#pragma once
// How an expression is shown in statement messages: literals and names by their own text, anything
// else as the piece of the statement's display text that its span covers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lowering/lowered_program.hpp"

namespace vantrel::runtime {

// Byte offset of the character with index `n`; the end of the text when `n` equals the character
// count; absent beyond it.
std::optional<std::size_t> codepoint_to_byte(std::string_view text, std::size_t n) noexcept;

std::string typed_expression_display(const typed_ast::TypedExpression& expression,
                                     const lowering::LoweredStatement& statement);

}  // namespace vantrel::runtime
