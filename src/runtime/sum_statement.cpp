/*
 * Runs the sum statement. It evaluates the increment, where a null increment adds 0 and any other
 * value is coerced to a number. It then finds the base the target holds on the current row and
 * adds the two. The total goes into state.sum_bases under the target's normalised name and is
 * stored as a runtime scalar. Because sum_bases outlives the row, a later row whose target has no
 * value of its own continues from the kept total.
 */
#include "runtime/sum_statement.hpp"

#include <string>

#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "expressions/evaluation.hpp"
#include "expressions/operand.hpp"

namespace vantrel::runtime {

namespace {

// Builds the message for a non-numeric target or increment, naming the target as written.
std::string sum_failure(const NameRef& target, std::string_view what, std::string_view error) {
    std::string message = "SUM statement target '";
    message.append(target.written).append("' requires a numeric ").append(what).append(": ").append(error);
    return message;
}

Result<double> target_value(const ScalarValue& value, const NameRef& target) {
    auto number = coerce_scalar_to_number_for_operation(value, expressions::kNumericCoercion);
    if (!number) return fail(sum_failure(target, "target value", number.error()));
    return *number;
}

// A target that resolves to a source cell reference (a nested value) cannot be summed, so this
// always fails with the cell's conversion error.
Result<double> nested_target(const cells::SourceCellRef& cell, const NameRef& target) {
    return fail(expressions::complex_access_message(target.written, "SUM statement",
                                                    cell.access_error(cells::kScalarConversion)));
}

// What the target holds before this statement adds to it.
Result<double> sum_base(const EvalRuntimeState& state, const NameRef& target) {
    // Resolving a name needs a logical row; without one the statement fails rather than guessing a
    // base.
    if (!state.logical_row) return fail(std::string(expressions::kNativeResolutionNeedsRow));
    auto resolved = state.logical_row->resolve(target);
    if (!resolved) return fail(resolved.error().message());
    // The name resolves to nothing on this row, so the base is the kept running value, or 0 before
    // the first sum. For example, rows with increments 3 then 4 give totals 3 and then 7.
    if (!resolved->has_value()) return absent_sum_base(state, target);
    const row_view::ResolvedValue& value = **resolved;

    if (const ScalarValue* cell_value = value.source_value()) {
        // A missing cell of the current row starts the sum afresh.
        if (cell_value->is_null()) return 0.0;
        return target_value(*cell_value, target);
    }
    // A source-backed nested cell is rejected in the same way as a stored nested cell below.
    if (const cells::SourceCellRef* cell = value.source_cell()) return nested_target(*cell, target);

    const cells::OwnedValue& stored = *value.stored_value();
    if (const cells::SourceCellRef* cell = stored.cell()) return nested_target(*cell, target);
    const ScalarValue& scalar = *stored.scalar();
    if (scalar.is_null()) {
        // A missing value the program stored in this row counts as 0; the row's initial missing
        // value gives way to the kept running value.
        return state.runtime_scalars.contains(target.normalized, target.hints) ? 0.0 : absent_sum_base(state, target);
    }
    return target_value(scalar, target);
}

}  // namespace

double absent_sum_base(const EvalRuntimeState& state, const NameRef& target) {
    auto found = state.sum_bases.find(target.normalized);
    return found == state.sum_bases.end() ? 0.0 : found->second;
}

Status execute_typed_sum(const lowering::LoweredAssignmentTarget& target_ref, const Expression& increment_expression,
                         EvalRuntimeState& state) {
    const auto* name_target = std::get_if<lowering::LoweredNameTarget>(&target_ref);
    // Only plain variable names can be summed; any other lowered target form fails before the
    // increment is evaluated.
    if (name_target == nullptr) return fail(std::string("SUM statement target must be a variable name"));
    const NameRef& target = name_target->name;

    auto increment_value = expressions::eval_expression_tree(increment_expression, state);
    if (!increment_value) return fail(std::move(increment_value.error()));
    double increment = 0.0;
    // A missing increment leaves the base unchanged, yet the total is still recorded and stored,
    // so the target becomes non-null.
    if (!increment_value->is_null()) {
        auto number = coerce_scalar_to_number_for_operation(*increment_value, expressions::kNumericCoercion);
        if (!number) return fail(sum_failure(target, "increment", number.error()));
        increment = *number;
    }

    auto base = sum_base(state, target);
    if (!base) return fail(std::move(base.error()));
    const double total = *base + increment;

    // The running value is updated before the scalar is stored, so the next row's absent_sum_base
    // sees this total.
    if (auto found = state.sum_bases.find(target.normalized); found != state.sum_bases.end()) {
        found->second = total;
    } else {
        state.sum_bases.emplace(target.normalized, total);
    }
    return store_runtime_scalar(state, target, ScalarValue::number(total));
}

}  // namespace vantrel::runtime
