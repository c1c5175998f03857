#pragma once
// Typed expressions to executable expression trees.

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "lowering/lowered_program.hpp"

namespace vantrel::lowering {

Result<Expression> lower_expression(const TypedExpression& typed);

// The executable tree together with the typed expression it came from (moved in).
Result<LoweredExpression> lower_typed_expression(TypedExpression&& typed);

}  // namespace vantrel::lowering
