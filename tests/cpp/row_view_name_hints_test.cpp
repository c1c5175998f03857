// Remembered lookups: a name's hints may be stale in every way the row loop can make them stale (a
// table copied, moved, refilled with other names; a layout that grew, shrank or was projected; one
// name looked up in many tables), and resolution must still give exactly what a plain lookup gives.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expressions/expression.hpp"
#include "row_view/logical_row_view.hpp"
#include "row_view/source_row_schema.hpp"
#include "row_view/value_table.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

using row_view::LogicalRowView;
using row_view::NameLookupHints;
using row_view::ValueTable;

double number_in(const ValueTable& table, std::string_view key, NameLookupHints& hints) {
    const cells::OwnedValue* value = table.find(key, hints);
    EXPECT_NE(value, nullptr) << key;
    return value != nullptr ? value->scalar()->as_number() : -1;
}

TEST(ValueTableHints, StaleHintsNeverGiveAnotherNamesValue) {
    NameLookupHints x_hints;
    NameLookupHints y_hints;
    ValueTable table;
    table.set("X", x_hints, ScalarValue::number(1));
    table.set("Y", y_hints, ScalarValue::number(2));
    EXPECT_EQ(number_in(table, "X", x_hints), 1);

    // Another table whose slot 0 holds a different name: X's hint must not match it.
    ValueTable other;
    other.set("Y", ScalarValue::number(20));
    other.set("X", ScalarValue::number(10));
    EXPECT_EQ(number_in(other, "X", x_hints), 10);
    EXPECT_EQ(number_in(table, "X", x_hints), 1);

    // A copy assigned from a table of other names takes their slots.
    ValueTable copy = table;
    EXPECT_EQ(number_in(copy, "X", x_hints), 1);
    copy = other;
    EXPECT_EQ(number_in(copy, "X", x_hints), 10);
    EXPECT_EQ(number_in(copy, "Y", y_hints), 20);

    // A moved-from table is empty, whatever its hints said.
    ValueTable moved = std::move(copy);
    EXPECT_EQ(copy.find("X", x_hints), nullptr);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(number_in(moved, "X", x_hints), 10);
}

TEST(ValueTableHints, RemembersAbsenceOnlyUntilTheNameArrives) {
    NameLookupHints hints;
    ValueTable table;
    table.set("A", ScalarValue::number(1));
    EXPECT_EQ(table.find("Z", hints), nullptr);
    table.set("B", ScalarValue::number(2));
    EXPECT_EQ(table.find("Z", hints), nullptr);
    table.set("Z", ScalarValue::number(3));
    EXPECT_EQ(number_in(table, "Z", hints), 3);

    // Cleared values are absent although their slots remain; erased ones too.
    table.clear();
    EXPECT_EQ(table.find("Z", hints), nullptr);
    table.set("Z", hints, ScalarValue::number(4));
    EXPECT_EQ(number_in(table, "Z", hints), 4);
    table.erase("Z");
    EXPECT_EQ(table.find("Z", hints), nullptr);
}

TEST(ValueTableHints, OneNameAcrossMoreTablesThanLanes) {
    NameLookupHints hints;
    std::vector<ValueTable> tables(NameLookupHints::kLanes + 3);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        tables[i].set("PAD" + std::to_string(i), ScalarValue::number(0));
        tables[i].set("N", hints, ScalarValue::number(static_cast<double>(i)));
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(number_in(tables[i], "N", hints), static_cast<double>(i));
    }
}

TEST(LogicalRowHints, ColumnHintsFollowLayoutChanges) {
    auto sources = sources_testing::register_sources({"pa.table({'a': [1, 2], 'b': [3, 4]})"});
    auto built = row_view::build_logical_row_schema_view(sources.registry, sources.cursors[0]);
    ASSERT_TRUE(built) << built.error();
    LogicalRowView view = std::move(*built);
    const NameRef b = NameRef::from_written("b");
    const NameRef c = NameRef::from_written("c");

    auto value_of = [](const LogicalRowView& row, const NameRef& name) -> std::optional<ScalarValue> {
        auto resolved = row.resolve(name);
        EXPECT_TRUE(resolved) << resolved.error().message();
        if (!resolved || !*resolved) return std::nullopt;
        return **(*resolved)->as_scalar();
    };

    EXPECT_EQ(value_of(view, b), ScalarValue::integer(3));
    EXPECT_EQ(value_of(view, c), std::nullopt);

    // c becomes visible: the remembered absence must not hide it.
    ASSERT_TRUE(view.ensure_owned_column(c));
    view.owned_values().set(c.normalized, ScalarValue::number(9));
    EXPECT_EQ(value_of(view, c), ScalarValue::number(9));

    // The layout shrinks again on the next row.
    view.reset_row_layout(1, 2);
    view.reset_values_for_row();
    EXPECT_EQ(value_of(view, c), std::nullopt);
    EXPECT_EQ(value_of(view, b), ScalarValue::integer(4));

    // A projection that drops a moves b to position 0 of another layout.
    LogicalRowView projected = view;
    const std::vector<std::string> drop{"a"};
    ASSERT_TRUE(projected.project_columns({}, drop, {}));
    EXPECT_EQ(value_of(projected, b), ScalarValue::integer(4));
    EXPECT_EQ(value_of(view, b), ScalarValue::integer(4));
    EXPECT_EQ(projected.column_position(b.normalized), std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace vantrel
