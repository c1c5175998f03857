/*
 * Implements lag, lead and shift through one dispatcher. Each builtin reads its offset (default 1)
 * and its default value through common_arguments, then calls shift_family with a signed offset and
 * a mode. Queue mode keeps a FIFO per distance in the runtime state's lag_queues, so it can only
 * look back. Lookup mode reads a named column from the source cursors at current_row plus the
 * offset. shift chooses the mode on each call from whether the first argument is text.
 */
#include "expressions/functions/shift.hpp"

#include <limits>
#include <string>

#include "expressions/binary_operators.hpp"
#include "expressions/coercions.hpp"
#include "expressions/operand.hpp"
#include "expressions/scalar_render.hpp"
#include "expressions/functions/arguments.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::functions {

namespace {

constexpr std::string_view kShiftOperation = "shift()";

// A default-constructed value stands for an absent default. Being static, it outlives every
// CommonArguments that points at it.
const ScalarValue& missing_value() {
    static const ScalarValue value;
    return value;
}

// default_value points either at missing_value() or into the caller's argument span, so it is
// valid only while that span is.
struct CommonArguments {
    std::int64_t offset = 1;
    const ScalarValue* default_value = &missing_value();
};

// The first argument is assumed present. The second is coerced by the numeric rules and narrowed
// by truncate_to_int64; a failed coercion ends the call.
Result<CommonArguments> common_arguments(std::span<const ScalarValue> arguments) {
    CommonArguments common;
    if (arguments.size() > 1) {
        auto number = coerce_scalar_to_number_for_operation(arguments[1], expressions::kNumericCoercion);
        if (!number) return fail(std::move(number.error()));
        common.offset = functions::truncate_to_int64(*number);
    }
    if (arguments.size() > 2) common.default_value = &arguments[2];
    return common;
}

// The fewest rows among the sources the row reads from; absent when no column reads a source.
std::optional<std::size_t> bound_source_row_limit(const row_view::LogicalRowView& view) {
    // The smallest row count wins: columns bound to cursors of 10 and 7 rows give 7. Columns with
    // no source binding, no registry or no cursor are skipped.
    std::optional<std::size_t> limit;
    for (const row_view::LogicalColumn& column : view.columns()) {
        const auto* source = std::get_if<row_view::SourceBinding>(&column.binding);
        if (source == nullptr || view.registry() == nullptr) continue;
        const sources::CursorPtr* cursor = view.registry()->find(source->source_id);
        if (cursor == nullptr || *cursor == nullptr) continue;
        const std::size_t rows = (*cursor)->row_count();
        if (!limit || rows < *limit) limit = rows;
    }
    return limit;
}

// The column as a freshly positioned row at `row` would resolve it: that row has no automatic or
// written values, so only source columns answer.
Result<ScalarValue> value_in_row(const row_view::LogicalRowView& view, std::string_view column, std::size_t row,
                                 const ScalarValue& default_value) {
    auto normalized = row_view::normalize_logical_name(column);
    if (!normalized) return fail(normalized.error().message());
    auto position = view.column_position(*normalized);
    // A name the view does not show yields the default rather than an error.
    if (!position) return default_value;
    const row_view::LogicalColumn& visible = view.columns()[*position];

    if (const auto* owned = std::get_if<row_view::OwnedBinding>(&visible.binding)) {
        // Values the program writes belong to their own row; other rows do not show them.
        (void)owned;
        return default_value;
    }
    // Another row has no automatic values, so asking for one here is an error and not the default.
    if (const auto* automatic = std::get_if<row_view::AutomaticBinding>(&visible.binding)) {
        return fail(row_view::LogicalRowError::missing_automatic_value(visible.name, automatic->binding_name).message());
    }
    const auto& source = std::get<row_view::SourceBinding>(visible.binding);
    auto invalid = [&](std::string reason) {
        return row_view::invalid_source(visible.name, source.source_id, source.slot, std::move(reason)).message();
    };
    if (view.registry() == nullptr) return fail(invalid("source registry was already released"));
    const sources::CursorPtr* cursor = view.registry()->find(source.source_id);
    if (cursor == nullptr || *cursor == nullptr) {
        return fail(invalid("invalid source id: " + source.source_id.diagnostic()));
    }
    auto cell = (*cursor)->source_value_at_slot(row, source.slot);
    if (!cell) return fail(invalid(std::move(cell.error())));
    if (const ScalarValue* value = cell->value()) return *value;
    // A nested cell cannot be returned as a scalar, so it fails with the complex-access message
    // naming shift().
    return fail(expressions::complex_access_message(column, kShiftOperation, cell->cell()->access_error(kShiftOperation)));
}

}  // namespace

Result<ScalarValue> shift_value_queue(runtime::EvalRuntimeState& state, const ScalarValue& value, std::int64_t offset,
                                      const ScalarValue& default_value) {
    // A queue holds only values from earlier calls, so looking forward works only by column name.
    if (offset > 0) return fail(std::string("shift() with positive offset requires variable name text argument"));
    if (offset == 0) return value;
    // Negating in unsigned arithmetic keeps the smallest offset in range.
    const std::uint64_t distance = std::uint64_t{0} - static_cast<std::uint64_t>(offset);
    ValueQueue& queue = state.lag_queues[distance];
    queue.push_back(value);
    // With distance 2 and calls passing a, b, c, the first two calls only fill the queue and
    // return the default; the third returns a.
    if (queue.size() > distance) return queue.pop_front();
    return default_value;
}

Result<ScalarValue> shift_variable_lookup(runtime::EvalRuntimeState& state, std::string_view column,
                                          std::int64_t offset, const ScalarValue& default_value) {
    if (!state.logical_row) return fail(std::string("logical row view is required for shift() variable lookup"));
    const row_view::LogicalRowView& view = *state.logical_row;

    // 128-bit arithmetic keeps current_row plus any int64 offset exact, so the range checks below
    // cannot wrap.
    const auto current = static_cast<__int128>(state.current_row);
    const __int128 target = current + offset;
    if (target < 0) return default_value;
    const std::optional<std::size_t> limit = bound_source_row_limit(view);
    // With 10 source rows, current row 8 and offset 2, the target 10 is past the end and gives the
    // default.
    if (!limit || target >= static_cast<__int128>(*limit)) return default_value;
    return value_in_row(view, column, static_cast<std::size_t>(target), default_value);
}

Result<ScalarValue> shift_family(runtime::EvalRuntimeState& state, const ScalarValue& first, std::int64_t offset,
                                 const ScalarValue& default_value, ShiftMode mode) {
    switch (mode) {
        case ShiftMode::Queue: return shift_value_queue(state, first, offset, default_value);
        case ShiftMode::Lookup: {
            // In Lookup mode any first argument is turned into text and used as a column name.
            auto column = scalar_to_text(first);
            if (!column) return fail(std::move(column.error()));
            return shift_variable_lookup(state, *column, offset, default_value);
        }
        case ShiftMode::Automatic:
            // A non-text value with a positive offset therefore reaches the queue and fails there.
            if (first.is(ScalarKind::Text)) return shift_variable_lookup(state, first.as_text(), offset, default_value);
            return shift_value_queue(state, first, offset, default_value);
    }
    return default_value;
}

Result<ScalarValue> lag(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state) {
    auto common = common_arguments(arguments);
    if (!common) return fail(std::move(common.error()));
    // The offset is at least 1 here, so the negation below cannot overflow.
    if (common->offset < 1) return fail(std::string("lag() offset must be >= 1"));
    return shift_family(state, arguments[0], -common->offset, *common->default_value, ShiftMode::Queue);
}

Result<ScalarValue> lead(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state) {
    auto common = common_arguments(arguments);
    if (!common) return fail(std::move(common.error()));
    if (common->offset < 1) return fail(std::string("lead() offset must be >= 1"));
    return shift_family(state, arguments[0], common->offset, *common->default_value, ShiftMode::Lookup);
}

Result<ScalarValue> shift(std::span<const ScalarValue> arguments, runtime::EvalRuntimeState& state) {
    auto common = common_arguments(arguments);
    if (!common) return fail(std::move(common.error()));
    // The offset passes through unchanged: 0 returns the value or reads the current row by name,
    // and a negative offset looks back.
    return shift_family(state, arguments[0], common->offset, *common->default_value, ShiftMode::Automatic);
}

}  // namespace vantrel::functions
