/*
 * Folds the arguments of the statistical builtins. for_each_present converts each non-missing
 * argument to a number in argument order and stops at the first conversion that fails. sum and
 * mean accumulate from it, and min and max go through extreme. nmiss and missing only test whether
 * arguments are missing.
 */
#include "expressions/functions/statistical.hpp"

#include <cmath>
#include <cstddef>

#include "expressions/functions/arguments.hpp"

namespace vantrel::functions {

namespace {

// Calls `take` with every non-missing argument converted, in argument order.
template <class Take>
Status for_each_present(Arguments args, Take take) {
    for (const ScalarValue& arg : args) {
        if (is_missing_argument(arg)) continue;
        auto value = number_argument(arg);
        if (!value) return fail(std::move(value.error()));
        take(*value);
    }
    return {};
}

// The extreme by `better`; not-a-number only when nothing else was seen.
template <class Better>
Result<ScalarValue> extreme(Arguments args, Better better) {
    bool seen = false;
    double best = 0;
    auto scanned = for_each_present(args, [&](double value) {
        // A NaN best is replaced by the next non-NaN value, and a comparison with NaN is false. So
        // for min over NaN, 3, 1, best goes NaN, then 3, then 1.
        if (!seen || (std::isnan(best) && !std::isnan(value)) || better(value, best)) best = value;
        seen = true;
    });
    if (!scanned) return fail(std::move(scanned.error()));
    // When no argument is present the result is Null, not NaN.
    if (!seen) return ScalarValue::null();
    return ScalarValue::number(best);
}

}  // namespace

Result<ScalarValue> builtin_sum(Arguments args, const CallContext&) {
    // The sum of no present arguments is 0.
    double total = 0;
    auto scanned = for_each_present(args, [&](double value) { total += value; });
    if (!scanned) return fail(std::move(scanned.error()));
    return ScalarValue::number(total);
}

Result<ScalarValue> builtin_mean(Arguments args, const CallContext&) {
    double total = 0;
    std::size_t count = 0;
    auto scanned = for_each_present(args, [&](double value) {
        total += value;
        ++count;
    });
    if (!scanned) return fail(std::move(scanned.error()));
    // Unlike sum, the mean of no present arguments is NaN.
    if (count == 0) return ScalarValue::number(std::nan(""));
    return ScalarValue::number(total / static_cast<double>(count));
}

Result<ScalarValue> builtin_min(Arguments args, const CallContext&) {
    return extreme(args, [](double candidate, double best) { return candidate < best; });
}

Result<ScalarValue> builtin_max(Arguments args, const CallContext&) {
    // Of equal values the last one wins, as taking the end of an ascending stable ordering does
    // (visible only for 0 against -0).
    return extreme(args, [](double candidate, double best) { return candidate >= best; });
}

Result<ScalarValue> builtin_nmiss(Arguments args, const CallContext&) {
    std::size_t count = 0;
    for (const ScalarValue& arg : args) count += is_missing_argument(arg) ? 1 : 0;
    return ScalarValue::number(static_cast<double>(count));
}

Result<ScalarValue> builtin_missing(Arguments args, const CallContext&) {
    // Only the first argument is tested, and at least one argument is assumed.
    return ScalarValue::boolean(is_missing_argument(args[0]));
}

}  // namespace vantrel::functions
