#pragma once
// Literal lexemes of the typed program turned into values.

#include <string_view>

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::lowering {

// A literal of kind missing, string or numeric as a value; a format literal as a name node or text.
Result<Expression> lower_literal(typed_ast::TypedLiteralKind kind, std::string_view lexeme);

}  // namespace vantrel::lowering
