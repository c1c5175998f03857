#pragma once
// Evaluation of an executable expression against the current logical row and the runtime state.
// Errors are message texts; the only state an evaluation changes is the queues of lag and shift.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "expressions/scalar_value.hpp"
#include "row_view/resolved_value.hpp"

namespace vantrel::runtime {
struct EvalRuntimeState;
}

namespace vantrel::expressions {

// The one entry point used by statements.
Result<ScalarValue> eval_expression_tree(const Expression& expression, runtime::EvalRuntimeState& state);

// The truth of a condition (missing is false). An evaluation error is returned unchanged.
Result<bool> evaluate_typed_condition(const Expression& expression, runtime::EvalRuntimeState& state);

// The value of a name in the current row; a name that resolves to nothing reads as Null (as does a
// missing value). A nested cell cannot be read as a value.
Result<ScalarValue> get_stateful_scalar_value(const NameRef& name, const runtime::EvalRuntimeState& state);

// For readers outside expressions (WHERE=): absent for no value, a copy of a scalar, or the
// complex-access failure for a nested cell.
Result<std::optional<ScalarValue>> logical_value_to_scalar(const std::optional<row_view::ResolvedValue>& value,
                                                           std::string_view column_name, std::string_view context);

// "nested source cell access is unsupported for ..." and "complex access is unsupported ..." as the
// logical row reports them are built from these operation texts.
inline constexpr std::string_view kNativeResolutionNeedsRow = "logical row view is required for native value resolution";

}  // namespace vantrel::expressions
