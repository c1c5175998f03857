#pragma once
// Calls builtins by name the way the evaluator does, and compares outcomes (a value or an exact
// message) in test tables.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expressions/functions/dispatch.hpp"
#include "expressions/functions/regex_cache.hpp"
#include "scalar_test_support.hpp"

namespace vantrel::test_functions {

inline Result<ScalarValue> call(std::string_view name, const std::vector<ScalarValue>& args,
                                functions::RegexCache* cache = nullptr, functions::RoutedBuiltins* routed = nullptr) {
    functions::CallContext context{.name_as_written = name, .regex_cache = cache, .routed = routed};
    return functions::call_builtin(name, args, context);
}

// What a call should give: a value, or a failure with an exact message.
struct Outcome {
    std::optional<ScalarValue> value;
    std::string error;
};
inline Outcome gives(ScalarValue value) { return Outcome{std::move(value), {}}; }
inline Outcome fails(std::string message) { return Outcome{std::nullopt, std::move(message)}; }

// Structural equality, except that not-a-number equals not-a-number.
inline bool same_value(const ScalarValue& a, const ScalarValue& b) {
    if (a.is(ScalarKind::Number) && b.is(ScalarKind::Number) && std::isnan(a.as_number()) &&
        std::isnan(b.as_number())) {
        return true;
    }
    return a == b;
}

inline ::testing::AssertionResult matches(const Result<ScalarValue>& actual, const Outcome& expected) {
    if (expected.value) {
        if (!actual) return ::testing::AssertionFailure() << "failed with: " << actual.error();
        if (!same_value(*actual, *expected.value)) {
            return ::testing::AssertionFailure()
                   << "gave " << diagnostic_rendering(*actual) << ", expected " << diagnostic_rendering(*expected.value);
        }
        return ::testing::AssertionSuccess();
    }
    if (actual) return ::testing::AssertionFailure() << "gave " << diagnostic_rendering(*actual) << ", expected failure";
    if (actual.error() != expected.error) {
        return ::testing::AssertionFailure() << "failed with \"" << actual.error() << "\", expected \"" << expected.error
                                             << "\"";
    }
    return ::testing::AssertionSuccess();
}

// One row of a table: a call and its outcome.
struct CallCase {
    std::string name;
    std::vector<ScalarValue> args;
    Outcome expected;
};

inline void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name << "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << diagnostic_rendering(c.args[i]);
    *os << ")";
}

}  // namespace vantrel::test_functions
