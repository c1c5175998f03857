#pragma once
// Bounds on how deeply a program nests once lowered, checked when it is read. The JSON reader bounds
// the nesting of the document, but two structures nest without it: DO/END blocks are a flat statement
// list whose blocks the statement walker enters recursively, and a concatenation of n parts lowers to
// a chain of n - 1 nested calls that evaluation descends recursively. Both are bounded here, so no
// program can exhaust the stack in lowering or execution.

#include <cstddef>

#include "common/result.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::typed_ast {

inline constexpr std::size_t kMaxBlockNesting = 512;
inline constexpr std::size_t kMaxExpressionDepth = 1024;

// Fails with "statements[{}] opens DO blocks nested deeper than {} levels" or
// "statements[{}] holds an expression nested deeper than {} levels" for the first statement past a bound.
Status check_nesting_bounds(const TypedAstPayload& program);

}  // namespace vantrel::typed_ast
