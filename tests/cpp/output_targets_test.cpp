// Collectors per output target: creation from the handoff plan, shaping from logical rows, and rows
// projected and appended to them.

#include <gtest/gtest.h>

#include "expressions/scalar_render.hpp"
#include "output/output_targets.hpp"
#include "output/projection.hpp"
#include "output_row_support.hpp"

namespace vantrel::output {
namespace {

using testing_support::OutputRowTest;

std::vector<std::string> column_names(const OutputBuilderAccumulator& collector) {
    std::vector<std::string> names;
    for (const OutputColumn& column : collector.columns()) names.push_back(column.name);
    return names;
}

// Every collected value of a column in its diagnostic rendering, or "cell" for a cell reference.
std::vector<std::string> rendered(const OutputColumn& column) {
    std::vector<std::string> values;
    for (std::size_t row = 0; row < column.values.size(); ++row) {
        cells::OwnedValue value = column.values.value_at(row);
        values.push_back(value.is_cell() ? "cell" : diagnostic_rendering(*value.scalar()));
    }
    return values;
}

class OutputTargetsTest : public OutputRowTest {
protected:
    OutputCollectors collectors_for(const std::string& plan, std::vector<std::string> targets) {
        py::Ref plan_object = eval(plan);
        auto collectors = initialize_output_builders(plan_object.get(), targets, registry_);
        EXPECT_TRUE(collectors) << (collectors ? "" : collectors.error());
        return std::move(*collectors);
    }
    ProjectionLists none_;
    AutomaticNames no_automatic_;
};

TEST_F(OutputTargetsTest, PlanWithoutHandoffGivesOpenCollectors) {
    // An empty dict, a dict whose handoff plan is None, and an object with no such attribute all
    // count as having no plan, so each gives collectors whose shape comes later from the rows.
    for (const char* plan : {"{}", "{'output_handoff_plan': None}", "type('P', (), {})()"}) {
        OutputCollectors collectors = collectors_for(plan, {"out", "Other"});
        ASSERT_EQ(collectors.size(), 2u) << plan;
        // Target lookup in the collector set is exact on case: "Other" is found but "other" is
        // not.
        ASSERT_NE(collectors.find("Other"), nullptr);
        EXPECT_EQ(collectors.find("other"), nullptr);
        // With no projected list a collector starts open: it has no fixed columns and no columns
        // until rows shape it.
        EXPECT_FALSE(collectors.find("out")->fixed_columns());
        EXPECT_TRUE(collectors.find("out")->columns().empty());
    }
    // A null plan pointer is accepted as well and still gives a collector for each requested
    // target.
    auto without_plan = initialize_output_builders(nullptr, {"out"}, registry_);
    ASSERT_TRUE(without_plan);
    EXPECT_NE(without_plan->find("out"), nullptr);
}

TEST_F(OutputTargetsTest, PlanErrorsNameTheirEntry) {
    py::Ref plan = eval("{'output_handoff_plan': {'projected_columns_by_target': None}}");
    auto collectors = initialize_output_builders(plan.get(), {"out"}, registry_);
    ASSERT_FALSE(collectors);
    // A None mapping fails while reading the target's entry, and the error names the entry with
    // the target in brackets.
    EXPECT_TRUE(collectors.error().starts_with("failed to read 'projected_columns_by_target[out]': ")) << collectors.error();

    // A string where a list of names is expected passes the read but fails deserialization, and
    // that error names the target.
    plan = eval("{'output_handoff_plan': {'projected_columns_by_target': {'out': 'ab'}}}");
    collectors = initialize_output_builders(plan.get(), {"out"}, registry_);
    ASSERT_FALSE(collectors);
    EXPECT_TRUE(collectors.error().starts_with("failed to deserialize projected columns for 'out': ")) << collectors.error();
}

TEST_F(OutputTargetsTest, ProjectedColumnsFixTheShape) {
    // The plan fixes "out" to X, y, X while "open" has no entry; the source below has x and z, so
    // the two targets must shape the same row differently.
    OutputCollectors collectors = collectors_for(
        "{'output_handoff_plan': {'projected_columns_by_target': {'out': ['X', 'y', 'X']}}}", {"out", "open"});
    auto source = add_source("pa.table({'x': [1, 2], 'z': ['a', 'b']})");
    auto view = view_of(source);
    for (const char* target : {"out", "open"}) {
        ASSERT_TRUE(append_projected_row_to_target(collectors, target, &view, none_, none_, no_automatic_));
    }
    const OutputBuilderAccumulator& fixed = *collectors.find("out");
    EXPECT_TRUE(fixed.fixed_columns());
    // The duplicate projected name is collected once.
    EXPECT_EQ(column_names(fixed), (std::vector<std::string>{"X", "y"}));
    // "X" takes the value of input column x, so projected names find input columns ignoring case.
    EXPECT_EQ(rendered(fixed.columns()[0]), (std::vector<std::string>{"Integer(1)"}));
    // "y" has no input column and is collected as Null, while the input column z is left out of
    // the fixed target.
    EXPECT_EQ(rendered(fixed.columns()[1]), (std::vector<std::string>{"Null"}));
    // The open target takes its shape from the row and keeps the source's own spelling.
    EXPECT_EQ(column_names(*collectors.find("open")), (std::vector<std::string>{"x", "z"}));
}

TEST_F(OutputTargetsTest, NewColumnsAreBackFilledAndCaseVariantsMerge) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    auto first = add_source("pa.table({'Age': [30, 40]})");
    auto second = add_source("pa.table({'AGE': [50], 'name': ['n']})");
    auto first_view = view_of(first);
    auto second_view = view_of(second);
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &first_view, none_, none_, no_automatic_));
    // Moves the first view to row 1 of its source with the same column count, so the second append
    // collects 40.
    first_view.reset_row_layout(1, first_view.column_count());
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &first_view, none_, none_, no_automatic_));
    // The second source spells the column "AGE" and brings a new column "name".
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &second_view, none_, none_, no_automatic_));
    const OutputBuilderAccumulator& collector = *collectors.find("out");
    // "AGE" merges into the existing "Age" column, which keeps its first spelling, and "name" is
    // added after it.
    EXPECT_EQ(column_names(collector), (std::vector<std::string>{"Age", "name"}));
    EXPECT_EQ(rendered(collector.columns()[0]), (std::vector<std::string>{"Integer(30)", "Integer(40)", "Integer(50)"}));
    // The new column is back-filled with Null for the two rows collected before it existed: 30,
    // 40, 50 against Null, Null, "n".
    EXPECT_EQ(rendered(collector.columns()[1]), (std::vector<std::string>{"Null", "Null", "Text(\"n\")"}));
    EXPECT_EQ(collector.row_count(), 3u);
}

TEST_F(OutputTargetsTest, DifferentlyTypedSourcesCannotShareAColumn) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    auto numbers = add_source("pa.table({'A': pa.array([1], pa.int64())})");
    auto same_type = add_source("pa.table({'a': pa.array([2], pa.int64())})");
    auto texts = add_source("pa.table({'a': ['x']})");
    // An empty automatic-name list, so every input column is a candidate output column.
    auto automatic = AutomaticNames(std::vector<std::string>{});
    // "A" from one int64 source and "a" from another int64 source fall into one column, since
    // names match ignoring case.
    ASSERT_TRUE(ensure_output_target_shape_from_view(collectors, "out", view_of(numbers), none_, none_, automatic));
    ASSERT_TRUE(ensure_output_target_shape_from_view(collectors, "out", view_of(same_type), none_, none_, automatic));
    // A string source for the same name is refused; the error names the column in the spelling of
    // the refused source.
    auto clash = ensure_output_target_shape_from_view(collectors, "out", view_of(texts), none_, none_, automatic);
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error(), "output column 'a' has incompatible source field ownership");

    // Target lookup here is also exact on case: "OUT" is not declared even though "out" is.
    auto unknown = ensure_output_target_shape_from_view(collectors, "OUT", view_of(numbers), none_, none_, automatic);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "output target is not declared: OUT");
}

TEST_F(OutputTargetsTest, AutomaticNamesNeverBecomeColumns) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    auto source = add_source("pa.table({'x': [1], 'In_A': [True], 'first_g': [False]})");
    // Automatic names match ignoring case: "in_a" removes In_A and "FIRST_G" removes first_g,
    // leaving only x.
    AutomaticNames automatic(std::vector<std::string>{"in_a", "FIRST_G"});
    ASSERT_TRUE(ensure_output_target_shape_from_view(collectors, "out", view_of(source), none_, none_, automatic));
    EXPECT_EQ(column_names(*collectors.find("out")), (std::vector<std::string>{"x"}));
}

TEST_F(OutputTargetsTest, ProgramThenTargetListsShapeTheRow) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    auto source = add_source("pa.table({'a': [1], 'b': [2], 'c': [3]})");
    auto view = view_of(source);
    // Writes B = 20 into the row's owned values; the input b holds 2, so the result shows which
    // value is collected.
    view.owned_values().set("B", ScalarValue::integer(20));
    // The program's lists drop C and rename a to first; the target's lists keep FIRST and b and
    // rename B to second.
    ProjectionLists program{{}, {"C"}, {{"a", "first"}}};
    ProjectionLists target{{"FIRST", "b"}, {}, {{"B", "second"}}};
    // The program lists apply before the target lists, so the target keeps FIRST, the name made by
    // the program's rename, matched ignoring case.
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &view, program, target, no_automatic_));
    const OutputBuilderAccumulator& collector = *collectors.find("out");
    // a becomes first, b is kept and renamed to second, and c is dropped by the program before the
    // target's keep list would.
    EXPECT_EQ(column_names(collector), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(rendered(collector.columns()[0]), (std::vector<std::string>{"Integer(1)"}));
    // The written value follows its column through the rename.
    EXPECT_EQ(rendered(collector.columns()[1]), (std::vector<std::string>{"Integer(20)"}));
    // The caller's row keeps its own layout.
    EXPECT_EQ(view.column_count(), 3u);
    EXPECT_FALSE(view.layout_frozen());
}

TEST_F(OutputTargetsTest, AppendFailures) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    auto source = add_source("pa.table({'a': [1], 'b': [2]})");
    auto view = view_of(source);

    auto unknown = append_projected_row_to_target(collectors, "nope", &view, none_, none_, no_automatic_);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "output target is not declared: nope");

    // A null view is refused with its own error, before any projection is tried.
    auto no_view = append_projected_row_to_target(collectors, "out", nullptr, none_, none_, no_automatic_);
    ASSERT_FALSE(no_view);
    EXPECT_EQ(no_view.error(), "logical row view is required for output projection");

    // Renaming a to b while b is still present gives two columns named b; the error shows the key
    // in upper case as 'B'.
    ProjectionLists collide{{"a", "b"}, {}, {{"a", "b"}}};
    auto collision = append_projected_row_to_target(collectors, "out", &view, collide, none_, no_automatic_);
    ASSERT_FALSE(collision);
    EXPECT_EQ(collision.error(), "logical column name collision for 'B': 'b' and 'b'");
    // The failed appends leave the collector with no row.
    EXPECT_EQ(collectors.find("out")->row_count(), 0u);
}

TEST_F(OutputTargetsTest, NestedCellsStayReferences) {
    OutputCollectors collectors = collectors_for("{}", {"out"});
    // Column s is a struct, so its value is read as a nested cell, not a scalar.
    auto source = add_source("pa.table({'s': pa.array([{'f': 1}, {'f': 2}]), 'n': [1, 2]})");
    auto view = view_of(source);
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &view, none_, none_, no_automatic_));
    // Writing null to S replaces the cell reference with a scalar for the next append.
    view.owned_values().set("S", ScalarValue::null());
    view.reset_row_layout(1, view.column_count());
    ASSERT_TRUE(append_projected_row_to_target(collectors, "out", &view, none_, none_, no_automatic_));
    const OutputColumn& nested = collectors.find("out")->columns()[0];
    // The first row keeps a cell reference and the second a Null, and has_cell is true because of
    // that first row.
    EXPECT_EQ(rendered(nested), (std::vector<std::string>{"cell", "Null"}));
    EXPECT_TRUE(nested.values.has_cell());
}

TEST_F(OutputTargetsTest, ResolvedLogicalValues) {
    auto source = add_source("pa.table({'a': [7], 's': pa.array([[1]])})");
    auto view = view_of(source);
    // Names are trimmed and matched ignoring case, so " A " finds a.
    auto visible = resolve_logical_value(view, " A ");
    ASSERT_TRUE(visible);
    EXPECT_EQ(diagnostic_rendering(*visible->scalar()), "Integer(7)");
    // An unknown name resolves to a null scalar rather than to an error.
    auto missing = resolve_logical_value(view, "zz");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->scalar()->is_null());
    // The list column comes back as a cell, not a scalar.
    auto cell = resolve_logical_value(view, "s");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->is_cell());
    // A name that is empty after trimming is the only failing lookup here, and the error quotes it
    // untrimmed.
    auto blank = resolve_logical_value(view, "  ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "invalid logical column alias '  ': logical name must not be empty");
}

// One lookup: the requested name and the name it should resolve to, which is the requested name
// itself when nothing declared matches.
struct TargetNameCase {
    const char* name;
    const char* expected;
};

TEST(OutputTargetNames, ResolveAgainstDeclaredIgnoringCaseThenByKey) {
    const std::vector<std::string> declared{"Out", "OUT2", "Straße", "work.sales", "WORK"};
    // Case is folded fully, so STRASSE and STRAßE both find Straße, and a leading blank is
    // trimmed; SALES finds work.sales by its part after the dot, and work finds WORK by its whole
    // name rather than work.sales; work.out2 finds OUT2 through its part after the dot, while
    // other.sales and unknown come back unchanged.
    const TargetNameCase cases[] = {
        {"out", "Out"}, {"OUT", "Out"}, {"out2", "OUT2"}, {"STRASSE", "Straße"}, {"STRAßE", "Straße"},
        {"unknown", "unknown"}, {" out", "Out"}, {"SALES", "work.sales"}, {"Work.Sales", "work.sales"},
        {"work", "WORK"}, {"work.out2", "OUT2"}, {"other.sales", "other.sales"},
    };
    for (const TargetNameCase& c : cases) {
        EXPECT_EQ(resolve_declared_target_name(c.name, declared), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vantrel::output
