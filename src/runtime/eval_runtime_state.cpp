/*
 * Keeps the runtime's scalar tables and the attached logical row view in step. When a logical row
 * is attached, writes go to the view's tables first and then to the state's own tables.
 * reset_automatic_scalars clears both at the start of each row, seeds null for every owned column,
 * and sets _N_ and _ERROR_. Reads go through the view and fail when no view is attached.
 */
#include "runtime/eval_runtime_state.hpp"

#include <variant>

namespace vantrel::runtime {

namespace {

const NameRef& automatic_row_number_name() {
    // A function-local static built on first use, so its hints are kept from row to row.
    static const NameRef name = NameRef::from_written("_N_");
    return name;
}

const NameRef& automatic_error_name() {
    static const NameRef name = NameRef::from_written("_ERROR_");
    return name;
}

Status empty_name_error(const NameRef& name) {
    return fail(row_view::LogicalRowError::invalid_alias(name.written, "logical name must not be empty").message());
}

}  // namespace

Status set_automatic_scalar(EvalRuntimeState& state, const NameRef& name, cells::OwnedValue value) {
    if (state.logical_row) {
        // An empty name is refused only when a view is attached; without a view, the state table
        // takes it as given.
        if (name.normalized.empty()) return empty_name_error(name);
        // The value is copied here because the state's own table takes it by move next.
        state.logical_row->automatic_values().set(name.normalized, name.hints, value);
    }
    state.automatic_scalars.set(name.normalized, name.hints, std::move(value));
    return {};
}

Status set_automatic_scalar(EvalRuntimeState& state, std::string_view name, cells::OwnedValue value) {
    return set_automatic_scalar(state, NameRef::from_written(std::string(name)), std::move(value));
}

Status store_runtime_scalar(EvalRuntimeState& state, const NameRef& name, ScalarValue value) {
    if (state.logical_row) {
        row_view::LogicalRowView& view = *state.logical_row;
        if (name.normalized.empty()) return empty_name_error(name);
        // An unknown name is added as an owned column, unless the layout is frozen, in which case
        // the name is reported as not visible.
        if (!view.has_column(name)) {
            if (view.layout_frozen()) return fail(row_view::LogicalRowError::not_visible(name.written).message());
            if (auto added = view.ensure_owned_column(name); !added) return fail(added.error().message());
        }
        view.owned_values().set(name.normalized, name.hints, value);
    }
    state.runtime_scalars.set(name.normalized, name.hints, std::move(value));
    return {};
}

Status store_runtime_scalar(EvalRuntimeState& state, std::string_view name, ScalarValue value) {
    return store_runtime_scalar(state, NameRef::from_written(std::string(name)), std::move(value));
}

Status reset_automatic_scalars(EvalRuntimeState& state, std::uint64_t row_number) {
    state.automatic_scalars.clear();
    state.runtime_scalars.clear();
    if (state.logical_row) {
        row_view::LogicalRowView& view = *state.logical_row;
        view.automatic_values().clear();
        view.owned_values().clear();
        // Every owned column starts the row as null, so a column the row never assigns still reads
        // as present, while automatic values stay cleared until set below.
        for (const row_view::LogicalColumn& column : view.columns()) {
            if (const auto* owned = std::get_if<row_view::OwnedBinding>(&column.binding)) {
                view.owned_values().set(owned->binding_name, owned->hints, ScalarValue::null());
            }
        }
    }
    // _N_ takes the row number as a double, and _ERROR_ restarts at 0 on every row.
    if (auto status = set_automatic_scalar(state, automatic_row_number_name(),
                                           ScalarValue::number(static_cast<double>(row_number)));
        !status) {
        return status;
    }
    return set_automatic_scalar(state, automatic_error_name(), ScalarValue::number(0.0));
}

namespace {

Result<std::optional<cells::OwnedValue>> owned_copy(const row_view::ResolveResult& resolved) {
    if (!resolved) return fail(resolved.error().message());
    // A name that resolves to no value yields an empty optional, not an error.
    if (!resolved->has_value()) return std::optional<cells::OwnedValue>{};
    return std::optional<cells::OwnedValue>{(*resolved)->to_owned()};
}

constexpr std::string_view kRuntimeResolutionNeedsRow = "logical row view is required for runtime value resolution";

}  // namespace

Result<std::optional<cells::OwnedValue>> get_stateful_owned_value(const EvalRuntimeState& state, const NameRef& name) {
    if (!state.logical_row) return fail(std::string(kRuntimeResolutionNeedsRow));
    return owned_copy(state.logical_row->resolve(name));
}

Result<std::optional<cells::OwnedValue>> get_stateful_owned_value(const EvalRuntimeState& state,
                                                                  std::string_view name) {
    if (!state.logical_row) return fail(std::string(kRuntimeResolutionNeedsRow));
    return owned_copy(state.logical_row->resolve(name));
}

}  // namespace vantrel::runtime
