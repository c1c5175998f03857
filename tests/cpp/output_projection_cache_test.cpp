// The cached projection must show every row exactly as a fresh projection of that row would: same
// columns, same values, also when written values follow renamed columns and when the row's layout
// changes between rows or sources.

#include <gtest/gtest.h>

#include "expressions/scalar_render.hpp"
#include "output/projection.hpp"
#include "output/projection_cache.hpp"
#include "output_row_support.hpp"

namespace vantrel::output {
namespace {

// Every visible column of a view with its value, or the error of its resolution.
std::string describe(const row_view::LogicalRowView& view) {
    std::string text;
    for (const row_view::LogicalColumn& column : view.columns()) {
        text += column.name + "=";
        auto value = resolve_logical_value(view, column.name);
        if (!value) {
            text += "<" + value.error() + ">";
        } else if (value->is_cell()) {
            text += "cell";
        } else {
            text += diagnostic_rendering(*value->scalar());
        }
        text += "; ";
    }
    return text;
}

struct CacheCase {
    const char* label;
    ProjectionLists program;
    ProjectionLists target;
};

class ProjectionCacheTest : public testing_support::OutputRowTest {};

TEST_F(ProjectionCacheTest, MatchesFreshProjectionRowAfterRow) {
    const CacheCase cases[] = {
        {"keep and drop", {{"a", "b", "w"}, {}, {}}, {{}, {"B"}, {}}},
        {"rename onto a written name", {{}, {}, {{"a", "w"}}}, {}},
        {"swap", {{}, {}, {{"a", "b"}, {"b", "a"}}}, {}},
        {"rename twice", {{}, {}, {{"a", "m"}}}, {{}, {}, {{"M", "z"}, {"w", "a"}}}},
        {"target only", {}, {{"w", "a"}, {}, {{"w", "q"}}}},
        {"collision", {{}, {}, {{"a", "b"}}}, {}},
    };
    for (const CacheCase& c : cases) {
        auto first = add_source("pa.table({'a': [1, 2, 3, 4, 5, 6, 7], 'b': ['x', 'y', 'z', 'u', 'v', 's', 't']})");
        auto second = add_source("pa.table({'b': ['p'], 'a': [9]})");
        ProjectionCache cache;
        for (auto source : {first, second}) {
            auto view = view_of(source);
            const std::size_t base = view.column_count();
            for (std::size_t row = 0; row < registry_->find(source)->get()->row_count(); ++row) {
                view.reset_row_layout(row, base);
                view.reset_values_for_row();
                // Runs of rows share a layout (a new column on rows 2 and 3, 6 and 7) and write different
                // values: input overrides on even rows, the new column, a text now and then.
                if (row / 2 % 2 == 1) {
                    ASSERT_TRUE(view.ensure_owned_column("w"));
                    view.owned_values().set("W", ScalarValue::integer(static_cast<std::int64_t>(row) * 10));
                }
                if (row % 2 == 0) view.owned_values().set("A", ScalarValue::number(0.5 + static_cast<double>(row)));
                if (row % 3 == 0) view.owned_values().set("B", ScalarValue::text("written" + std::to_string(row)));
                auto fresh = project_output_view(view, c.program, c.target);
                auto cached = cache.project(view, c.program, c.target);
                ASSERT_EQ(fresh.has_value(), cached.has_value()) << c.label << " row " << row;
                if (!fresh) {
                    EXPECT_EQ(fresh.error(), cached.error()) << c.label;
                    continue;
                }
                EXPECT_EQ(describe(**cached), describe(fresh->view())) << c.label << " row " << row;
                EXPECT_TRUE((*cached)->layout_frozen());
            }
        }
    }
}

TEST_F(ProjectionCacheTest, NoListsMeansTheRowItself) {
    auto source = add_source("pa.table({'a': [1]})");
    auto view = view_of(source);
    ProjectionCache cache;
    auto projected = cache.project(view, ProjectionLists{}, ProjectionLists{});
    ASSERT_TRUE(projected);
    EXPECT_EQ(*projected, &view);
}

}  // namespace
}  // namespace vantrel::output
