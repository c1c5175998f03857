#pragma once
// The validated typed program to the executable program. The typed program is consumed: typed
// expressions move into the lowered program, where they are kept for messages.

#include "common/result.hpp"
#include "lowering/lowered_program.hpp"

namespace vantrel::lowering {

Result<LoweredProgram> lower_program(typed_ast::TypedAstPayload&& typed);

Result<AstDatasetRefOptions> lower_dataset_options(typed_ast::TypedDatasetOptions&& options);

Result<AstWhereExpression> lower_where_expression(const typed_ast::TypedWhereExpression& where);

}  // namespace vantrel::lowering
