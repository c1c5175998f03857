/*
 * Evaluates lag, lead and shift expressions row by row over a three-row table and pins their
 * results and exact messages. over_rows starts source 0 on a RuntimeRows fixture and builds the
 * expressions. It then moves to each row and evaluates every expression in order against the same
 * runtime state, so state such as lag's queue carries from one evaluation to the next. Lag, and
 * shift given a value, return values that earlier calls were given, while lead and shift given a
 * text name look that column up in another row of the logical row view. The ShiftLookup tests
 * cover how lookups depend on that view and on which calls actually run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "expressions/evaluation.hpp"
#include "support/program_builders.hpp"
#include "support/runtime_row_fixture.hpp"

namespace vantrel::test {
namespace {

// Column x holds 1, 2 and 3. The name column holds text that later cases use as a column name,
// with the last value matching no column. s is a struct column, null in its last row, used for the
// nested-access errors.
constexpr const char* kRows =
    "pa.table({'x': pa.array([1, 2, 3], pa.int64()), 'name': ['x', 'x', 'missing_col'],"
    " 's': pa.array([{'f': 1}, {'f': 2}, None], pa.struct([('f', pa.int64())]))})";

// Each row's result rendered: the value's diagnostic rendering, or "error: message".
using Renderings = std::vector<std::string>;

// written lists the variable names the program writes and is passed to the fixture. make runs
// after start_source, and results come out row-major, with every expression of row 0 first.
Renderings over_rows(const std::function<std::vector<Expression>()>& make, std::vector<std::string> written = {}) {
    RuntimeRows rows({kRows}, std::move(written));
    rows.start_source(0);
    std::vector<Expression> expressions = make();
    Renderings out;
    for (std::size_t row = 0; row < rows.row_count(0); ++row) {
        rows.move_to_row(row);
        for (const Expression& expression : expressions) {
            auto value = expressions::eval_expression_tree(expression, rows.state);
            // An error does not stop the loop; it is recorded as "error: " followed by the
            // message, so a failing row is compared like any other.
            out.push_back(value ? shown(*value) : "error: " + value.error());
        }
    }
    return out;
}

// Wraps a single expression in the list that over_rows and ShiftCase expect.
std::vector<Expression> one(Expression expression) {
    std::vector<Expression> list;
    list.push_back(std::move(expression));
    return list;
}

// label names the case in test output, make builds fresh expressions for each run, and expected
// holds one rendering per expression per row.
struct ShiftCase {
    const char* label;
    std::function<std::vector<Expression>()> make;
    Renderings expected;
};

// Lets gtest print a case by its label instead of dumping the bytes of the std::function.
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.label; }

class ShiftFamily : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftFamily, OverThreeRows) { EXPECT_EQ(over_rows(GetParam().make), GetParam().expected); }

// The same message appears on every row, because this check does not depend on row data.
const std::string kPositive = "error: shift() with positive offset requires variable name text argument";

// An offset is truncated (1.9 gives 1) and must be at least 1; a NaN offset fails the same check,
// and a text offset fails conversion. A default replaces the Null that the first rows would
// otherwise get. The shared-queue case shows how two lag calls of distance 1 interleave. On row 0,
// lag(x) gives Null and leaves 1, then lag(x*10) takes that 1 and leaves 10. On row 1, lag(x) gets
// 10 and lag(x*10) gets 2, so each call sees whatever the previous call of that distance left.
INSTANTIATE_TEST_SUITE_P(
    Lag, ShiftFamily,
    ::testing::Values(
        ShiftCase{"lag", [] { return one(call("lag", name("x"))); }, {"Null", "Integer(1)", "Integer(2)"}},
        ShiftCase{"lag two", [] { return one(call("LAG", name("x"), num(2))); }, {"Null", "Null", "Integer(1)"}},
        ShiftCase{"lag with default", [] { return one(call("lag", name("x"), num(1), num(0))); },
                  {"Number(0.0)", "Integer(1)", "Integer(2)"}},
        ShiftCase{"lag offset truncates", [] { return one(call("lag", name("x"), num(1.9))); },
                  {"Null", "Integer(1)", "Integer(2)"}},
        ShiftCase{"lag offset zero", [] { return one(call("lag", name("x"), num(0))); },
                  {"error: lag() offset must be >= 1", "error: lag() offset must be >= 1",
                   "error: lag() offset must be >= 1"}},
        ShiftCase{"lag offset not a number", [] { return one(call("lag", name("x"), bin(Op::Divide, num(0), num(0)))); },
                  {"error: lag() offset must be >= 1", "error: lag() offset must be >= 1",
                   "error: lag() offset must be >= 1"}},
        ShiftCase{"lag offset text", [] { return one(call("lag", name("x"), text("one"))); },
                  {"error: numeric value required, got 'one'", "error: numeric value required, got 'one'",
                   "error: numeric value required, got 'one'"}},
        ShiftCase{"difference with the previous value", [] { return one(bin(Op::Subtract, name("x"), call("lag", name("x")))); },
                  {"Null", "Number(1.0)", "Number(1.0)"}},
        ShiftCase{"calls of one distance share a queue",
                  [] {
                      std::vector<Expression> list;
                      list.push_back(call("lag", name("x")));
                      list.push_back(call("lag", bin(Op::Multiply, name("x"), num(10))));
                      return list;
                  },
                  {"Null", "Integer(1)", "Number(10.0)", "Integer(2)", "Number(20.0)", "Integer(3)"}},
        ShiftCase{"lag of a nested cell", [] { return one(call("lag", name("s"))); },
                  {"error: nested source cell access is unsupported for scalar conversion (source_id=SourceId(0), row=0, slot=2)",
                   "error: nested source cell access is unsupported for scalar conversion (source_id=SourceId(0), row=1, slot=2)",
                   "error: nested source cell access is unsupported for scalar conversion (source_id=SourceId(0), row=2, slot=2)"}}));

// A text name makes shift look that column up in another row; the name is trimmed and matched
// without regard to case, and the default offset is +1. A value argument works only with offsets
// of 0 or less. The name-column case looks up a column chosen by the data: row 1 names x and reads
// row 0's 1, while row 2 names missing_col and gets Null. An offset of -1e300 gives Null on every
// row instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Shift, ShiftFamily,
    ::testing::Values(
        ShiftCase{"back one by value", [] { return one(call("shift", name("x"), num(-1))); },
                  {"Null", "Integer(1)", "Integer(2)"}},
        ShiftCase{"default offset needs a name", [] { return one(call("shift", name("x"))); },
                  {kPositive, kPositive, kPositive}},
        ShiftCase{"offset zero by value", [] { return one(call("shift", name("x"), num(0))); },
                  {"Integer(1)", "Integer(2)", "Integer(3)"}},
        ShiftCase{"back one by name", [] { return one(call("shift", text("x"), num(-1), num(-9))); },
                  {"Number(-9.0)", "Integer(1)", "Integer(2)"}},
        ShiftCase{"ahead by name", [] { return one(call("shift", text("X"))); }, {"Integer(2)", "Integer(3)", "Null"}},
        ShiftCase{"current row by name", [] { return one(call("shift", text(" x "), num(0))); },
                  {"Integer(1)", "Integer(2)", "Integer(3)"}},
        ShiftCase{"a text column's value names the column", [] { return one(call("shift", name("name"), num(-1))); },
                  {"Null", "Integer(1)", "Null"}},
        ShiftCase{"far back", [] { return one(call("shift", text("x"), num(-1e300))); }, {"Null", "Null", "Null"}},
        ShiftCase{"far back by value", [] { return one(call("shift", name("x"), num(-1e300))); },
                  {"Null", "Null", "Null"}}));

// A name that matches no column, or the automatic _N_, gives the default 7, and a numeric name
// becomes text and also finds nothing. A row with no row ahead gives the default or Null before
// the name is checked. That is why the blank name and the nested column fail on rows 0 and 1 but
// give Null on row 2, and why the nested errors report the target row (row=1, row=2).
INSTANTIATE_TEST_SUITE_P(
    Lead, ShiftFamily,
    ::testing::Values(
        ShiftCase{"lead", [] { return one(call("lead", text("x"))); }, {"Integer(2)", "Integer(3)", "Null"}},
        ShiftCase{"lead with default", [] { return one(call("lead", text("x"), num(1), num(-1))); },
                  {"Integer(2)", "Integer(3)", "Number(-1.0)"}},
        ShiftCase{"lead two", [] { return one(call("lead", text("x"), num(2))); }, {"Integer(3)", "Null", "Null"}},
        ShiftCase{"lead far", [] { return one(call("lead", text("x"), num(1e300), text("d"))); },
                  {"Text(\"d\")", "Text(\"d\")", "Text(\"d\")"}},
        ShiftCase{"lead of an unknown column", [] { return one(call("lead", text("nope"), num(1), num(7))); },
                  {"Number(7.0)", "Number(7.0)", "Number(7.0)"}},
        ShiftCase{"lead of an automatic value", [] { return one(call("lead", text("_N_"), num(1), num(7))); },
                  {"Number(7.0)", "Number(7.0)", "Number(7.0)"}},
        ShiftCase{"lead converts its name to text", [] { return one(call("lead", num(5))); }, {"Null", "Null", "Null"}},
        ShiftCase{"lead offset zero", [] { return one(call("lead", text("x"), num(0))); },
                  {"error: lead() offset must be >= 1", "error: lead() offset must be >= 1",
                   "error: lead() offset must be >= 1"}},
        ShiftCase{"lead of an empty name", [] { return one(call("lead", text("  "))); },
                  {"error: invalid logical column alias '  ': logical name must not be empty",
                   "error: invalid logical column alias '  ': logical name must not be empty", "Null"}},
        ShiftCase{"lead of a nested column", [] { return one(call("lead", text("s"))); },
                  {"error: complex access is unsupported for column 's' during shift(): nested source cell access is "
                   "unsupported for shift() (source_id=SourceId(0), row=1, slot=2)",
                   "error: complex access is unsupported for column 's' during shift(): nested source cell access is "
                   "unsupported for shift() (source_id=SourceId(0), row=2, slot=2)",
                   "Null"}},
        ShiftCase{"argument counts", [] { return one(call("lead", text("x"), num(1), num(1), num(1))); },
                  {"error: lead() expects 1 to 3 arguments", "error: lead() expects 1 to 3 arguments",
                   "error: lead() expects 1 to 3 arguments"}}));

// v is listed as written by the program but is not a source column, so both lookups fall back to
// the default on every row: six renderings for two calls over three rows.
TEST(ShiftLookup, AVariableTheProgramWritesReadsAsTheDefault) {
    Renderings got = over_rows(
        [] {
            std::vector<Expression> list;
            list.push_back(call("lead", text("v"), num(1), text("none")));
            list.push_back(call("shift", text("v"), num(-1), text("none")));
            return list;
        },
        {"v"});
    EXPECT_EQ(got, (Renderings{"Text(\"none\")", "Text(\"none\")", "Text(\"none\")", "Text(\"none\")", "Text(\"none\")",
                               "Text(\"none\")"}));
}

// A default-constructed state has no logical row, so a lookup by name fails, while lag given a
// value still runs and gives Null on its first call.
TEST(ShiftLookup, NeedsALogicalRow) {
    runtime::EvalRuntimeState state;
    Expression lookup = call("lead", text("x"));
    EXPECT_EQ(expressions::eval_expression_tree(lookup, state).error(),
              "logical row view is required for shift() variable lookup");
    Expression queue = call("lag", num(1));
    EXPECT_TRUE(expressions::eval_expression_tree(queue, state)->is_null());
}

TEST(ShiftLookup, OtherRowsShowSourceValuesNotWrittenOnes) {
    RuntimeRows rows({kRows});
    rows.start_source(0);
    rows.move_to_row(0);
    // Writing x = 100 on the current row changes the variable but not the source cell; shift by
    // name with offset 0 reads the source and still gives 1.
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "x", ScalarValue::number(100)));
    Expression current = call("shift", text("x"), num(0));
    EXPECT_EQ(shown(*expressions::eval_expression_tree(current, rows.state)), "Integer(1)");
}

TEST(ShiftLookup, TheShortestBoundSourceLimitsTheRows) {
    // A logical row over two sources (as after a projection that keeps columns of both).
    RuntimeRows rows({"pa.table({'x': [1, 2, 3]})", "pa.table({'y': [10]})"});
    // Binds x to the first column of source 0 and y to the first column of source 1; this view
    // replaces the fixture's own logical row.
    auto view = row_view::LogicalRowView::from_schema(
        rows.state.source_registry,
        {row_view::LogicalColumn{"x", row_view::SourceBinding{sources::SourceId(0), 0}},
         row_view::LogicalColumn{"y", row_view::SourceBinding{sources::SourceId(1), 0}}});
    ASSERT_TRUE(view);
    rows.state.logical_row = std::move(*view);
    // y's source has a single row, so the view has no row 1, and lead falls back to the default
    // even though x has three rows.
    Expression ahead = call("lead", text("x"), num(1), text("end"));
    EXPECT_EQ(shown(*expressions::eval_expression_tree(ahead, rows.state)), "Text(\"end\")");
    // Offset 0 still reads row 0 of x, so only rows past the shorter source are lost.
    Expression here = call("shift", text("x"), num(0));
    EXPECT_EQ(shown(*expressions::eval_expression_tree(here, rows.state)), "Integer(1)");
}

TEST(ShiftLookup, SkippedCallsDoNotAdvanceTheQueue) {
    // lag inside a condition that is false on the second row returns, on the third, the first row's value.
    RuntimeRows rows({kRows});
    rows.start_source(0);
    Expression lag_only = call("lag", name("x"));
    std::vector<std::string> seen;
    for (std::size_t row = 0; row < 3; ++row) {
        rows.move_to_row(row);
        if (row == 1) continue;  // the statement holding the call does not run on this row
        seen.push_back(shown(*expressions::eval_expression_tree(lag_only, rows.state)));
    }
    // Row 2's lag gives row 0's value, because the queue was last fed on row 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"Null", "Integer(1)"}));
}

}  // namespace
}  // namespace vantrel::test
