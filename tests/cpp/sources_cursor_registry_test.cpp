// The source registry (ids, lookups, prepared MERGE) and the row cursor (id and registry assignment,
// slot order validation, cell reads as values or nested cell references).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "row_cursor/native_arrow_row_cursor.hpp"
#include "sources/execution_source_registry.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using row_cursor::NativeArrowRowCursor;
using sources::ExecutionSourceRegistry;
using sources::SourceId;
using sources_testing::register_sources;
using sources_testing::view_of;

// Wraps the view that view_of builds from the given pyarrow expression in a new cursor. The tests
// below expect a cursor made this way to start with no source id and no registry handle.
std::shared_ptr<NativeArrowRowCursor> cursor_of(const std::string& data) {
    return std::make_shared<NativeArrowRowCursor>(view_of(data));
}

// ---- registry -----------------------------------------------------------------------------------

TEST(SourceRegistry, IdsAreDenseInRegistrationOrder) {
    // Registration hands out ids 0, 1 and 2 in call order. Each cursor is kept in the vector so
    // that each lookup can be compared against the object that was registered.
    ExecutionSourceRegistry registry;
    std::vector<sources::CursorPtr> cursors;
    for (int i = 0; i < 3; ++i) {
        cursors.push_back(cursor_of("pa.table({'a': [1]})"));
        // register_source returns the id itself rather than a result, so the i-th registration is
        // expected to yield SourceId(i) with no gaps.
        EXPECT_EQ(registry.register_source(cursors.back()), SourceId(i));
    }
    for (int i = 0; i < 3; ++i) {
        auto cursor = registry.lookup(SourceId(i));
        ASSERT_TRUE(cursor);
        // Comparing the underlying pointers checks that the registry hands back the very cursor
        // object that was registered, not an equal one.
        EXPECT_EQ(cursor->get(), cursors[i].get());
    }
    // With three sources registered, id 3 is one past the end. lookup reports this as an error
    // carrying the id's printed form, while find simply returns null.
    auto missing = registry.lookup(SourceId(3));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "invalid source id: SourceId(3)");
    EXPECT_EQ(registry.find(SourceId(3)), nullptr);
}

TEST(SourceRegistry, OnlyOnePreparedMergeSource) {
    ExecutionSourceRegistry registry;
    // The plain source takes id 0, so the prepared MERGE source is expected to get the next dense
    // id, 1.
    registry.register_source(cursor_of("pa.table({'a': [1]})"));
    auto first = registry.register_prepared_merge(cursor_of("pa.table({'a': [1]})"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, SourceId(1));
    EXPECT_EQ(registry.prepared_merge_source(), SourceId(1));

    // A second prepared MERGE registration is refused. The size check shows that it adds no entry,
    // and the first MERGE id stays recorded.
    auto second = registry.register_prepared_merge(cursor_of("pa.table({'a': [1]})"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "prepared MERGE source is already registered");
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.prepared_merge_source(), SourceId(1));
}

// ---- id and registry assignment ------------------------------------------------------------------

TEST(RowCursor, AnIdOnceGivenNeverChanges) {
    auto cursor = cursor_of("pa.table({'a': [1]})");
    EXPECT_EQ(cursor->source_id(), std::nullopt);
    EXPECT_TRUE(cursor->assign_source_id(SourceId(0)));
    // Assigning the id the cursor already holds succeeds again. Only a different id is refused,
    // and the original id is kept.
    EXPECT_TRUE(cursor->assign_source_id(SourceId(0)));
    auto refused = cursor->assign_source_id(SourceId(1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "source cursor already belongs to source id SourceId(0)");
    EXPECT_EQ(cursor->source_id(), SourceId(0));
}

TEST(RowCursor, RegistryHandleMustBeLive) {
    auto cursor = cursor_of("pa.table({'a': [1]})");
    // A default-constructed weak pointer and one whose registry has been destroyed get the same
    // message. Neither leaves a handle on the cursor.
    EXPECT_EQ(cursor->assign_source_registry(sources::RegistryWeakPtr()).error(), "source registry was already released");
    sources::RegistryWeakPtr released;
    {
        // The registry is destroyed when this block ends, so the weak pointer copied from it is
        // expired afterwards.
        auto registry = std::make_shared<ExecutionSourceRegistry>();
        released = registry;
    }
    EXPECT_EQ(cursor->assign_source_registry(released).error(), "source registry was already released");
    EXPECT_FALSE(cursor->registry().has_value());

    auto registry = std::make_shared<ExecutionSourceRegistry>();
    // A live registry is accepted. registry() then holds a weak handle that locks to the same
    // object.
    EXPECT_TRUE(cursor->assign_source_registry(registry));
    ASSERT_TRUE(cursor->registry().has_value());
    EXPECT_EQ(cursor->registry()->lock(), registry);
}

// ---- slot order ----------------------------------------------------------------------------------

struct SlotOrderCase {
    // Declared names of row_loop_plan.source_slot_order; the cursor's columns must not contradict
    // their relative order.
    std::vector<std::string> declared;
    // Column names of the table built for this case; every column holds the single value 1.
    std::vector<std::string> columns;
    std::string error;  // empty: passes
};

TEST(RowCursor, SlotOrderFollowsTheDeclaredRelativeOrder) {
    const std::string mismatch = "source slot order mismatch: cursor slot '";
    const std::string suffix = "' violates row_loop_plan.source_slot_order";
    // Worked traces. With {A,B,C} and columns {B,X,C}, the undeclared X is skipped and B at 1
    // precedes C at 2, so the case passes. With {C,A}, C sits at 2 and the later A at 0, so A is
    // reported. Matching trims and ignores case, but the report uses the column as written (' a').
    // With {A,B,A}, A takes position 2, so {A,B} fails on B. An empty declaration passes, and so
    // does one that matches no column.
    const std::vector<SlotOrderCase> cases = {
        {{}, {"z", "y"}, ""},
        {{"A", "B", "C"}, {"B", "X", "C"}, ""},
        {{"A", "B", "C"}, {"C", "A"}, mismatch + "A" + suffix},
        {{"A", "B"}, {" a ", "b "}, ""},
        {{"A", "B"}, {"b", " a"}, mismatch + " a" + suffix},
        {{"A", "B", "C"}, {"A", "C", "B"}, mismatch + "B" + suffix},
        // A repeated declared name takes its last position.
        {{"A", "B", "A"}, {"B", "A"}, ""},
        {{"A", "B", "A"}, {"A", "B"}, mismatch + "B" + suffix},
        {{"A"}, {"Q", "R"}, ""},
    };
    for (const SlotOrderCase& c : cases) {
        // The table is written as a list of one-element arrays plus an explicit names list, so
        // names may carry spaces and any case.
        std::string names = "[";
        for (const auto& name : c.columns) names += "'" + name + "',";
        names += "]";
        std::string arrays = "[";
        for (std::size_t i = 0; i < c.columns.size(); ++i) arrays += "pa.array([1]),";
        arrays += "]";
        auto cursor = cursor_of("pa.table(" + arrays + ", names=" + names + ")");
        auto status = cursor->validate_source_slot_order(c.declared);
        // An empty expected message means the order must be accepted; the streamed names and error
        // text only appear when the expectation fails.
        if (c.error.empty()) {
            EXPECT_TRUE(status) << names << ": " << status.error();
        } else {
            ASSERT_FALSE(status) << names;
            EXPECT_EQ(status.error(), c.error);
        }
    }
}

// ---- reading cells -------------------------------------------------------------------------------

TEST(RowCursor, ReadsCheckSlotThenRowThenRegistration) {
    // Three columns and one row. Slot 7 is reported ahead of the bad row 99, so the slot is
    // checked first. Row 1 is reported ahead of the missing registration. Only an in-range
    // position reaches the registration check.
    auto cursor = cursor_of("pa.table({'a': [1], 'b': [2], 'c': [3]})");
    EXPECT_EQ(cursor->source_value_at_slot(0, 0).error(), "source cursor is not registered in an execution registry");
    EXPECT_EQ(cursor->source_value_at_slot(99, 7).error(), "source slot index out of range: 7");
    EXPECT_EQ(cursor->source_value_at_slot(1, 0).error(), "row index out of range: 1");
}

TEST(RowCursor, FlatColumnsGiveBorrowedValuesAndNestedColumnsCellReferences) {
    // register_sources registers the cursor under id 0, and the cell references read below carry
    // that id.
    auto sources = register_sources({"pa.table({'s': ['x', 'y'], 'st': [{'a': 1}, {'a': 2}], 'l': [[1], [2, 3]]})"});
    const auto& cursor = sources.cursors[0];
    EXPECT_EQ(cursor->column_names(), (std::vector<std::string>{"s", "st", "l"}));
    EXPECT_EQ(cursor->row_count(), 2u);

    // Row 1, slot 0 is the flat string column, so the read yields a value rather than a cell. The
    // value also matches what the underlying view returns for the same cell.
    auto text = cursor->source_value_at_slot(1, 0);
    ASSERT_TRUE(text) << text.error();
    ASSERT_FALSE(text->is_cell());
    EXPECT_EQ(*text->value(), T("y"));
    EXPECT_EQ(text->value(), *cursor->view().value_at(1, 0));

    // Slot 1 (struct) and slot 2 (list) are nested. Reading them yields a reference carrying
    // source id, row and slot, and scalar conversion refuses it with those three in the message.
    for (std::size_t slot : {1u, 2u}) {
        auto nested = cursor->source_value_at_slot(1, slot);
        ASSERT_TRUE(nested) << nested.error();
        ASSERT_TRUE(nested->is_cell());
        EXPECT_EQ(nested->cell()->source_id(), SourceId(0));
        EXPECT_EQ(nested->cell()->row(), 1u);
        EXPECT_EQ(nested->cell()->slot(), slot);
        EXPECT_EQ(nested->as_scalar().error(), "nested source cell access is unsupported for scalar conversion "
                                               "(source_id=SourceId(0), row=1, slot=" + std::to_string(slot) + ")");
    }
}

TEST(RowCursor, NestedCellsNeedALiveRegistry) {
    auto cursor = cursor_of("pa.table({'st': [{'a': 1}]})");
    ASSERT_TRUE(cursor->assign_source_id(SourceId(0)));
    // An id alone is not enough for a nested read: without a registry handle no cell reference can
    // be made.
    EXPECT_EQ(cursor->source_value_at_slot(0, 0).error(), "source cursor has no execution registry handle");
    {
        // This registry lives only inside the block; the cursor gets just a weak handle to it.
        auto registry = std::make_shared<ExecutionSourceRegistry>();
        registry->register_source(cursor);
        ASSERT_TRUE(cursor->assign_source_registry(registry));
        EXPECT_TRUE(cursor->source_value_at_slot(0, 0));
    }
    // Once the block ends the registry is destroyed, and the same nested read fails with a message
    // distinct from the no-handle case.
    EXPECT_EQ(cursor->source_value_at_slot(0, 0).error(), "source registry was released before cell creation");
}

TEST(RowCursor, DecodeFailuresPassThrough) {
    // Binary is not a column type the native cursor decodes, and the read returns the decoder's
    // message word for word.
    auto sources = register_sources({"pa.table({'b': pa.array([b'x'])})"});
    EXPECT_EQ(sources.cursors[0]->source_value_at_slot(0, 0).error(),
              "unsupported Arrow source column type for native cursor: Binary");
}

// A dataset named twice in one SET statement is imported once and read by one cursor per mention.
TEST(RowCursor, CursorsShareOneImportedView) {
    // Both cursors are built over this one view. Each registration returns a fresh dense id, which
    // the cursor then takes as its own.
    auto view = view_of("pa.table({'a': [10, 20]})");
    auto registry = std::make_shared<ExecutionSourceRegistry>();
    std::vector<sources::CursorPtr> cursors;
    for (int i = 0; i < 2; ++i) {
        cursors.push_back(std::make_shared<NativeArrowRowCursor>(view));
        ASSERT_TRUE(cursors.back()->assign_source_id(registry->register_source(cursors.back())));
    }
    // The registry handle is assigned only after both cursors hold ids. Either order is accepted
    // for plain value reads.
    for (const auto& cursor : cursors) ASSERT_TRUE(cursor->assign_source_registry(registry));

    EXPECT_EQ(cursors[0]->source_id(), SourceId(0));
    EXPECT_EQ(cursors[1]->source_id(), SourceId(1));
    for (std::size_t row = 0; row < 2; ++row) {
        auto first = cursors[0]->source_value_at_slot(row, 0);
        auto second = cursors[1]->source_value_at_slot(row, 0);
        ASSERT_TRUE(first && second);
        // Comparing the value() results checks that both cursors hand back the same decoded value
        // from the shared view.
        EXPECT_EQ(first->value(), second->value()) << "both cursors read the one decode cache";
        // Row 0 holds 10 and row 1 holds 20, which is 10 * (row + 1).
        EXPECT_EQ(*first->value(), I(10 * static_cast<std::int64_t>(row + 1)));
    }
}

TEST(RowCursor, ImportErrorsPassThroughUnchanged) {
    // A Python list instead of a PyCapsule. from_arrow_stream reports the failure with Python's
    // own type error text.
    py::Ref not_a_capsule = sources_testing::eval("[1]");
    auto cursor = NativeArrowRowCursor::from_arrow_stream(not_a_capsule.get());
    ASSERT_FALSE(cursor);
    EXPECT_EQ(cursor.error(), "Arrow C stream payload is not a capsule: 'list' object is not an instance of 'PyCapsule'");

    py::Ref capsule = sources_testing::stream_of("pa.table({'a': [1, 2, 3]})");
    // A cursor made straight from a stream has all three rows but, like one from cursor_of, no id
    // and no registry yet.
    auto imported = NativeArrowRowCursor::from_arrow_stream(capsule.get());
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ((*imported)->row_count(), 3u);
    EXPECT_EQ((*imported)->source_id(), std::nullopt);
    EXPECT_FALSE((*imported)->registry().has_value());
}

}  // namespace
}  // namespace vantrel
