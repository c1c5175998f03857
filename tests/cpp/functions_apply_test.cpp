/*
 * Tests the apply expression function, which looks up the text of its first argument in the
 * state's apply_registry and calls that Python object with the remaining arguments converted to
 * Python, then converts the result back to a scalar. The fixture runs over a one-row table and
 * registers lambdas, a call-recording function and a non-callable. The tests check results, exact
 * error texts, and that no references or pending Python errors remain afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "expressions/evaluation.hpp"
#include "support/program_builders.hpp"
#include "support/runtime_row_fixture.hpp"

namespace vantrel::test {
namespace {

// The source and row are selected first so that names such as n and ts resolve to row 0. The
// script must run before add("record", ...), because that entry evaluates the name record defined
// there.
class Apply : public ::testing::Test {
protected:
    void SetUp() override {
        rows_.start_source(0);
        rows_.move_to_row(0);
        sources_testing::run(
            "class BadText:\n"
            "    def __float__(self): raise TypeError('no float')\n"
            "    def __str__(self): raise RuntimeError('no text')\n"
            "apply_calls = []\n"
            "def record(*args):\n"
            "    apply_calls.append(args)\n"
            "    return len(args)\n");
        add("add", "lambda a, b: a + b");
        add("none", "lambda: None");
        add("listing", "lambda *a: list(a)");
        add("raising", "lambda: (_ for _ in ()).throw(ValueError('bad'))");
        add("bad_result", "lambda: BadText()");
        add("record", "record");
        add("five", "5");
    }

    void add(const char* registry_name, const std::string& python) {
        rows_.state.apply_registry.emplace(registry_name, sources_testing::eval(python));
    }

    Result<ScalarValue> run(Expression expression) { return expressions::eval_expression_tree(expression, rows_.state); }

    // One row: n is int64 2 and ts is a seconds timestamp of 5 with no time zone, which reaches
    // apply as a raw timestamp.
    RuntimeRows rows_{{"pa.table({'n': pa.array([2], pa.int64()), 'ts': pa.array([5], pa.timestamp('s'))})"}};
};

// Arguments reach Python as floats, so 1 + 2 gives Number(3.0), and the int64 column n (2) plus
// integer 5 gives 7.0.
TEST_F(Apply, CallsTheRegisteredFunctionAndConvertsItsResult) {
    auto sum = run(call("apply", text("add"), num(1), num(2)));
    ASSERT_TRUE(sum) << sum.error();
    EXPECT_EQ(shown(*sum), "Number(3.0)");
    auto from_row = run(call("apply", text("add"), name("n"), integer(5)));
    ASSERT_TRUE(from_row) << from_row.error();
    EXPECT_EQ(shown(*from_row), "Number(7.0)");
    auto texts = run(call("apply", text("add"), text("a"), text("b")));
    EXPECT_EQ(shown(*texts), "Text(\"ab\")");
}

TEST_F(Apply, NoneAndListResults) {
    EXPECT_EQ(shown(*run(call("apply", text("none")))), "Null");
    EXPECT_EQ(shown(*run(call("apply", text("listing"), integer(1), text("a"), missing()))),
              "List([Number(1.0), Text(\"a\"), Null])");
}

// record returns how many arguments it received and logs them; apply_calls shows the bare call
// passed no arguments and num values arrived as floats.
TEST_F(Apply, OnlyTheNameCallsWithoutArguments) {
    EXPECT_EQ(shown(*run(call("apply", text("record")))), "Number(0.0)");
    EXPECT_EQ(shown(*run(call("apply", text("record"), num(1), num(2), num(3)))), "Number(3.0)");
    py::Ref calls = sources_testing::eval("apply_calls == [(), (1.0, 2.0, 3.0)]");
    EXPECT_EQ(calls.get(), Py_True);
}

// Lookup is exact: case and a leading space both miss, and a registered non-callable gets its own
// message.
TEST_F(Apply, RegistryNamesAreExact) {
    EXPECT_EQ(run(call("apply", text("Add"), num(1), num(2))).error(), "Unknown apply function: Add");
    EXPECT_EQ(run(call("apply", text(" add"), num(1), num(2))).error(), "Unknown apply function:  add");
    EXPECT_EQ(run(call("apply", text("five"))).error(), "Resolved apply target is not callable: five");
}

// In the argument failures, "argument 1" is ts's zero-based position among the values passed to
// the Python function; in the second case the cat result converts and ts still fails at that
// position.
TEST_F(Apply, FailuresOfTheCallAndItsConversions) {
    EXPECT_EQ(run(call("apply", text("raising"))).error(), "ValueError: bad");
    EXPECT_EQ(run(call("apply", text("add"), num(1))).error().substr(0, 10), "TypeError:");
    EXPECT_EQ(run(call("apply", text("bad_result"))).error(), "apply() result conversion failed: RuntimeError: no text");
    auto raw = run(call("apply", text("add"), num(1), name("ts")));
    ASSERT_FALSE(raw);
    EXPECT_EQ(raw.error(),
              "apply() argument 1 (ts) could not cross the Python boundary: raw timestamp (value=5, unit=Second, "
              "timezone=None) cannot be converted to a Python object");
    EXPECT_EQ(run(call("apply", text("add"), call("cat", text("x")), name("ts"))).error().substr(0, 60),
              "apply() argument 1 (ts) could not cross the Python boundary:");
    // The indicator is clear after every failure: a later call succeeds.
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_TRUE(run(call("apply", text("add"), num(1), num(1))));
}

// With no arguments there is no name to look up, so the count check fails first.
TEST_F(Apply, ArgumentCountIsCheckedFirst) {
    EXPECT_EQ(run(call("apply")).error(), "apply() expects at least 1 argument");
}

// Fifty rounds of a successful call and of a failing call with a missing argument must leave the
// registered function's reference count unchanged.
TEST_F(Apply, ReleasesTheReferencesItMakes) {
    py::Ref probe = sources_testing::eval("[1, 2]");
    rows_.state.apply_registry.emplace("identity", sources_testing::eval("lambda v: v"));
    const Py_ssize_t before = Py_REFCNT(rows_.state.apply_registry.find("identity")->second.get());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(run(call("apply", text("identity"), text("x"))));
        ASSERT_FALSE(run(call("apply", text("identity"))));
    }
    EXPECT_EQ(Py_REFCNT(rows_.state.apply_registry.find("identity")->second.get()), before);
}

}  // namespace
}  // namespace vantrel::test
