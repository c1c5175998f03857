// The logical row: column validation, resolution order (automatic, written, source), owned columns,
// movement between rows, neighbouring-row views and KEEP/DROP/RENAME projection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arrow/data_type.hpp"
#include "expressions/expression.hpp"
#include "row_view/logical_row_view.hpp"
#include "row_view/source_row_schema.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using row_view::AutomaticBinding;
using row_view::LogicalColumn;
using row_view::LogicalRowError;
using row_view::LogicalRowView;
using row_view::OwnedBinding;
using row_view::RenamePair;
using row_view::ResolvedValue;
using row_view::SourceBinding;
using sources::SourceId;
using sources_testing::register_sources;

using Kind = ResolvedValue::Kind;

// Three rows. Row 2 has a null age and a null tags entry, and tags is a list column, so it
// resolves to cell references.
const std::string kPeople = "pa.table({'Name': ['ann', 'bob', 'cy'], 'age': [31, 42, None], 'tags': [[1], [], None]})";

// Builds the schema view for one registered cursor. It has one source-bound column per cursor
// field, in field order, as the visible-columns test checks.
LogicalRowView source_row(const sources_testing::RegisteredSources& sources, std::size_t index = 0) {
    auto view = row_view::build_logical_row_schema_view(sources.registry, sources.cursors[index]);
    if (!view) ADD_FAILURE() << view.error();
    return std::move(*view);
}

// Empty text means success, so a test can compare expected error strings directly.
std::string error_of(const row_view::RowResult<void>& status) { return status ? "" : status.error().message(); }

template <class T>
std::string error_of(const row_view::RowResult<T>& result) {
    // Same convention for results that carry a value.
    return result ? "" : result.error().message();
}

// The resolved scalar of a name, failing the test when it does not resolve to one.
ScalarValue scalar_of(const LogicalRowView& view, std::string_view name) {
    // resolve has three outcomes. It can return an error. It can return an empty optional for a
    // name that is not visible. Or it can return a resolved value, which as_scalar may still
    // refuse.
    auto resolved = view.resolve(name);
    if (!resolved || !*resolved) {
        // Both an error and an invisible name count as failures. Null is returned so that the
        // caller's comparison still runs.
        ADD_FAILURE() << name << ": " << (resolved ? "not visible" : resolved.error().message());
        return ScalarValue::null();
    }
    auto scalar = (*resolved)->as_scalar();
    if (!scalar) {
        ADD_FAILURE() << name << ": " << scalar.error();
        return ScalarValue::null();
    }
    return **scalar;
}

Kind kind_of(const LogicalRowView& view, std::string_view name) {
    auto resolved = view.resolve(name);
    EXPECT_TRUE(resolved && *resolved) << name;
    // Owned is returned only as a filler after the expectation above has already failed.
    return (resolved && *resolved) ? (*resolved)->kind() : Kind::Owned;
}

// ---- construction -------------------------------------------------------------------------------

struct ColumnsCase {
    // Printed with every assertion so a failing case can be identified.
    const char* label;
    std::vector<LogicalColumn> columns;
    // Exact message from_schema must return.
    std::string error;
};

TEST(LogicalRowConstruction, RefusesBadNamesAndBindings) {
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    // Names are trimmed and fully upper-cased, so ' age' and 'AGE' both become AGE and collide.
    // Bindings must already be in that form, so 'total' and ' TOTAL' are refused while 'TOTAL'
    // passes. 'straße' upper-cases to 'STRASSE' and collides. SourceId(3) fails the registry
    // lookup.
    const std::vector<ColumnsCase> cases = {
        {"names colliding after normalisation",
         {{" age", OwnedBinding{"AGE"}}, {"AGE", OwnedBinding{"AGE"}}},
         "logical column name collision for 'AGE': ' age' and 'AGE'"},
        {"blank name", {{"   ", OwnedBinding{"X"}}}, "invalid logical column alias '   ': logical name must not be empty"},
        {"lower-case binding", {{"total", OwnedBinding{"total"}}},
         "invalid binding name 'total' for logical column 'total': binding name must already be normalized"},
        {"padded binding", {{"total", AutomaticBinding{" TOTAL"}}},
         "invalid binding name ' TOTAL' for logical column 'total': binding name must already be normalized"},
        {"blank binding", {{"total", OwnedBinding{" "}}},
         "invalid binding name ' ' for logical column 'total': binding name must not be empty"},
        {"unknown source", {{"x", SourceBinding{SourceId(3), 0}}},
         "invalid source binding for logical column 'x' (source_id=SourceId(3), slot=0): invalid source id: SourceId(3)"},
        {"non-ASCII names collide by full upper-casing", {{"straße", OwnedBinding{"STRASSE"}}, {"STRASSE", OwnedBinding{"STRASSE"}}},
         "logical column name collision for 'STRASSE': 'straße' and 'STRASSE'"},
    };
    for (const ColumnsCase& c : cases) {
        // The registry is empty, so any source binding fails its id lookup.
        auto view = LogicalRowView::from_schema(registry, c.columns);
        ASSERT_FALSE(view) << c.label;
        EXPECT_EQ(view.error().message(), c.error) << c.label;
    }
}

TEST(LogicalRowConstruction, SourceBindingsNeedAFieldAndAMatchingCursorId) {
    auto sources = register_sources({"pa.table({'a': [1]})"});
    // Source 0 has a single field, so slot 1 lies beyond it.
    auto beyond = LogicalRowView::from_schema(sources.registry, {{"b", SourceBinding{SourceId(0), 1}}});
    EXPECT_EQ(error_of(beyond),
              "invalid source binding for logical column 'b' (source_id=SourceId(0), slot=1): source field is not available");

    // The same cursor registered a second time still carries its first id.
    SourceId again = sources.registry->register_source(sources.cursors[0]);
    // Registering the same cursor again returns id 1, but the cursor keeps id 0. Binding it
    // through id 1 is therefore refused with the cursor's own message.
    auto mismatched = LogicalRowView::from_schema(sources.registry, {{"a", SourceBinding{again, 0}}});
    EXPECT_EQ(error_of(mismatched), "invalid source binding for logical column 'a' (source_id=SourceId(1), slot=0): "
                                    "source cursor already belongs to source id SourceId(0)");
}

TEST(LogicalRowConstruction, GivesUnregisteredCursorsTheirIdAndRegistry) {
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    auto cursor = std::make_shared<row_cursor::NativeArrowRowCursor>(sources_testing::view_of("pa.table({'a': [5]})"));
    // The cursor is registered but holds neither its id nor a registry handle.
    // build_logical_row_schema_view refuses it, whereas from_schema below assigns both.
    SourceId id = registry->register_source(cursor);
    EXPECT_EQ(row_view::build_logical_row_schema_view(registry, cursor).error(),
              "source cursor is not registered in an execution registry");

    // Binding through the registry id is enough for from_schema to give the cursor that id and a
    // handle to this registry.
    auto view = LogicalRowView::from_schema(registry, {{"a", SourceBinding{id, 0}}});
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_EQ(cursor->source_id(), id);
    EXPECT_EQ(cursor->registry()->lock(), registry);
    EXPECT_EQ(scalar_of(*view, "A"), I(5));
}

TEST(LogicalRowConstruction, ASourceWithoutSchemaFieldsHasNoSourceFields) {
    auto imported = sources_testing::view_of("pa.table({'a': [1]})");
    // The same batches placed under an empty schema, so the cursor has data but no field for slot
    // 0.
    auto view = source_view::NativeSourceView::from_batches(std::make_shared<const arrow::Schema>(), imported->batches());
    auto cursor = std::make_shared<row_cursor::NativeArrowRowCursor>(view);
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    ASSERT_TRUE(cursor->assign_source_id(registry->register_source(cursor)));
    EXPECT_EQ(row_view::build_logical_row_schema_view(registry, cursor).error(),
              "invalid source binding for logical column 'a' (source_id=SourceId(0), slot=0): source field is not available");
}

TEST(LogicalRowConstruction, InitialValuesAreNormalisedAndMustNotCollide) {
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    // Owned values 'a' and ' A' both normalise to A. The message tags each with its store and the
    // name as written.
    auto collision = LogicalRowView::with_values_internal(registry, {}, {{"a", I(1)}, {" A", I(2)}}, {});
    EXPECT_EQ(error_of(collision), "logical column name collision for 'A': 'owned:a' and 'owned: A'");
    // Automatic values are normalised the same way, so _n_ and _N_ collide.
    auto automatic = LogicalRowView::with_values_internal(registry, {}, {}, {{"_n_", I(1)}, {"_N_", I(2)}});
    EXPECT_EQ(error_of(automatic), "logical column name collision for '_N_': 'automatic:_n_' and 'automatic:_N_'");

    // ' total ' normalises to TOTAL, which is the column's binding, so the column reads 7.
    auto view = LogicalRowView::with_values_internal(registry, {{"total", OwnedBinding{"TOTAL"}}},
                                                     {{" total ", I(7)}}, {{"_n_", N(1)}});
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_EQ(scalar_of(*view, "Total"), I(7));
    EXPECT_EQ(scalar_of(*view, "_N_"), N(1));
}

// ---- resolution ---------------------------------------------------------------------------------

TEST(LogicalRowResolution, SourceColumnsReadTheCurrentRow) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // Lookup trims and ignores case, so ' name ' finds the source field 'Name'.
    EXPECT_EQ(kind_of(view, " name "), Kind::Source);
    EXPECT_EQ(scalar_of(view, " name "), T("ann"));
    // Moves to row 2 and keeps every column. The null age reads as a null scalar, not an error.
    view.reset_row_layout(2, view.column_count());
    EXPECT_EQ(scalar_of(view, "NAME"), T("cy"));
    EXPECT_EQ(scalar_of(view, "Age"), Nul());
}

TEST(LogicalRowResolution, UnknownNamesResolveToNothing) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // An unknown name is not an error; the result succeeds with an empty optional. A blank name,
    // by contrast, fails.
    auto resolved = view.resolve("height");
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->has_value());
    EXPECT_EQ(view.resolve("  ").error().message(), "invalid logical column alias '  ': logical name must not be empty");
}

TEST(LogicalRowResolution, AWrittenValueOverridesTheSourceCell) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // Owned values are keyed by normalised name. An entry for AGE shadows the source cell until
    // the store is cleared.
    view.owned_values().set("AGE", N(99));
    EXPECT_EQ(kind_of(view, "age"), Kind::Owned);
    EXPECT_EQ(scalar_of(view, "age"), N(99));
    view.owned_values().clear();
    EXPECT_EQ(kind_of(view, "age"), Kind::Source);
    EXPECT_EQ(scalar_of(view, "age"), I(31));
}

TEST(LogicalRowResolution, AutomaticValuesComeFirstEvenWithoutAColumn) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // Automatic values win over owned and source ones, and _N_ resolves even though no column
    // carries it.
    view.automatic_values().set("_N_", N(3));
    view.automatic_values().set("NAME", T("automatic"));
    view.owned_values().set("NAME", T("owned"));
    EXPECT_EQ(kind_of(view, "_n_"), Kind::Automatic);
    EXPECT_EQ(scalar_of(view, "_n_"), N(3));
    EXPECT_EQ(kind_of(view, "name"), Kind::Automatic);
    EXPECT_EQ(scalar_of(view, "name"), T("automatic"));
}

TEST(LogicalRowResolution, PrecomputedNamesResolveLikeWrittenOnes) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // A name normalised once in advance resolves exactly like the raw text. A blank one is refused
    // the same way.
    NameRef name = NameRef::from_written(" AGE ");
    auto resolved = view.resolve(name);
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ(**(*resolved)->as_scalar(), I(31));
    EXPECT_EQ(view.resolve(NameRef::from_written(" ")).error().message(),
              "invalid logical column alias ' ': logical name must not be empty");
}

TEST(LogicalRowResolution, OwnedAndAutomaticBindingsReportMissingValues) {
    auto registry = std::make_shared<sources::ExecutionSourceRegistry>();
    // Alias binds to OTHER, a name different from its own. flag is automatic and has no value set.
    auto view = LogicalRowView::from_schema(
        registry, {{"total", OwnedBinding{"TOTAL"}}, {"Alias", OwnedBinding{"OTHER"}}, {"flag", AutomaticBinding{"FLAG"}}});
    ASSERT_TRUE(view);
    // Right after construction the owned column reads as null. Only after the owned store is
    // cleared does resolving it report the value missing.
    EXPECT_EQ(scalar_of(*view, "total"), Nul()) << "owned columns start missing";
    EXPECT_EQ(view->resolve("flag").error().message(), "automatic value for logical column 'flag' is missing (binding=FLAG)");

    view->owned_values().clear();
    EXPECT_EQ(view->resolve("TOTAL").error().message(), "owned value for logical column 'total' is missing (binding=TOTAL)");
    // Without an entry under the binding name, the column's own normalised name answers.
    view->owned_values().set("ALIAS", T("by column name"));
    // Only ALIAS is present, so the column's own name answers. Once OTHER is set, the binding name
    // takes precedence.
    EXPECT_EQ(scalar_of(*view, "alias"), T("by column name"));
    view->owned_values().set("OTHER", T("by binding"));
    EXPECT_EQ(scalar_of(*view, "alias"), T("by binding"));
}

TEST(LogicalRowResolution, NestedColumnsResolveToCellReferences) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // Row 1 of tags is an empty list. Being a list column, it still resolves to a cell reference,
    // not a value.
    view.reset_row_layout(1, view.column_count());
    auto resolved = view.resolve("TAGS");
    ASSERT_TRUE(resolved && *resolved);
    EXPECT_EQ((*resolved)->kind(), Kind::SourceCell);
    ASSERT_NE((*resolved)->cell_reference(), nullptr);
    EXPECT_EQ((*resolved)->cell_reference()->row(), 1u);
    EXPECT_EQ((*resolved)->as_scalar().error(),
              "nested source cell access is unsupported for scalar conversion (source_id=SourceId(0), row=1, slot=2)");

    // Stored as an owned value, the reference stays a reference.
    cells::OwnedValue stored = (*resolved)->to_owned();
    // to_owned keeps the reference. Stored under COPY and made visible, it resolves as Owned yet
    // points at the same cell, row 1, slot 2 of source 0.
    view.owned_values().set("COPY", stored);
    ASSERT_TRUE(view.ensure_owned_column("copy"));
    auto copy = view.resolve("copy");
    ASSERT_TRUE(copy && *copy);
    EXPECT_EQ((*copy)->kind(), Kind::Owned);
    ASSERT_NE((*copy)->cell_reference(), nullptr);
    EXPECT_TRUE((*copy)->cell_reference()->refers_to_same_cell(*(*resolved)->cell_reference()));
}

TEST(LogicalRowResolution, SourceCellErrorsBecomeInvalidSource) {
    // Two sources are registered, but the view is built over the first only. Its binary column
    // fails to decode.
    auto sources = register_sources({"pa.table({'bin': [b'x']})", "pa.table({'y': [1]})"});
    LogicalRowView view = source_row(sources);
    EXPECT_EQ(view.resolve("bin").error().message(),
              "invalid source binding for logical column 'bin' (source_id=SourceId(0), slot=0): "
              "unsupported Arrow source column type for native cursor: Binary");
    // Source 1 is in the registry yet reported as unavailable to this view. Id 2 was never
    // registered and fails the registry lookup.
    EXPECT_EQ(view.resolve_source("y", SourceId(1), 0).error().message(),
              "invalid source binding for logical column 'y' (source_id=SourceId(1), slot=0): source cursor is not available");
    EXPECT_EQ(view.resolve_source("z", SourceId(2), 0).error().message(),
              "invalid source binding for logical column 'z' (source_id=SourceId(2), slot=0): invalid source id: SourceId(2)");
    // Row 1 is past the one-row source, and the cursor's row error is wrapped like the others.
    view.reset_row_layout(1, view.column_count());
    EXPECT_EQ(view.resolve("bin").error().message(),
              "invalid source binding for logical column 'bin' (source_id=SourceId(0), slot=0): row index out of range: 1");
}

TEST(LogicalRowResolution, VisibleColumnsCarryTheirSourceFields) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // The owned column is appended after the three source columns and has no source field.
    ASSERT_TRUE(view.ensure_owned_column(" score "));
    auto columns = view.visible_columns();
    ASSERT_EQ(columns.size(), 4u);
    const auto& fields = sources.cursors[0]->view().schema()->fields;
    for (std::size_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(columns[slot].name, fields[slot]->name);
        EXPECT_EQ(columns[slot].binding, (row_view::ColumnBinding{SourceBinding{SourceId(0), slot}}));
        // Pointer comparison shows each column carries the schema's own field object.
        EXPECT_EQ(columns[slot].source_field.get(), fields[slot].get());
    }
    EXPECT_EQ(columns[3].name, "score");
    EXPECT_EQ(columns[3].binding, (row_view::ColumnBinding{OwnedBinding{"SCORE"}}));
    EXPECT_EQ(columns[3].source_field, nullptr);
}

// ---- owned columns and movement ------------------------------------------------------------------

TEST(LogicalRowLayout, EnsureOwnedColumnAddsTrimmedNamesOnce) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // '  total ', 'TOTAL' and 'Total' all normalise to TOTAL, so only the first call adds a
    // column, trimmed but keeping its case. AGE is already visible as a source column, so nothing
    // is added for it.
    ASSERT_TRUE(view.ensure_owned_column("  total "));
    ASSERT_TRUE(view.ensure_owned_column("TOTAL"));
    ASSERT_TRUE(view.ensure_owned_column(NameRef::from_written("Total")));
    ASSERT_TRUE(view.ensure_owned_column("AGE")) << "a source column is already visible";
    ASSERT_EQ(view.column_count(), 4u);
    EXPECT_EQ(view.columns()[3].name, "total");
    EXPECT_EQ(view.columns()[3].binding, (row_view::ColumnBinding{OwnedBinding{"TOTAL"}}));
    // A tab trims away to nothing, so it counts as blank.
    EXPECT_EQ(error_of(view.ensure_owned_column("\t")), "invalid logical column alias '\t': logical name must not be empty");
}

TEST(LogicalRowLayout, ResetDropsAddedColumnsButKeepsValues) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    const std::size_t base = view.column_count();
    ASSERT_TRUE(view.ensure_owned_column("extra"));
    view.owned_values().set("EXTRA", I(1));
    // Shrinks the layout back to the base columns and moves to row 1. Owned values are untouched,
    // so EXTRA stays stored but not visible.
    view.reset_row_layout(1, base);
    EXPECT_EQ(view.column_count(), base);
    EXPECT_FALSE(view.has_column("EXTRA"));
    EXPECT_FALSE(view.resolve("extra")->has_value());
    EXPECT_TRUE(view.owned_values().contains("EXTRA"));
    EXPECT_EQ(view.row_index(), 1u);
    EXPECT_EQ(scalar_of(view, "name"), T("bob"));
    // The column comes back at the same place when written again.
    ASSERT_TRUE(view.ensure_owned_column("extra"));
    // Written again, the column is appended at the first free position, which is base once more.
    EXPECT_EQ(view.column_position("EXTRA"), base);
}

TEST(LogicalRowLayout, ResetValuesForRowLeavesOwnedColumnsMissing) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    ASSERT_TRUE(view.ensure_owned_column("total"));
    view.owned_values().set("TOTAL", N(3));
    view.owned_values().set("AGE", N(1));
    view.owned_values().set("NOT_A_COLUMN", N(2));
    view.automatic_values().set("_N_", N(1));
    // Resetting clears the automatic values and the owned entries. The owned column total comes
    // back reading null, AGE loses its override, and NOT_A_COLUMN is gone. The size of 1 shows
    // that only total's entry is left.
    view.reset_values_for_row();
    EXPECT_EQ(kind_of(view, "total"), Kind::Owned);
    EXPECT_EQ(scalar_of(view, "total"), Nul());
    EXPECT_EQ(kind_of(view, "age"), Kind::Source);
    EXPECT_FALSE(view.owned_values().contains("NOT_A_COLUMN"));
    EXPECT_FALSE(view.resolve("_N_")->has_value());
    EXPECT_EQ(view.owned_values().size(), 1u);
}

TEST(LogicalRowLayout, NeighbouringRowViewsStartEmptyAndLeaveTheOriginalAlone) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    ASSERT_TRUE(view.ensure_owned_column("extra"));
    view.owned_values().set("AGE", I(0));
    view.automatic_values().set("_N_", N(1));

    // The view for row 1 has the same columns, including extra, but empty stores. Source columns
    // read row 1, and extra has no entry at all.
    auto next = view.for_row_index(1);
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->row_index(), 1u);
    EXPECT_EQ(scalar_of(*next, "age"), I(42)) << "written values are not visible in other rows";
    EXPECT_FALSE(next->resolve("_n_")->has_value());
    EXPECT_EQ(next->resolve("extra").error().message(),
              "owned value for logical column 'extra' is missing (binding=EXTRA)");

    // Changing either layout afterwards leaves the other as it was.
    ASSERT_TRUE(next->ensure_owned_column("only_next"));
    // Shrinking the original to its three source columns drops extra there. next keeps extra and
    // only_next, five columns, and the original still reads its age override.
    view.reset_row_layout(0, 3);
    EXPECT_EQ(next->column_count(), 5u);
    EXPECT_EQ(view.column_count(), 3u);
    EXPECT_EQ(scalar_of(view, "age"), I(0));

    // Row 3 is past the three rows; the error names the first source column, Name.
    EXPECT_EQ(error_of(view.for_row_index(3)),
              "invalid source binding for logical column 'Name' (source_id=SourceId(0), slot=0): row index out of range: 3");
}

TEST(LogicalRowLayout, RowsOutsideTheSourceFailAfterRowsInsideSucceeded) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    const NameRef age = NameRef::from_written("age");
    // Rows 0 to 2 succeed both as new views and as in-place resolutions. Row 3 then fails both
    // ways with the same message, and row 1 still reads 42 afterwards.
    for (std::size_t row : {0u, 1u, 2u}) {
        ASSERT_TRUE(view.for_row_index(row));
        ASSERT_TRUE(view.resolve_in_row(row, age));
    }
    const std::string out_of_range =
        "invalid source binding for logical column 'Name' (source_id=SourceId(0), slot=0): row index out of range: 3";
    EXPECT_EQ(error_of(view.for_row_index(3)), out_of_range);
    EXPECT_EQ(view.resolve_in_row(3, age).error().message(), out_of_range);
    EXPECT_EQ(scalar_of(*view.for_row_index(1), "age"), I(42));
}

TEST(LogicalRowLayout, CopiesOwnTheirLayout) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // The copy gets its own layout and value stores, so adding a column, writing a value or
    // projecting it leaves the original unchanged.
    LogicalRowView copy = view;
    ASSERT_TRUE(copy.ensure_owned_column("added"));
    copy.owned_values().set("ADDED", I(1));
    EXPECT_FALSE(view.has_column("ADDED"));
    EXPECT_FALSE(view.owned_values().contains("ADDED"));
    ASSERT_TRUE(copy.project_columns(std::vector<std::string>{"added"}, {}, {}));
    EXPECT_EQ(view.column_count(), 3u);
    EXPECT_FALSE(view.layout_frozen());
}

// ---- projection ---------------------------------------------------------------------------------

TEST(LogicalRowProjection, EmptyListsOnlyFreezeTheLayout) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    // With no keep, drop or rename, all columns stay but the layout freezes. New owned columns are
    // then refused, while a name already visible can still be ensured, in any case.
    ASSERT_TRUE(view.project_columns({}, {}, {}));
    EXPECT_TRUE(view.layout_frozen());
    EXPECT_EQ(view.column_count(), 3u);
    EXPECT_EQ(error_of(view.ensure_owned_column("new_one")), "logical column 'new_one' is not visible and cannot be written");
    EXPECT_TRUE(view.ensure_owned_column("nAmE"));
}

TEST(LogicalRowProjection, KeepDropAndRenameIgnoreAsciiCase) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    const std::vector<std::string> keep = {"NAME", "Age"};
    const std::vector<std::string> drop = {"name"};
    const std::vector<RenamePair> rename = {{"AGE", "years"}, {"age", "ignored"}};
    // Keeping NAME and Age leaves Name and age, and dropping name then removes Name. Of the two
    // renames of age, only the first, to years, takes effect.
    ASSERT_TRUE(view.project_columns(keep, drop, rename));
    ASSERT_EQ(view.column_count(), 1u);
    EXPECT_EQ(view.columns()[0].name, "years");
    EXPECT_EQ(view.columns()[0].binding, (row_view::ColumnBinding{SourceBinding{SourceId(0), 1}}));
    // The column is renamed, but its source field keeps the input name age, and age itself no
    // longer resolves.
    EXPECT_EQ(view.source_fields()[0]->name, "age") << "the source field is the input's";
    EXPECT_EQ(scalar_of(view, "YEARS"), I(31));
    EXPECT_FALSE(view.resolve("age")->has_value());
}

TEST(LogicalRowProjection, RenamedColumnsKeepTheirWrittenValues) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    ASSERT_TRUE(view.ensure_owned_column("total"));
    view.owned_values().set("TOTAL", N(5));
    view.owned_values().set("AGE", N(50));
    const std::vector<RenamePair> rename = {{"total", "sum"}, {"age", "years"}};
    // Owned entries stay under their old normalised names. The renamed columns sum and years still
    // find the values written as TOTAL and AGE.
    ASSERT_TRUE(view.project_columns({}, {}, rename));
    EXPECT_EQ(scalar_of(view, "sum"), N(5));
    EXPECT_EQ(scalar_of(view, "years"), N(50));
    EXPECT_TRUE(view.owned_values().contains("TOTAL")) << "entries under old names stay";
}

TEST(LogicalRowProjection, ACollisionLeavesTheViewUnchanged) {
    auto sources = register_sources({"pa.table({'a': [1], 'b': [2]})"});
    LogicalRowView view = source_row(sources);
    view.owned_values().set("A", I(10));
    const std::vector<std::string> keep = {"a", "b"};
    const std::vector<RenamePair> rename = {{"a", "b"}};
    // Renaming a to b while b is kept gives two columns named b. The projection fails as a whole,
    // so columns, freeze flag and values stay as they were.
    auto projected = view.project_columns(keep, {}, rename);
    EXPECT_EQ(error_of(projected), "logical column name collision for 'B': 'b' and 'b'");
    EXPECT_FALSE(view.layout_frozen());
    ASSERT_EQ(view.column_count(), 2u);
    EXPECT_EQ(view.columns()[0].name, "a");
    EXPECT_FALSE(view.owned_values().contains("B"));
    EXPECT_EQ(scalar_of(view, "a"), I(10));
    EXPECT_EQ(scalar_of(view, "b"), I(2));
}

TEST(LogicalRowProjection, ProjectedViewsMoveAcrossRows) {
    auto sources = register_sources({kPeople});
    LogicalRowView view = source_row(sources);
    const std::vector<std::string> drop = {"tags"};
    // Dropping tags freezes the layout, and for_row_index carries the frozen projected layout over
    // to row 2.
    ASSERT_TRUE(view.project_columns({}, drop, {}));
    auto last = view.for_row_index(2);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->layout_frozen());
    EXPECT_EQ(scalar_of(*last, "name"), T("cy"));
}

// ---- several sources --------------------------------------------------------------------------

TEST(LogicalRowSources, EachSourceHasItsOwnRow) {
    // Each source's schema view reads its own cursor at row 0. x is an integer in one and a string
    // in the other.
    auto sources = register_sources({"pa.table({'x': [1, 2]})", "pa.table({'x': ['a'], 'y': [True]})"});
    LogicalRowView first = source_row(sources, 0);
    LogicalRowView second = source_row(sources, 1);
    EXPECT_EQ(scalar_of(first, "x"), I(1));
    EXPECT_EQ(scalar_of(second, "x"), T("a"));
    EXPECT_EQ(scalar_of(second, "y"), B(true));

    // One row may also combine columns of different sources.
    auto mixed = LogicalRowView::from_schema(
        sources.registry, {{"left", SourceBinding{SourceId(0), 0}}, {"right", SourceBinding{SourceId(1), 1}}});
    ASSERT_TRUE(mixed) << mixed.error().message();
    EXPECT_EQ(scalar_of(*mixed, "left"), I(1));
    // right binds slot 1 of source 1, which is the boolean column y.
    EXPECT_EQ(scalar_of(*mixed, "right"), B(true));
}

}  // namespace
}  // namespace vantrel
