/*
 * Carries RETAIN values across rows through state.retained_values, which is keyed by each name's
 * written spelling. Restore fills a name only when it holds nothing this row. Save copies each
 * name's current scalar after the statements. Both try the cheap scalar_or_null lookup first and
 * fall back to full resolution, which can also reveal a nested cell. Nested cells are never saved,
 * and a saved value that is not scalar fails the restore. Names are handled in the given order,
 * and the first failure stops the walk.
 */
#include "runtime/retain.hpp"

#include <string>

namespace vantrel::runtime {

namespace {

// The name's current value as the row shows it, without copying it.
Result<std::optional<row_view::ResolvedValue>> current_value(const EvalRuntimeState& state, const NameRef& name) {
    // With no row view there is nothing to resolve against, so this is a failure rather than an
    // absent value.
    if (!state.logical_row) return fail(std::string("logical row view is required for runtime value resolution"));
    auto resolved = state.logical_row->resolve(name);
    if (!resolved) return fail(resolved.error().message());
    return std::move(*resolved);
}

// Whether the name holds a value this row that RETAIN must leave alone (a nested cell or a scalar
// other than Null).
Result<bool> holds_value(const EvalRuntimeState& state, const NameRef& name) {
    if (state.logical_row) {
        // A plain scalar answers at once; full resolution below is needed only when this returns
        // null, as for a nested cell or an unresolved name.
        if (const ScalarValue* scalar = state.logical_row->scalar_or_null(name)) return !scalar->is_null();
    }
    auto current = current_value(state, name);
    if (!current) return fail(std::move(current.error()));
    // An unresolved name counts as holding nothing, so a saved value is restored into it.
    if (!current->has_value()) return false;
    const row_view::ResolvedValue& value = **current;
    return value.cell_reference() != nullptr || !(*value.as_scalar())->is_null();
}

}  // namespace

Status restore_retained_values(EvalRuntimeState& state, std::span<const lowering::LoweredName* const> names) {
    for (const lowering::LoweredName* entry : names) {
        const NameRef& name = entry->name;
        auto held = holds_value(state, name);
        if (!held) return fail(std::move(held.error()));
        if (*held) continue;
        auto saved = state.retained_values.find(name.written);
        // A name with no saved entry, as on the first row, is left untouched.
        if (saved == state.retained_values.end()) continue;
        auto value = saved->second.as_scalar();
        if (!value) {
            return fail("RETAIN value for column '" + name.written + "' is not scalar: " + value.error());
        }
        if (auto status = store_runtime_scalar(state, name, **value); !status) return status;
    }
    return {};
}

Status save_retained_values(EvalRuntimeState& state, std::span<const lowering::LoweredName* const> names) {
    for (const lowering::LoweredName* entry : names) {
        const NameRef& name = entry->name;
        const ScalarValue* plain = state.logical_row ? state.logical_row->scalar_or_null(name) : nullptr;
        std::optional<row_view::ResolvedValue> current;
        if (plain == nullptr) {
            auto resolved = current_value(state, name);
            if (!resolved) return fail(std::move(resolved.error()));
            // An absent name is skipped, so its entry from an earlier row stays and is restored on
            // the next row.
            if (!resolved->has_value()) continue;
            if ((*resolved)->cell_reference() != nullptr) {
                return fail("RETAIN value for column '" + name.written + "' must be scalar");
            }
            current = std::move(*resolved);
            plain = *current->as_scalar();
        }
        const ScalarValue& value = *plain;
        auto saved = state.retained_values.find(name.written);
        if (saved == state.retained_values.end()) {
            // The first save for a name inserts a copy of the value.
            state.retained_values.emplace(name.written, value);
        } else if (ScalarValue* held = saved->second.scalar()) {
            *held = value;  // reuses the held text's storage
        } else {
            // A held entry that is not scalar is replaced whole rather than overwritten in place.
            saved->second = value;
        }
    }
    return {};
}

}  // namespace vantrel::runtime
