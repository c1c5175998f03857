#pragma once
// Array elements: an ARRAY statement's name (exact spelling) and a 1-based index map to the name of
// an element variable; dim() and vname() read the array registry without reading values.

#include <string>

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "runtime/array_registry.hpp"

namespace vantrel::expressions {

// The element variable at the index truncated toward zero; "array is not defined: {}" or
// "array index out of bounds: {}[{}]".
Result<const NameRef*> resolve_array_variable_name(const runtime::ArrayRegistry& arrays, const std::string& array_name,
                                                   double index);

// "array is not defined: {}".
std::string array_not_defined(const std::string& array_name);

}  // namespace vantrel::expressions
