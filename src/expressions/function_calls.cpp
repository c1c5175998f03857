/*
 * Connects a call node to the builtin library. call_builtin_function builds a StateBuiltins and a
 * CallContext on its own stack, with the name as written, the execution's regex cache and the
 * apply descriptions, and dispatches on the upper-cased name. The library answers pure builtins
 * itself and calls back through call_routed for lag, lead, shift, apply, put and input, which
 * reach the runtime state.
 */
#include "expressions/function_calls.hpp"

#include "expressions/functions/apply.hpp"
#include "expressions/functions/dispatch.hpp"
#include "expressions/functions/put_input.hpp"
#include "expressions/functions/shift.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::expressions {

namespace {

// Answers the builtins that need the execution: other rows, Python callables, the catalogues.
class StateBuiltins final : public functions::RoutedBuiltins {
public:
    explicit StateBuiltins(runtime::EvalRuntimeState& state) noexcept : state_(state) {}

    // put and input index arguments[0] and arguments[1] directly, relying on the dispatcher having
    // already checked the argument count.
    Result<ScalarValue> call_routed(functions::RoutedBuiltin builtin, std::span<const ScalarValue> arguments,
                                    const functions::CallContext& context) override {
        switch (builtin) {
            case functions::RoutedBuiltin::Lag: return functions::lag(arguments, state_);
            case functions::RoutedBuiltin::Lead: return functions::lead(arguments, state_);
            case functions::RoutedBuiltin::Shift: return functions::shift(arguments, state_);
            case functions::RoutedBuiltin::Apply:
                return functions::apply(arguments, context.argument_descriptions, state_.apply_registry);
            case functions::RoutedBuiltin::Put: return functions::put(arguments[0], arguments[1], state_.format_catalog);
            case functions::RoutedBuiltin::Input:
                return functions::input(arguments[0], arguments[1], state_.format_catalog);
        }
        // Reached only when `builtin` holds a value outside the listed enumerators.
        return fail(std::string("unsupported function: ") + std::string(context.name_as_written));
    }

private:
    runtime::EvalRuntimeState& state_;
};

}  // namespace

Result<ScalarValue> call_builtin_function(const CallNode& call, std::span<const ScalarValue> arguments,
                                          std::span<const std::string> apply_descriptions,
                                          runtime::EvalRuntimeState& state) {
    // The context stores the address of this local, so it is valid only for the duration of this
    // call.
    StateBuiltins routed(state);
    functions::CallContext context{.name_as_written = call.name,
                                   .regex_cache = &state.regex_cache,
                                   .routed = &routed,
                                   .argument_descriptions = apply_descriptions};
    return functions::call_builtin(call.upper_name, arguments, context);
}

}  // namespace vantrel::expressions
