#pragma once
// Entry point of the typed program reader: JSON text to a validated typed program.

#include <string_view>

#include "common/result.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::typed_ast {

// Reads `json_text` strictly into the typed records, checks the format version and validates the
// tree. The error is the first failure's text: a reader message ends with " at line L column C".
Result<TypedAstPayload> parse_typed_program(std::string_view json_text);

}  // namespace vantrel::typed_ast
