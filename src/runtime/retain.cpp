#include "runtime/retain.hpp"

#include <string>

namespace vantrel::runtime {

Status restore_retained_values(EvalRuntimeState& state, std::span<const lowering::LoweredName* const> names) {
    for (const lowering::LoweredName* entry : names) {
        const NameRef& name = entry->name;
        auto current = get_stateful_owned_value(state, name);
        if (!current) return fail(std::move(current.error()));
        if (current->has_value()) {
            const ScalarValue* scalar = (*current)->scalar();
            if (scalar == nullptr || !scalar->is_null()) continue;
        }
        auto saved = state.retained_values.find(name.written);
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
        auto current = get_stateful_owned_value(state, name);
        if (!current) return fail(std::move(current.error()));
        if (!current->has_value()) continue;
        ScalarValue* scalar = (*current)->scalar();
        if (scalar == nullptr) return fail("RETAIN value for column '" + name.written + "' must be scalar");
        if (auto saved = state.retained_values.find(name.written); saved != state.retained_values.end()) {
            saved->second = std::move(*scalar);
        } else {
            state.retained_values.emplace(name.written, std::move(*scalar));
        }
    }
    return {};
}

}  // namespace vantrel::runtime
