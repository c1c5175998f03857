/*
 * Tests that each drive the runtime state through a RuntimeRows fixture over kTable's two rows.
 * They cover storing scalars under trimmed, upper-cased names, the next row dropping the previous
 * row's writes and added columns, _N_ counting on across sources, automatic values that resolve
 * without a column, a projected layout refusing new names, and what changes when no logical row
 * exists. All but the last two tests call start_source and then move_to_row before touching the
 * state.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/eval_runtime_state.hpp"
#include "support/runtime_row_fixture.hpp"

namespace vantrel::test {
namespace {

// Two rows: x holds floats, and s is a struct column whose second row is null. Lookups on s give a
// nested cell rather than a scalar.
constexpr const char* kTable = "pa.table({'x': [1.0, 2.0], 's': pa.array([{'f': 1}, None], pa.struct([('f', pa.int64())]))})";

// Joins the view's column names with commas, so a test can compare the whole layout, in order,
// against one string such as "x,s,total".
std::string column_names(const row_view::LogicalRowView& view) {
    std::string names;
    for (const auto& column : view.columns()) names += (names.empty() ? "" : ",") + column.name;
    return names;
}

// " total " is stored trimmed. The column shows the written spelling "total", while its binding
// name is upper-case "TOTAL". A second store under "TOTAL" reuses that column, so the layout stays
// "x,s,total". Reading it as "Total" then gives 2, which shows that names compare
// case-insensitively.
TEST(RuntimeState, StoringANewNameAddsATrimmedOwnedColumn) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, " total ", ScalarValue::number(1)));
    const auto& view = *rows.state.logical_row;
    EXPECT_EQ(column_names(view), "x,s,total");
    EXPECT_EQ(std::get<row_view::OwnedBinding>(view.columns().back().binding).binding_name, "TOTAL");
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "TOTAL", ScalarValue::number(2)));
    EXPECT_EQ(column_names(view), "x,s,total");
    EXPECT_EQ(rows.value_of("Total").as_number(), 2);
    EXPECT_TRUE(rows.state.runtime_scalars.contains("TOTAL"));
}

// The row's writes are y (a collected mutable name), X (overriding source column x) and extra (a
// new column). After move_to_row(1), y is null, x reads the source's 2.0 and extra is null. _N_ is
// 2 because it is 1-based, and _error_ is back to 0.
TEST(RuntimeState, ResetForgetsTheRowsWrites) {
    RuntimeRows rows({kTable}, {"y"});
    rows.start_source(0);
    rows.move_to_row(0);
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "y", ScalarValue::text("written")));
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "X", ScalarValue::number(100)));
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "extra", ScalarValue::number(5)));
    EXPECT_EQ(rows.value_of("x").as_number(), 100);
    rows.move_to_row(1);
    EXPECT_TRUE(rows.value_of("y").is_null());
    EXPECT_EQ(rows.value_of("x").as_number(), 2);
    EXPECT_TRUE(rows.value_of("extra").is_null());  // the column added during the previous row is gone
    EXPECT_FALSE(rows.state.runtime_scalars.contains("Y"));
    EXPECT_EQ(rows.value_of("_N_").as_number(), 2);
    EXPECT_EQ(rows.value_of("_error_").as_number(), 0);
}

// Each source has two rows. The first row of the second source therefore has _N_ = 3, so
// start_source does not restart the count.
TEST(RuntimeState, RowNumbersRunAcrossSources) {
    RuntimeRows rows({kTable, kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    rows.move_to_row(1);
    rows.start_source(1);
    rows.move_to_row(0);
    EXPECT_EQ(rows.value_of("_N_").as_number(), 3);
}

// "first.x" is stored as "FIRST.X". A blank name fails, and the error quotes the name as written,
// spaces included.
TEST(RuntimeState, AutomaticValuesAnswerWithoutAColumn) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    ASSERT_TRUE(runtime::set_automatic_scalar(rows.state, "first.x", ScalarValue::boolean(true)));
    EXPECT_TRUE(rows.value_of("FIRST.X").as_bool());
    EXPECT_TRUE(rows.state.automatic_scalars.contains("FIRST.X"));
    auto blank = runtime::set_automatic_scalar(rows.state, "  ", ScalarValue::boolean(true));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "invalid logical column alias '  ': logical name must not be empty");
}

// An unknown name is a success holding an empty optional, not an error. A blank name is an error,
// and s yields a cell value.
TEST(RuntimeState, OwnedValueLookup) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    auto absent = runtime::get_stateful_owned_value(rows.state, "nosuch");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    auto cell = runtime::get_stateful_owned_value(rows.state, "s");
    ASSERT_TRUE(cell && cell->has_value());
    EXPECT_TRUE((*cell)->is_cell());
    auto empty_name = runtime::get_stateful_owned_value(rows.state, " ");
    ASSERT_FALSE(empty_name);
    EXPECT_EQ(empty_name.error(), "invalid logical column alias ' ': logical name must not be empty");
}

// Projecting with three empty lists fixes the layout. A new name is then refused, and the error
// quotes its untrimmed spelling. The existing column x can still be written as "X".
TEST(RuntimeState, AFrozenLayoutRefusesNewNames) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    ASSERT_TRUE(rows.state.logical_row->project_columns({}, {}, {}));
    auto refused = runtime::store_runtime_scalar(rows.state, " zz ", ScalarValue::number(1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "logical column ' zz ' is not visible and cannot be written");
    EXPECT_TRUE(runtime::store_runtime_scalar(rows.state, "X", ScalarValue::number(1)));
}

// A default state has no logical row. Storing still fills runtime_scalars, and
// reset_automatic_scalars clears them and sets _N_ to the given 4. Reading an owned value,
// however, needs the logical row.
TEST(RuntimeState, WithoutALogicalRowOnlyTheFlatMapsChange) {
    runtime::EvalRuntimeState state;
    ASSERT_TRUE(runtime::store_runtime_scalar(state, " v ", ScalarValue::number(1)));
    EXPECT_TRUE(state.runtime_scalars.contains("V"));
    ASSERT_TRUE(runtime::reset_automatic_scalars(state, 4));
    EXPECT_FALSE(state.runtime_scalars.contains("V"));
    EXPECT_EQ(state.automatic_scalars.find("_N_")->scalar()->as_number(), 4);
    auto lookup = runtime::get_stateful_owned_value(state, "v");
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error(), "logical row view is required for runtime value resolution");
}

// Redefining "a" with the same list leaves find returning the same address. A different list
// replaces it, and element names are upper-cased. find("A") is null, so array names are matched as
// written.
TEST(RuntimeState, ArrayDefinitionsReplaceEarlierOnes) {
    runtime::ArrayRegistry arrays;
    arrays.define("a", std::vector<std::string>{"x", "y"});
    const auto* first = arrays.find("a");
    arrays.define("a", std::vector<std::string>{"x", "y"});
    EXPECT_EQ(arrays.find("a"), first);
    arrays.define("a", std::vector<std::string>{"z"});
    ASSERT_EQ(arrays.find("a")->size(), 1u);
    EXPECT_EQ(arrays.find("a")->front().normalized, "Z");
    EXPECT_EQ(arrays.find("A"), nullptr);
}

}  // namespace
}  // namespace vantrel::test
