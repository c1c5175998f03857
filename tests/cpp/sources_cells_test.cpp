// References to input cells and owned values: creation checks, batch location, shared arrays and
// fields, and the access messages once the registry is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"
#include "cells/owned_value.hpp"
#include "cells/source_cell_ref.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using cells::OwnedValue;
using cells::SourceCellRef;
using sources::SourceId;
using sources_testing::register_sources;

// One struct column 's' split into batches of 3 and 5 rows, so global rows 0 to 7 exist and there
// is a single slot.
const std::string kStructBatches =
    "pa.RecordBatchReader.from_batches(pa.schema([('s', pa.struct([('a', pa.int64())]))]), ["
    " pa.record_batch([pa.array([{'a': i} for i in range(3)])], names=['s']),"
    " pa.record_batch([pa.array([{'a': i} for i in range(3, 8)])], names=['s'])])";

// Row 7 is the last valid row, and row 8 equals the row count. Slot 1 is past the only column, and
// SourceId(4) was never registered. A default weak pointer stands for a registry that is already
// released.
TEST(SourceCellRef, CreationChecksRegistryIdAndCell) {
    auto sources = register_sources({kStructBatches});
    EXPECT_TRUE(SourceCellRef::create(sources.registry, SourceId(0), 7, 0));
    EXPECT_EQ(SourceCellRef::create(sources.registry, SourceId(4), 0, 0).error(), "invalid source id: SourceId(4)");
    EXPECT_EQ(SourceCellRef::create(sources.registry, SourceId(0), 8, 0).error(), "row index out of range: 8");
    EXPECT_EQ(SourceCellRef::create(sources.registry, SourceId(0), 0, 1).error(), "source slot index out of range: 1");
    EXPECT_EQ(SourceCellRef::create(sources::RegistryWeakPtr(), SourceId(0), 0, 0).error(),
              "source registry was released before cell creation");
}

TEST(SourceCellRef, LocatesItsRowInTheSourceBatches) {
    auto sources = register_sources({kStructBatches});
    struct Case {
        std::size_t row, batch, local_row;
    };
    // Rows are located by subtracting the lengths of earlier batches: row 4 is 4 - 3 = 1 in batch
    // 1, and row 7 is local row 4.
    for (Case c : {Case{0, 0, 0}, Case{2, 0, 2}, Case{3, 1, 0}, Case{4, 1, 1}, Case{7, 1, 4}}) {
        auto cell = SourceCellRef::create(sources.registry, SourceId(0), c.row, 0);
        ASSERT_TRUE(cell) << cell.error();
        EXPECT_EQ(*cell->batch_index(), c.batch) << "row " << c.row;
        EXPECT_EQ(*cell->batch_local_row(), c.local_row) << "row " << c.row;
        auto array = cell->array();
        ASSERT_TRUE(array) << array.error();
        // The cell returns the very array object held by the cursor's view, as pointer equality
        // shows.
        EXPECT_EQ(array->get(), sources.cursors[0]->view().batches()[c.batch].columns[0].get());
    }
}

TEST(SourceCellRef, FieldIsTheSchemaFieldOfTheSlot) {
    // Two columns, so slot 1 is the list column 'l'.
    auto sources = register_sources({"pa.table({'n': [1], 'l': [[1, 2]]})"});
    auto cell = SourceCellRef::create(sources.registry, SourceId(0), 0, 1);
    ASSERT_TRUE(cell);
    auto field = cell->field();
    ASSERT_TRUE(field) << field.error();
    EXPECT_EQ(field->get(), sources.cursors[0]->view().schema()->fields[1].get());
    EXPECT_EQ((*field)->name, "l");
    EXPECT_EQ((*field)->type->id, arrow::TypeId::List);
    EXPECT_EQ((*cell->cursor()).get(), sources.cursors[0].get());
}

TEST(SourceCellRef, ReadingACellAsAValueNamesTheCell) {
    // Registering two sources makes the struct table SourceId(1); slot 0 of that struct column
    // yields a cell rather than a scalar.
    auto sources = register_sources({"pa.table({'x': [1]})", kStructBatches});
    auto value = sources.cursors[1]->source_value_at_slot(4, 0);
    ASSERT_TRUE(value && value->is_cell());
    OwnedValue owned(*value->cell());
    EXPECT_EQ(owned.as_scalar().error(),
              "nested source cell access is unsupported for scalar conversion (source_id=SourceId(1), row=4, slot=0)");
}

// Copying an OwnedValue that holds a cell shares the referent: both copies name the same cell and
// return the same array pointer.
TEST(SourceCellRef, CopiesReferToTheSameCell) {
    auto sources = register_sources({kStructBatches});
    OwnedValue original(*SourceCellRef::create(sources.registry, SourceId(0), 5, 0));
    OwnedValue copy = original;
    ASSERT_TRUE(copy.is_cell());
    EXPECT_TRUE(copy.cell()->refers_to_same_cell(*original.cell()));
    EXPECT_EQ(copy.cell()->array()->get(), original.cell()->array()->get());
}

TEST(SourceCellRef, EveryAccessFailsOnceTheRegistryIsGone) {
    auto sources = register_sources({kStructBatches});
    SourceCellRef cell = *SourceCellRef::create(sources.registry, SourceId(0), 4, 0);
    // Both the registry and the cursors are dropped, so nothing keeps the source alive; every
    // accessor below then fails with the same message naming the cell.
    sources.registry.reset();
    sources.cursors.clear();

    const std::string message =
        "nested source cell access is unsupported for registry lookup (source_id=SourceId(0), row=4, slot=0)";
    EXPECT_EQ(cell.cursor().error(), message);
    EXPECT_EQ(cell.array().error(), message);
    EXPECT_EQ(cell.field().error(), message);
    EXPECT_EQ(cell.batch_index().error(), message);
    EXPECT_EQ(cell.batch_local_row().error(), message);
}

TEST(SourceCellRef, FieldNeedsTheSlotInTheStreamSchema) {
    // A stream whose schema lists no fields takes its names from the first batch; its cells then have
    // no schema field.
    auto imported = sources_testing::view_of("pa.table({'l': [[1]]})");
    auto view = source_view::NativeSourceView::from_batches(std::make_shared<const arrow::Schema>(), imported->batches());
    auto cursor = std::make_shared<row_cursor::NativeArrowRowCursor>(view);
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    // The cursor is registered first and then given its id and the registry, so that cell creation
    // can look it up.
    ASSERT_TRUE(cursor->assign_source_id(registry->register_source(cursor)));
    ASSERT_TRUE(cursor->assign_source_registry(registry));

    auto cell = SourceCellRef::create(registry, SourceId(0), 0, 0);
    ASSERT_TRUE(cell) << cell.error();
    // The schema has no fields, so field lookup fails, while array() still works because the
    // batches hold the columns.
    EXPECT_EQ(cell->field().error(), "source slot index out of range: 0");
    EXPECT_TRUE(cell->array());
}

TEST(OwnedValue, HoldsScalarsOrCells) {
    // A default OwnedValue holds a scalar Null.
    OwnedValue missing;
    ASSERT_TRUE(missing.is_scalar());
    EXPECT_TRUE(missing.scalar()->is_null());

    OwnedValue number(N(2.5));
    EXPECT_EQ(**number.as_scalar(), N(2.5));
    number = T("now text");
    EXPECT_EQ(*number.scalar(), T("now text"));

    // The copy is taken before the original is overwritten through scalar(), so an unchanged copy
    // shows it owns its value.
    OwnedValue copy = number;
    *number.scalar() = I(1);
    EXPECT_EQ(*copy.scalar(), T("now text")) << "copies are deep";
}

}  // namespace
}  // namespace vantrel
