#pragma once
// Strict reading of the typed program JSON onto its records, without the version check and the
// validation walk (parse_typed_program adds those).

#include <string_view>

#include "common/result.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::typed_ast {

// The whole text as one TypedAstPayload; an error reads "{message} at line {} column {}".
Result<TypedAstPayload> read_typed_ast_payload(std::string_view json_text);

// The whole text as one JSON value, by the rules of a WHERE= comparison value.
Result<TypedJsonValue> read_json_value(std::string_view json_text);

}  // namespace vantrel::typed_ast
