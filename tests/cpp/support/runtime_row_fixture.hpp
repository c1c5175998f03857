#pragma once
// An execution state over real input rows: pyarrow tables become registered sources, each source gets
// its logical row with the program's mutable columns, and the fixture moves from row to row the way
// the row loop does (layout reset, row counter, automatic values).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../sources_test_support.hpp"
#include "expressions/scalar_render.hpp"
#include "row_view/source_row_schema.hpp"
#include "runtime/eval_runtime_state.hpp"

namespace vantrel::test {

class RuntimeRows {
public:
    // One source per pyarrow data expression, in SET order.
    explicit RuntimeRows(const std::vector<std::string>& data_expressions,
                         std::vector<std::string> mutable_columns = {}) {
        sources_ = sources_testing::register_sources(data_expressions);
        state.source_registry = sources_.registry;
        mutable_columns_ = std::move(mutable_columns);
    }

    // Installs source `index` and positions it at its first row; returns false without rows.
    void start_source(std::size_t index) {
        const sources::CursorPtr& cursor = sources_.cursors.at(index);
        state.current_cursor = cursor;
        auto view = row_view::build_logical_row_schema_view(sources_.registry, cursor);
        ASSERT_TRUE(view) << view.error();
        for (const std::string& name : mutable_columns_) ASSERT_TRUE(view->ensure_owned_column(name));
        base_columns_ = view->column_count();
        state.logical_row = std::move(*view);
    }

    void move_to_row(std::size_t row) {
        state.current_row = row;
        state.logical_row->reset_row_layout(row, base_columns_);
        ++row_number_;
        ASSERT_TRUE(runtime::reset_automatic_scalars(state, row_number_));
    }

    std::size_t row_count(std::size_t source) const { return sources_.cursors.at(source)->row_count(); }

    // The variable's value in the current row: Null when it resolves to nothing, its diagnostic
    // rendering in failures.
    ScalarValue value_of(std::string_view name) const {
        auto value = runtime::get_stateful_owned_value(state, name);
        EXPECT_TRUE(value) << value.error();
        if (!value || !value->has_value()) return ScalarValue::null();
        const ScalarValue* scalar = (*value)->scalar();
        EXPECT_NE(scalar, nullptr) << name << " holds a nested cell";
        return scalar ? *scalar : ScalarValue::null();
    }

    runtime::EvalRuntimeState state;

private:
    sources_testing::RegisteredSources sources_;
    std::vector<std::string> mutable_columns_;
    std::size_t base_columns_ = 0;
    std::uint64_t row_number_ = 0;
};

// Values compare structurally, except that two not-a-numbers count as equal, so expected results
// can be written as values.
inline bool same_value(const ScalarValue& a, const ScalarValue& b) {
    if (a.is(ScalarKind::Number) && b.is(ScalarKind::Number) && std::isnan(a.as_number()) && std::isnan(b.as_number())) {
        return true;
    }
    if (a.is(ScalarKind::Number) && b.is(ScalarKind::Number) && a.as_number() == 0 && b.as_number() == 0) {
        return std::signbit(a.as_number()) == std::signbit(b.as_number());
    }
    return a == b;
}

inline std::string shown(const ScalarValue& value) { return diagnostic_rendering(value); }

}  // namespace vantrel::test
