#pragma once
// Logical rows over real input data for output tests: sources are pyarrow tables imported through
// their Arrow C streams and registered in one execution registry.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output_python_support.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"
#include "row_view/logical_row_view.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::testing_support {

class OutputRowTest : public PythonTest {
protected:
    void SetUp() override {
        PythonTest::SetUp();
        run("import pyarrow as pa\nimport datetime, decimal");
        registry_ = std::make_shared<sources::ExecutionSourceRegistry>();
    }

    // Registers the table that `expression` evaluates to (with pyarrow as `pa`).
    sources::SourceId add_source(const std::string& expression) {
        py::Ref capsule = eval("(" + expression + ").__arrow_c_stream__()");
        EXPECT_TRUE(capsule);
        auto cursor = row_cursor::NativeArrowRowCursor::from_arrow_stream(capsule.get());
        EXPECT_TRUE(cursor) << (cursor ? "" : cursor.error());
        return registry_->register_source(std::move(*cursor));
    }

    // The row of a source with every input column bound to its slot, at row 0.
    row_view::LogicalRowView view_of(sources::SourceId id) {
        const auto& cursor = *registry_->find(id);
        std::vector<row_view::LogicalColumn> columns;
        for (std::size_t slot = 0; slot < cursor->column_names().size(); ++slot) {
            columns.push_back({cursor->column_names()[slot], row_view::SourceBinding{id, slot}});
        }
        auto view = row_view::LogicalRowView::from_schema(registry_, std::move(columns));
        EXPECT_TRUE(view) << (view ? "" : view.error().message());
        return std::move(*view);
    }

    sources::RegistryPtr registry_;
};

}  // namespace vantrel::testing_support
