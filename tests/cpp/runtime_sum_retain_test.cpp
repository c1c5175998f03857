/*
 * Checks the runtime's SUM and RETAIN statements by running small lowered programs over Arrow
 * tables and comparing one printed line per row. The parameterised AcrossRows suite feeds each
 * RowsCase's sources, program and watched names to run_rows, so one body covers both statement
 * families. The RetainRestore and SumStatement tests drive restore_retained_values and
 * execute_typed_sum directly on a hand-positioned RuntimeRows or a bare EvalRuntimeState, to reach
 * the error paths that the row runner cannot reach.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/retain.hpp"
#include "runtime/sum_statement.hpp"
#include "support/program_builders.hpp"
#include "support/statement_runner.hpp"

namespace vantrel::test {
namespace {

using namespace stmt;

// One table-driven scenario: the sources run in order, and the watched variables are printed after
// each row.
struct RowsCase {
    const char* label;
    std::vector<std::string> data;
    // A factory rather than a built list, so each run gets freshly built statements.
    std::function<std::vector<LoweredStatement>()> program;
    std::vector<std::string> watched;
    std::vector<std::string> expected;  // one line per row, or a last "error: ..." line
};

// gtest prints a parameter with this function, so a failing case is named by its label and not by
// a byte dump.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.label; }

class AcrossRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AcrossRows, RowByRow) {
    const RowsCase& c = GetParam();
    // run_rows stops at the first error, so expected ends with that error line and has no lines
    // for the rows after it.
    EXPECT_EQ(run_rows(c.data, c.program(), c.watched), c.expected);
}

// Three rows: x has a missing second cell, t holds two numeric texts and then 'x', and s is a
// struct column whose last cell is missing; s is the fourth column, which the nested-access errors
// report as slot=3.
const std::string kXs = "pa.table({'x': [1.0, None, 2.0], 'a': ['a', 'b', 'c'], 't': ['1', '2', 'x'],"
                        " 's': pa.array([{'f': 1}, {'f': 2}, None], pa.struct([('f', pa.int64())]))})";
const std::string kTwoRows = "pa.table({'q': [0, 0]})";

// _N_ counts rows from 1 here: row_is(1) matches only the first row of the first source.
Expression row_is(double n) { return bin(Op::Equal, name("_N_"), num(n)); }

// Trace of the first case: 0+1=1, then the missing x adds nothing so the total stays 1, then
// 1+2=3. In the case-insensitive case, "Total" and " TOTAL " share one target, so each row adds
// 11: 11, then 22.
INSTANTIATE_TEST_SUITE_P(
    SumStatement, AcrossRows,
    ::testing::Values(
        RowsCase{"a missing increment adds nothing", {kXs}, [] { return list(sum("total", name("x"))); }, {"total"},
                 {"total=1", "total=1", "total=3"}},
        RowsCase{"a stored missing value restarts from zero", {kXs},
                 [] { return list(assign("total", missing()), sum("total", num(5))); }, {"total"},
                 {"total=5", "total=5", "total=5"}},
        RowsCase{"the running value crosses sources", {kTwoRows, kTwoRows}, [] { return list(sum("n", num(1))); }, {"n"},
                 {"n=1", "n=2", "n=3", "n=4"}},
        RowsCase{"names ignore case", {kTwoRows}, [] { return list(sum("Total", num(1)), sum(" TOTAL ", num(10))); },
                 {"total"}, {"total=11", "total=22"}},
        RowsCase{"text increments that read as numbers", {kXs}, [] { return list(sum("total", name("t"))); }, {"total"},
                 {"total=1", "total=3", "error: SUM statement target 'total' requires a numeric increment: numeric "
                                        "value required, got 'x'"}},
        RowsCase{"a source column target starts from its cell", {kXs}, [] { return list(sum("x", num(1))); }, {"x"},
                 {"x=2", "x=1", "x=3"}},
        RowsCase{"a text target", {kXs}, [] { return list(sum("a", num(1))); }, {"a"},
                 {"error: SUM statement target 'a' requires a numeric target value: numeric value required, got 'a'"}},
        RowsCase{"a text value stored first", {kXs}, [] { return list(assign("total", text("z")), sum("total", num(1))); },
                 {"total"},
                 {"error: SUM statement target 'total' requires a numeric target value: numeric value required, got 'z'"}},
        RowsCase{"a nested target", {kXs}, [] { return list(sum("s", num(1))); }, {"s"},
                 {"error: complex access is unsupported for column 's' during SUM statement: nested source cell access "
                  "is unsupported for scalar conversion (source_id=SourceId(0), row=0, slot=3)"}},
        RowsCase{"increment errors are returned unchanged", {kXs}, [] { return list(sum("total", deferred("nope"))); },
                 {"total"}, {"error: nope"}}));

// The RETAIN cases show a value set on row 1 surviving into later rows, while without RETAIN the
// variable reads Null again on each new row.
INSTANTIATE_TEST_SUITE_P(
    Retain, AcrossRows,
    ::testing::Values(
        RowsCase{"a value from the first row stays", {kXs},
                 [] { return list(retain({"k"}), if_then(row_is(1), action(assign("k", num(7))))); }, {"k"},
                 {"k=7", "k=7", "k=7"}},
        RowsCase{"a missing value is saved too", {kXs},
                 [] {
                     // Row 2 stores a missing value, and RETAIN carries that Null forward instead
                     // of going back to 7.
                     return list(retain({"k"}), if_then(row_is(1), action(assign("k", num(7)))),
                                 if_then(row_is(2), action(assign("k", missing()))));
                 },
                 {"k"}, {"k=7", "k=Null", "k=Null"}},
        RowsCase{"a source column keeps its own values where present", {kXs}, [] { return list(retain({"x"})); }, {"x"},
                 {"x=1", "x=1", "x=2"}},
        RowsCase{"without RETAIN nothing carries over", {kXs},
                 [] { return list(if_then(row_is(1), action(assign("k", num(7))))); }, {"k"},
                 {"k=7", "k=Null", "k=Null"}},
        RowsCase{"deleted rows still save", {kXs},
                 [] {
                     // The block assigns and deletes only on row 1, yet rows 2 and 3 still see 3,
                     // so a deleted row's values are saved.
                     return list(retain({"k"}), if_then_do(row_is(1)), assign("k", num(3)), delete_(), end());
                 },
                 {"k"}, {"k=3", "k=3", "k=3"}},
        RowsCase{"values carry into the next source", {kTwoRows, kTwoRows},
                 [] { return list(retain({"k"}), if_then(row_is(1), action(assign("k", text("first"))))); }, {"k"},
                 {"k=Text(\"first\")", "k=Text(\"first\")", "k=Text(\"first\")", "k=Text(\"first\")"}},
        RowsCase{"a nested column cannot be retained", {kXs}, [] { return list(retain({"s"})); }, {"s"},
                 {"error: RETAIN value for column 's' must be scalar"}}));

TEST(RetainRestore, ASavedNestedValueIsRefused) {
    RuntimeRows rows({kXs}, {"k"});
    rows.start_source(0);
    rows.move_to_row(0);
    // Reads the struct cell of column s on row 0 and stores it under k, as if RETAIN had saved a
    // nested value.
    auto cell = runtime::get_stateful_owned_value(rows.state, "s");
    ASSERT_TRUE(cell && cell->has_value() && (*cell)->is_cell());
    rows.state.retained_values.emplace("k", **cell);
    const lowering::LoweredName name_entry{NameRef::from_written("k"), {}, std::nullopt};
    const lowering::LoweredName* names[] = {&name_entry};
    // Restoring k must convert the saved value to a scalar, and the nested cell fails that
    // conversion.
    auto restored = runtime::restore_retained_values(rows.state, names);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(),
              "RETAIN value for column 'k' is not scalar: nested source cell access is unsupported for scalar "
              "conversion (source_id=SourceId(0), row=0, slot=3)");
}

TEST(RetainRestore, EntriesAreKeptByTheNameAsWritten) {
    RuntimeRows rows({kTwoRows}, {"k"});
    rows.start_source(0);
    rows.move_to_row(0);
    // The saved entry is keyed by the spelling "K".
    rows.state.retained_values.emplace("K", ScalarValue::number(1));
    const lowering::LoweredName lower{NameRef::from_written("k"), {}, std::nullopt};
    const lowering::LoweredName upper{NameRef::from_written("K"), {}, std::nullopt};
    const lowering::LoweredName* only_lower[] = {&lower};
    // With only "k" written, the "K" entry is not found, so k stays Null even though the variable
    // matches without regard to case.
    ASSERT_TRUE(runtime::restore_retained_values(rows.state, only_lower));
    EXPECT_TRUE(rows.value_of("k").is_null());
    const lowering::LoweredName* both[] = {&lower, &upper};
    // Once "K" is among the written names, its entry is restored into the same variable, which
    // reads 1 under the name k.
    ASSERT_TRUE(runtime::restore_retained_values(rows.state, both));
    EXPECT_EQ(rows.value_of("k").as_number(), 1);
}

TEST(SumStatement, NeedsALogicalRowAndLeavesTheBaseOnFailure) {
    runtime::EvalRuntimeState state;
    Expression one = num(1);
    // A default EvalRuntimeState has no logical row, so resolving the target fails before any base
    // is recorded.
    auto status = runtime::execute_typed_sum(target("total"), one, state);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "logical row view is required for native value resolution");
    // A failed SUM leaves sum_bases untouched, and a target with no recorded base reads as 0.
    EXPECT_TRUE(state.sum_bases.empty());
    EXPECT_EQ(runtime::absent_sum_base(state, NameRef::from_written("total")), 0);
}

}  // namespace
}  // namespace vantrel::test
