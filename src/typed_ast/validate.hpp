#pragma once
// The checks that the JSON format cannot express, run over the whole typed program before anything
// is lowered. Each returns the first violation as a message naming the offending node by its path
// (for example "statements[3].span.line and statements[3].span.column are 1-based").

#include "common/result.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::typed_ast {

Status validate_program(const TypedAstPayload& program);

}  // namespace vantrel::typed_ast
