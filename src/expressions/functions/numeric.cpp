/*
 * Implements the numeric builtins, each receiving arguments whose count the dispatcher has already
 * checked. Most apply one std math function through unary, which coerces the first argument with
 * number_argument and wraps the double as a Number. pow and mod go through binary_with_missing,
 * while round and log handle their optional second argument themselves. None of these builtins
 * reads the CallContext.
 */
#include "expressions/functions/numeric.hpp"

#include <cmath>

#include "expressions/functions/arguments.hpp"

namespace vantrel::functions {

namespace {

// Magnitudes of a rounding unit below the double epsilon leave the value unrounded.
constexpr double kSmallestRoundingUnit = 2.220446049250313e-16;

// A coercion failure from number_argument is returned as is; the operation itself never fails, so
// infinities and not-a-number come back as Numbers.
template <class Operation>
Result<ScalarValue> unary(Arguments args, Operation operation) {
    auto x = number_argument(args[0]);
    if (!x) return fail(std::move(x.error()));
    return ScalarValue::number(operation(*x));
}

// pow and mod give a missing result for a missing operand instead of reading it as 0.
template <class Operation>
Result<ScalarValue> binary_with_missing(Arguments args, Operation operation) {
    // Checking for null before coercion keeps a missing operand from becoming 0; pow(missing, 0)
    // is missing rather than 1.
    if (args[0].is_null() || args[1].is_null()) return ScalarValue::null();
    auto x = number_argument(args[0]);
    if (!x) return fail(std::move(x.error()));
    auto y = number_argument(args[1]);
    if (!y) return fail(std::move(y.error()));
    return ScalarValue::number(operation(*x, *y));
}

}  // namespace

Result<ScalarValue> builtin_abs(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::fabs(x); });
}

Result<ScalarValue> builtin_ceil(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::ceil(x); });
}

Result<ScalarValue> builtin_floor(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::floor(x); });
}

Result<ScalarValue> builtin_int(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::trunc(x); });
}

Result<ScalarValue> builtin_round(Arguments args, const CallContext&) {
    auto x = number_argument(args[0]);
    if (!x) return fail(std::move(x.error()));
    // With one argument, std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (args.size() == 1) return ScalarValue::number(std::round(*x));
    auto unit = number_argument(args[1]);
    if (!unit) return fail(std::move(unit.error()));
    // Not-a-number fails the comparison and so rounds (to not-a-number), as any other unit would.
    if (std::fabs(*unit) < kSmallestRoundingUnit) return ScalarValue::number(*x);
    // Trace: round(17, 5) computes round(3.4) * 5 = 15; round(-7.5, 5) computes round(-1.5) * 5 =
    // -10.
    return ScalarValue::number(std::round(*x / *unit) * *unit);
}

Result<ScalarValue> builtin_sqrt(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::sqrt(x); });
}

Result<ScalarValue> builtin_exp(Arguments args, const CallContext&) {
    return unary(args, [](double x) { return std::exp(x); });
}

Result<ScalarValue> builtin_log(Arguments args, const CallContext&) {
    auto x = number_argument(args[0]);
    if (!x) return fail(std::move(x.error()));
    if (args.size() == 1) return ScalarValue::number(std::log(*x));
    auto base = number_argument(args[1]);
    if (!base) return fail(std::move(base.error()));
    // Change of base: log(8, 2) is ln 8 / ln 2, about 3; base 1 divides by ln 1 = 0 and gives an
    // infinity or not-a-number.
    return ScalarValue::number(std::log(*x) / std::log(*base));
}

Result<ScalarValue> builtin_sign(Arguments args, const CallContext&) {
    // Zero, negative zero and not-a-number fail both comparisons and give 0.
    return unary(args, [](double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); });
}

Result<ScalarValue> builtin_pow(Arguments args, const CallContext&) {
    return binary_with_missing(args, [](double x, double y) { return std::pow(x, y); });
}

Result<ScalarValue> builtin_mod(Arguments args, const CallContext&) {
    // fmod keeps the sign of the dividend: mod(-7, 3) is -1, and mod(x, 0) gives not-a-number.
    return binary_with_missing(args, [](double x, double y) { return std::fmod(x, y); });
}

}  // namespace vantrel::functions
