#pragma once
// How a failed condition is reported, and how an expression is shown in such a report.

#include <string>
#include <string_view>

#include "lowering/lowered_program.hpp"
#include "runtime/diagnostic.hpp"

namespace vantrel::runtime {

// The diagnostic of a condition that could not be evaluated; errors that read as syntax problems are
// reported as an unsupported operator.
Diagnostic typed_condition_error_diagnostic(std::string_view expression_text, std::string_view error_message,
                                            std::string_view source_text, std::string_view location);

// A literal or name shows its own text; anything else the slice of the statement's display text
// that its span covers (the whole display text when the span does not fit).
std::string typed_expression_display(const typed_ast::TypedExpression& expression,
                                     const lowering::LoweredStatement& statement);

// The expression's own text when it is a single literal or name, otherwise empty.
std::string typed_expression_own_text(const typed_ast::TypedExpression& expression);

}  // namespace vantrel::runtime
