// Export of collected columns: every column must come out with exactly the type and values that
// pyarrow.array gives for the equivalent Python objects, whichever way the engine builds it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <random>

#include "output/column_export.hpp"
#include "output/projection.hpp"
#include "output/stream_export.hpp"
#include "output_row_support.hpp"

namespace vantrel::output {
namespace {

using testing_support::repr;

// Same helper as in the collected-column tests: a null zone yields a default TimeZoneName.
RawTimestamp stamp(std::int64_t value, TimeUnit unit, const char* zone = nullptr) {
    return RawTimestamp{value, unit, zone ? TimeZoneName(zone) : TimeZoneName()};
}

// A date-time from a day count and nanoseconds into that day.
ScalarValue at(std::int32_t days, std::int64_t nanos) { return ScalarValue::date_time(DateTime{Date{days}, Time{nanos}}); }

class OutputExportTest : public testing_support::OutputRowTest {
protected:
    void SetUp() override {
        OutputRowTest::SetUp();
        // pyarrow_ is the module handle passed to build_output_arrays.
        pyarrow_ = eval("pa");
        // Nanosecond times have no Python object; their counts stand in for them.
        run("def render(a):\n"
            "    values = a.cast(pa.int64()).to_pylist() if a.type == pa.time64('ns') else a.to_pylist()\n"
            "    return f'{a.type} | {values!r} | ' + str(pa.field('c', a.type))");
    }

    // A one-column collector holding `values`, with an optional type expectation.
    OutputBuilderAccumulator single_column(const std::vector<ScalarValue>& values, const char* expectation = nullptr) {
        OutputBuilderAccumulator collector(registry_);
        std::vector<std::pair<std::string, std::string>> expectations;
        if (expectation) expectations.emplace_back("c", expectation);
        // A single output column "c", with its type expectation only when one is given.
        collector.apply_spec({"c"}, {}, std::move(expectations));
        for (const ScalarValue& value : values) {
            // Each push is followed by count_row, which keeps the collector's row count in step
            // with the column's length.
            collector.columns()[0].values.push(value);
            collector.count_row();
        }
        return collector;
    }

    // "type | values" of the first built column, or the export error.
    std::string export_single(OutputBuilderAccumulator& collector) {
        // On failure the error text itself is returned, so tests can compare errors and renderings
        // as plain strings.
        auto built = build_output_arrays(pyarrow_.get(), collector);
        if (!built) return built.error();
        PyObject* array = PyList_GetItem(built->arrays.get(), 0);
        PyObject* field = PyList_GetItem(built->fields.get(), 0);
        // The built array and field go into the Python globals so the expression below can reach
        // them by name.
        PyDict_SetItemString(globals_.get(), "built_array", array);
        PyDict_SetItemString(globals_.get(), "built_field", field);
        // The field is appended after " / ", so name, type and nullability are compared as well as
        // the values.
        py::Ref text = eval("render(built_array) + f' / {built_field}'");
        // A null Ref means the Python expression raised.
        return text ? PyUnicode_AsUTF8(text.get()) : "<python failed>";
    }
    // The same rendering for pyarrow.array over a Python list (optionally typed).
    std::string expected(const std::string& python_list, const std::string& type = "") {
        // With no type, pa.array infers one from the Python objects, which is the inference the
        // export must match.
        std::string call = type.empty() ? "pa.array(" + python_list + ")" : "pa.array(" + python_list + ", type=" + type + ")";
        // Renders in the same "render / field" shape as export_single, with the field named "c" to
        // match.
        py::Ref text = eval("(lambda a: render(a) + ' / ' + str(pa.field('c', a.type)))(" + call + ")");
        return text ? PyUnicode_AsUTF8(text.get()) : "<python failed>";
    }

    py::Ref pyarrow_;
};

struct ExportCase {
    const char* label;
    std::vector<ScalarValue> values;
    const char* expectation;  // type expectation of the column, or null
    const char* python_list;  // what pyarrow.array is given for the same column
    const char* python_type;  // the type pyarrow.array is given, or ""
};

// Builds each case's column and compares its export with pa.array over the listed Python values,
// or expects a refusal when pyarrow refuses the same objects.
TEST_F(OutputExportTest, ColumnsMatchPyarrowArray) {
    const auto null = ScalarValue::null();
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // Some cases use values chosen to show a rule. Integers mixed with a uint64 maximum give
    // uint64. 0.1 + 0.2 and 1e-13 must come out as 0.3 and 0.0. For "times", 3'600'000'123'999 ns
    // becomes 1:00:00.000123, dropping the last 999 ns. at(-1, 86'399'999'999'999) becomes
    // 23:59:59.999999 on the previous day. A raw time next to an integer gives time64('us'), with
    // the integer kept as its count.
    const ExportCase cases[] = {
        {"integers", {ScalarValue::integer(1), null, ScalarValue::integer(-big)}, nullptr, "[1, None, -9223372036854775807]", ""},
        {"unsigned in range", {ScalarValue::unsigned_integer(5)}, nullptr, "[5]", ""},
        {"unsigned beyond int64",
         {ScalarValue::integer(1), null, ScalarValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max())},
         nullptr, "[1, None, 18446744073709551615]", "pa.uint64()"},
        {"unsigned beyond int64, dynamic", {ScalarValue::unsigned_integer(9223372036854775808ULL)}, "dynamic",
         "[9223372036854775808]", "pa.uint64()"},
        {"integers as int", {ScalarValue::integer(3)}, "int", "[3]", "pa.int64()"},
        {"integers as float", {ScalarValue::integer(3)}, "float", "[3]", "pa.float64()"},
        {"integers as int32", {ScalarValue::integer(3), null}, "int32", "[3, None]", "pa.int32()"},
        {"numbers snapped", {ScalarValue::number(0.1 + 0.2), ScalarValue::number(1e-13), null, ScalarValue::number(-2.5)},
         nullptr, "[0.3, 0.0, None, -2.5]", ""},
        {"not-a-number stays", {ScalarValue::number(std::numeric_limits<double>::quiet_NaN()),
                                ScalarValue::number(-std::numeric_limits<double>::infinity())},
         nullptr, "[float('nan'), float('-inf')]", ""},
        {"numbers as float", {ScalarValue::number(1.5)}, "float", "[1.5]", "pa.float64()"},
        {"numbers as int", {ScalarValue::number(2.0)}, "int", "[2.0]", "pa.int64()"},
        {"booleans", {ScalarValue::boolean(true), null, ScalarValue::boolean(false)}, nullptr, "[True, None, False]", ""},
        {"texts", {ScalarValue::text("a"), null, ScalarValue::text(""), ScalarValue::text("日本")}, nullptr,
         "['a', None, '', '日本']", ""},
        {"texts as string", {ScalarValue::text("a")}, "string", "['a']", "pa.string()"},
        {"texts as large string", {ScalarValue::text("a")}, "large_string", "['a']", "pa.large_string()"},
        {"dates", {ScalarValue::date(Date{0}), null, ScalarValue::date(Date{-719162}), ScalarValue::date(Date{2932896})},
         nullptr, "[datetime.date(1970,1,1), None, datetime.date(1,1,1), datetime.date(9999,12,31)]", ""},
        {"date-times lose nanoseconds", {at(1, 1'999), null, at(-1, 86'399'999'999'999)}, nullptr,
         "[datetime.datetime(1970,1,2,0,0,0,1), None, datetime.datetime(1969,12,31,23,59,59,999999)]", ""},
        {"times", {ScalarValue::time(Time{3'600'000'123'999}), null}, nullptr, "[datetime.time(1,0,0,123), None]", ""},
        {"raw timestamps with zone", {ScalarValue::raw_timestamp(stamp(5, TimeUnit::Microsecond, "UTC")), null},
         nullptr, "[5, None]", "pa.timestamp('us', tz='UTC')"},
        {"raw timestamps declared", {ScalarValue::raw_timestamp(stamp(-7, TimeUnit::Second))}, "timestamp[s]", "[-7]",
         "pa.timestamp('s')"},
        {"raw times", {ScalarValue::raw_time(RawTime{86'399'999'999'999, TimeUnit::Nanosecond})}, nullptr,
         "[86399999999999]", "pa.time64('ns')"},
        {"raw times declared", {null, ScalarValue::raw_time(RawTime{1, TimeUnit::Microsecond})}, "time64[us]",
         "[None, 1]", "pa.time64('us')"},
        {"mixed raw and integer", {ScalarValue::raw_time(RawTime{1, TimeUnit::Microsecond}), ScalarValue::integer(2)},
         nullptr, "[1, 2]", "pa.time64('us')"},
        {"integers and numbers", {ScalarValue::integer(1), ScalarValue::number(2.5)}, nullptr, "[1, 2.5]", ""},
        {"decimals declared", {ScalarValue::decimal("1.50"), ScalarValue::decimal("-0.25")}, " DECIMAL128( 10 , 2 )",
         "[decimal.Decimal('1.50'), decimal.Decimal('-0.25')]", "pa.decimal128(10, 2)"},
        {"decimals inferred", {ScalarValue::decimal("1.5"), null}, nullptr, "[decimal.Decimal('1.5'), None]", ""},
        {"lists of values", {ScalarValue::list({ScalarValue::integer(1), ScalarValue::number(0.1 + 0.2)}), null}, nullptr,
         "[[1, 0.3], None]", ""},
        {"structs of values", {ScalarValue::structure({{"a", ScalarValue::text("x")}})}, nullptr, "[{'a': 'x'}]", ""},
        {"all missing", {null, null}, nullptr, "[None, None]", ""},
        {"all missing declared", {null}, "int", "[None]", "pa.int64()"},
        {"no rows", {}, nullptr, "[]", ""},
        {"dynamic expectation", {ScalarValue::integer(1)}, "dynamic", "[1]", ""},
        {"texts and integers as strings", {ScalarValue::text("a"), ScalarValue::integer(1)}, "list<item: int64>",
         "['a', 1]", "None"},
    };
    for (const ExportCase& c : cases) {
        OutputBuilderAccumulator collector = single_column(c.values, c.expectation);
        // The python_type "None" marks a case that pa.array refuses; `want` stays empty for it.
        const std::string want = std::string(c.python_type) == "None" ? "" : expected(c.python_list, c.python_type);
        if (want.empty()) {
            // pyarrow refuses these objects; the export must refuse them the same way.
            EXPECT_TRUE(export_single(collector).starts_with("failed to build Arrow array for 'c': ")) << c.label;
            continue;
        }
        // On any mismatch, gtest prints both "type | values | field / field" strings for
        // comparison.
        EXPECT_EQ(export_single(collector), want) << c.label;
    }
}

struct ExportErrorCase {
    const char* label;
    std::vector<ScalarValue> values;
    const char* expectation;
    const char* message;  // exact, or a prefix when it ends with ": "
};

// Each case expects an exact error message. Messages ending in ": " are prefixes, because
// pyarrow's own text follows them.
TEST_F(OutputExportTest, ColumnErrors) {
    const auto null = ScalarValue::null();
    const auto us_utc = ScalarValue::raw_timestamp(stamp(1, TimeUnit::Microsecond, "UTC"));
    // Date{-719163} is one day before the Date{-719162} that exported as datetime.date(1, 1, 1)
    // above. Its message expects Python's ValueError that year 0 is out of range.
    const ExportErrorCase cases[] = {
        {"observed against declared", {us_utc}, "timestamp[ns]",
         "output column 'c' contains incompatible temporal values: expected Timestamp { unit: Nanosecond, timezone: "
         "None }, got Timestamp { unit: Microsecond, timezone: Some(\"UTC\") }"},
        {"two observed types", {us_utc, null, ScalarValue::raw_timestamp(stamp(1, TimeUnit::Microsecond))}, nullptr,
         "output column 'c' contains incompatible temporal values: expected Timestamp { unit: Microsecond, timezone: "
         "Some(\"UTC\") }, got Timestamp { unit: Microsecond, timezone: None }"},
        {"raw time as int", {ScalarValue::raw_time(RawTime{1, TimeUnit::Nanosecond})}, "int",
         "raw temporal output column 'c' has non-temporal type expectation 'int'"},
        {"time value under time64", {ScalarValue::time(Time{1})}, "time64[us]",
         "output column 'c' does not match its temporal type expectation"},
        {"text among raw values", {ScalarValue::raw_time(RawTime{1, TimeUnit::Microsecond}), ScalarValue::text("x")},
         "time64[us]", "output column 'c' does not match its temporal type expectation"},
        {"bad temporal expectation", {ScalarValue::integer(1)}, "time64[ms]", "unsupported time64 unit in 'time64[ms]'"},
        {"empty zone", {ScalarValue::integer(1)}, "timestamp[us, tz=]",
         "timestamp type has an empty timezone: 'timestamp[us, tz=]'"},
        {"unknown alias", {ScalarValue::integer(1)}, "decimal128(300, 2)",
         "failed to resolve Arrow type alias 'decimal128(300, 2)': "},
        {"pyarrow refuses a conversion", {ScalarValue::text("x")}, "int", "failed to build typed Arrow array for 'c': "},
        {"unsigned beyond int64 among negatives",
         {ScalarValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max()), ScalarValue::integer(-1)}, nullptr,
         "failed to build Arrow array for 'c': "},
        {"unsigned beyond int64 declared int", {ScalarValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max())},
         "int", "failed to build typed Arrow array for 'c': "},
        {"date before year one", {ScalarValue::date(Date{-719163})}, nullptr,
         "failed to append output value for 'c': ValueError: year 0 is out of range"},
    };
    for (const ExportErrorCase& c : cases) {
        OutputBuilderAccumulator collector = single_column(c.values, c.expectation);
        const std::string message = c.message;
        const std::string got = export_single(collector);
        // The prefix check still prints the full error so the differing pyarrow text can be read.
        if (message.ends_with(": ")) {
            EXPECT_TRUE(got.starts_with(message)) << c.label << ": " << got;
        } else {
            EXPECT_EQ(got, message) << c.label;
        }
    }
}

// Source-backed struct cells must pass through unchanged across batches and sources. A list-typed
// cell from another source must be refused.
TEST_F(OutputExportTest, NestedInputPassesThroughExactly) {
    // The first source has two batches. The second batch is built with an explicit struct type so
    // its empty list keeps the element type.
    auto first = add_source(
        "pa.Table.from_batches([pa.record_batch({'s': pa.array([{'f': 1, 'g': [1, 2]}, {'f': 2, 'g': None}])}),"
        " pa.record_batch({'s': pa.array([{'f': 3, 'g': []}], pa.struct([('f', pa.int64()), ('g', pa.list_(pa.int64()))]))})])");
    auto second = add_source("pa.table({'s': pa.array([{'f': 9, 'g': [9]}])})");
    auto incompatible = add_source("pa.table({'s': pa.array([[1]])})");
    auto collectors = initialize_output_builders(nullptr, {"out"}, registry_);
    ASSERT_TRUE(collectors);
    ProjectionLists none;
    AutomaticNames no_automatic;

    // Rows 2 (second batch), 0, 1 written missing by the program, then a row of another source.
    auto view = view_of(first);
    // Rows 2, 0 and 1 are written in that order, so row 2 comes from the second batch and the
    // export follows write order.
    for (std::size_t row : {2u, 0u, 1u}) {
        // Moves the view onto the given row before its owned values are reset.
        view.reset_row_layout(row, view.column_count());
        // Clearing owned values lets the source cell itself be written for rows 2 and 0.
        view.owned_values().clear();
        // Row 1 gets an owned null for "S", which is why the third exported value is None.
        if (row == 1) view.owned_values().set("S", ScalarValue::null());
        ASSERT_TRUE(append_projected_row_to_target(*collectors, "out", &view, none, none, no_automatic));
    }
    auto second_view = view_of(second);
    ASSERT_TRUE(append_projected_row_to_target(*collectors, "out", &second_view, none, none, no_automatic));

    auto streams = export_output_streams(*collectors);
    ASSERT_TRUE(streams) << streams.error();
    PyDict_SetItemString(globals_.get(), "streams", streams->get());
    // The stream is read back through pyarrow's C stream capsule to get a table.
    py::Ref table = eval("pa.RecordBatchReader._import_from_c_capsule(streams['out']).read_all()");
    ASSERT_TRUE(table);
    PyDict_SetItemString(globals_.get(), "table", table.get());
    py::Ref rows = eval("repr(table.column('s').to_pylist())");
    // Write order gives row 2, row 0, the null and then the second source's row.
    EXPECT_EQ(PyUnicode_AsUTF8(rows.get()),
              std::string("[{'f': 3, 'g': []}, {'f': 1, 'g': [1, 2]}, None, {'f': 9, 'g': [9]}]"));
    py::Ref type = eval("str(table.schema)");
    // The schema must be the input's struct type, child types included.
    EXPECT_EQ(PyUnicode_AsUTF8(type.get()), std::string("s: struct<f: int64, g: list<item: int64>>\n  child 0, f: int64\n  child 1, g: list<item: int64>\n      child 0, item: int64"));

    // A list column of another source cannot join the struct column.
    auto more = initialize_output_builders(nullptr, {"out"}, registry_);
    ASSERT_TRUE(more);
    auto first_view = view_of(first);
    ASSERT_TRUE(append_projected_row_to_target(*more, "out", &first_view, none, none, no_automatic));
    // The list cell is pushed straight into the column, bypassing projection; count_row keeps the
    // row count in step.
    OutputColumn& column = more->find("out")->columns()[0];
    auto list_view = view_of(incompatible);
    auto cell = list_view.resolve("s");
    ASSERT_TRUE(cell && cell->has_value());
    column.values.push(*(*cell)->source_cell());
    more->find("out")->count_row();
    auto refused = export_output_streams(*more);
    ASSERT_FALSE(refused);
    // Only the prefix is checked; the two field types follow it.
    EXPECT_TRUE(refused.error().starts_with("output column 's' combines incompatible source-backed fields ")) << refused.error();
}

// A source-backed list cell followed by an owned text value in the same column must be refused at
// export.
TEST_F(OutputExportTest, TextAmongNestedCellsIsRefused) {
    auto source = add_source("pa.table({'s': pa.array([[1], [2]])})");
    auto collectors = initialize_output_builders(nullptr, {"out"}, registry_);
    ASSERT_TRUE(collectors);
    auto view = view_of(source);
    ProjectionLists none;
    ASSERT_TRUE(append_projected_row_to_target(*collectors, "out", &view, none, none, AutomaticNames{}));
    // Row 1 of the source with the owned "S" set to text, so that text replaces the list cell for
    // this row.
    view.reset_row_layout(1, view.column_count());
    view.owned_values().set("S", ScalarValue::text("x"));
    ASSERT_TRUE(append_projected_row_to_target(*collectors, "out", &view, none, none, AutomaticNames{}));
    auto refused = export_output_streams(*collectors);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "output column 's' mixes source-backed and owned scalar values");
}

// Columns whose only values are nulls take their type from the input column, including through the
// rename map.
TEST_F(OutputExportTest, AllMissingColumnsTakeTheirInputType) {
    auto source = add_source(
        "pa.table({'s': pa.array([{'f': 1}]), 'n': pa.array([1], pa.int32()),"
        " 'req': pa.array([1.0])}, schema=pa.schema([('s', pa.struct([('f', pa.int64())])), ('n', pa.int32()),"
        " pa.field('req', pa.float64(), nullable=False)]))");
    // The handoff plan lists five projected columns for "out", and the rename map links 's' to
    // 'renamed'.
    auto collectors = initialize_output_builders(
        eval("{'output_handoff_plan': {'projected_columns_by_target': {'out': ['S', 'n', 'req', 'renamed', 'plain']},"
             " 'rename_map_by_target': {'out': {'s': 'renamed'}}}}")
            .get(),
        {"out"}, registry_);
    ASSERT_TRUE(collectors);
    auto view = view_of(source);
    // Each input column gets an owned null, so no column receives a source value and types must
    // come from the input schema.
    for (const char* name : {"S", "N", "REQ"}) view.owned_values().set(name, ScalarValue::null());
    ProjectionLists none;
    ASSERT_TRUE(append_projected_row_to_target(*collectors, "out", &view, none, none, AutomaticNames{}));
    auto streams = export_output_streams(*collectors);
    ASSERT_TRUE(streams) << streams.error();
    PyDict_SetItemString(globals_.get(), "streams", streams->get());
    py::Ref schema = eval(
        "str(pa.RecordBatchReader._import_from_c_capsule(streams['out']).read_all().schema).replace('\\n', ' / ')");
    // The renamed column finds the struct through the rename map; a missing value makes the
    // non-nullable input field nullable; a column without any input is pyarrow's null type.
    EXPECT_EQ(PyUnicode_AsUTF8(schema.get()),
              std::string("S: struct<f: int64> /   child 0, f: int64 / n: int32 / req: double / "
                          "renamed: struct<f: int64> /   child 0, f: int64 / plain: null"));
}

// Targets with no columns still export a stream, readable as a table of zero rows and zero
// columns, in the order the targets were given.
TEST_F(OutputExportTest, EveryTargetGetsAStreamEvenWithoutColumns) {
    auto collectors = initialize_output_builders(nullptr, {"empty", "Other"}, registry_);
    ASSERT_TRUE(collectors);
    auto streams = export_output_streams(*collectors);
    ASSERT_TRUE(streams) << streams.error();
    PyDict_SetItemString(globals_.get(), "streams", streams->get());
    py::Ref shapes = eval(
        "[(k, pa.RecordBatchReader._import_from_c_capsule(v).read_all().shape) for k, v in streams.items()]");
    EXPECT_EQ(repr(shapes.get()), "[('empty', (0, 0)), ('Other', (0, 0))]");
}

// A thousand rows over three columns must export in column order, with every value matching.
TEST_F(OutputExportTest, ColumnsOfOneTableKeepTheirOrderAndLength) {
    OutputBuilderAccumulator collector(registry_);
    collector.apply_spec({"a", "b", "c"}, {}, {});
    for (int row = 0; row < 1000; ++row) {
        collector.columns()[0].values.push(ScalarValue::integer(row));
        // Rows with row % 7 == 0, including row 0, are null in column b.
        collector.columns()[1].values.push(row % 7 == 0 ? ScalarValue::null() : ScalarValue::text(std::to_string(row)));
        collector.columns()[2].values.push(ScalarValue::number(row / 10.0));
        collector.count_row();
    }
    OutputCollectors collectors;
    // A hand-built collector is registered under target "t" so export_output_streams picks it up.
    collectors.insert("t", std::move(collector));
    auto streams = export_output_streams(collectors);
    ASSERT_TRUE(streams) << streams.error();
    PyDict_SetItemString(globals_.get(), "streams", streams->get());
    // Column c is compared with Python's i / 10.0, read back through repr.
    run("t = pa.RecordBatchReader._import_from_c_capsule(streams['t']).read_all()\n"
        "ok = (t.column_names == ['a', 'b', 'c'] and t.column('a').to_pylist() == list(range(1000))\n"
        "      and t.column('b').to_pylist() == [None if i % 7 == 0 else str(i) for i in range(1000)]\n"
        "      and t.column('c').to_pylist() == [float(repr(i / 10.0)) for i in range(1000)])");
    EXPECT_EQ(repr(eval("ok").get()), "True");
}

}  // namespace
}  // namespace vantrel::output

namespace vantrel::output {
namespace {

// One random value of a kind the collector lanes hold, with the edge cases each kind has.
class RandomValues {
public:
    // A fixed seed makes the same columns repeat on every run.
    explicit RandomValues(std::uint32_t seed) : engine_(seed) {}

    // Kinds 0 to 8 map to one case each. Any other kind falls to the default, so with kKinds = 10,
    // kind 9 gives raw times.
    ScalarValue of_kind(int kind) {
        switch (kind) {
            // Includes both int64 limits and 1 << 53.
            case 0: return ScalarValue::integer(pick<std::int64_t>({0, 1, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                                                    std::numeric_limits<std::int64_t>::max(), 1LL << 53}));
            // 1 << 63 and ~0ULL are beyond int64, so they cannot join an Integer lane.
            case 1: return ScalarValue::unsigned_integer(pick<std::uint64_t>({0, 7, 1ULL << 63, ~0ULL}));
            case 2:
                // Negative zero, NaN, both infinities, and the values 0.1 + 0.2 and 1e-13 that the
                // export cases above expected as 0.3 and 0.0.
                return ScalarValue::number(pick<double>({0.0, -0.0, 0.1 + 0.2, 1e-13, -2.5, 1e300, 123456789.125,
                                                         std::numeric_limits<double>::quiet_NaN(),
                                                         std::numeric_limits<double>::infinity(),
                                                         -std::numeric_limits<double>::infinity()}));
            case 3: return ScalarValue::text(pick<const char*>({"", "a", "Straße", "日本語", "x y "}));
            case 4: return ScalarValue::boolean(pick<bool>({true, false}));
            case 5: return ScalarValue::date(Date{pick<std::int32_t>({0, -1, -719162, 2932896, 19000})});
            case 6:
                return ScalarValue::date_time(DateTime{Date{pick<std::int32_t>({0, -1, 20000})},
                                                       Time{pick<std::int64_t>({0, 1'999, 86'399'999'999'999})}});
            case 7: return ScalarValue::time(Time{pick<std::int64_t>({0, 1'000, 3'600'000'123'999, 86'399'999'999'999})});
            case 8:
                // Unit and zone are drawn separately per value, so two timestamps in one column
                // can disagree and make it Mixed.
                return ScalarValue::raw_timestamp(RawTimestamp{pick<std::int64_t>({0, -7, 1'700'000'000}),
                                                               pick<TimeUnit>({TimeUnit::Second, TimeUnit::Microsecond}),
                                                               pick<bool>({true, false}) ? TimeZoneName("UTC") : TimeZoneName()});
            default:
                return ScalarValue::raw_time(RawTime{pick<std::int64_t>({0, 1, 86'399}),
                                                     pick<TimeUnit>({TimeUnit::Second, TimeUnit::Microsecond})});
        }
    }

    // A column of up to 12 values: mostly one kind with some missing values, sometimes two kinds.
    std::vector<ScalarValue> column() {
        // A second kind is drawn only on a roll of 0 out of 0 to 3, and even then it may equal the
        // first.
        const int first = uniform(0, kKinds - 1);
        const int second = uniform(0, 3) == 0 ? uniform(0, kKinds - 1) : first;
        // Length is 0 to 12 inclusive, so empty columns are generated too.
        std::vector<ScalarValue> values(static_cast<std::size_t>(uniform(0, 12)));
        for (ScalarValue& value : values) {
            // Rolls 0 to 1 give a null, 2 to 7 the first kind and 8 to 9 the second.
            const int roll = uniform(0, 9);
            value = roll < 2 ? ScalarValue::null() : of_kind(roll < 8 ? first : second);
        }
        return values;
    }

    static constexpr int kKinds = 10;

private:
    // A fresh distribution per call with inclusive bounds; the shared engine keeps the sequence
    // deterministic.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    template <class T>
    T pick(std::initializer_list<T> choices) {
        // Picks one of the choices with equal chance.
        return *(choices.begin() + uniform(0, static_cast<int>(choices.size()) - 1));
    }

    std::mt19937 engine_;
};

// The native build of plain columns must give exactly what pyarrow.array gives for one Python
// object per value: the same type, the same values (negative zero, NaN and snapping included) and
// the same failures, for every type expectation.
TEST_F(OutputExportTest, NativeAndObjectPathsAgreeOnRandomColumns) {
    // Twelve expectations, including none, so every random column is built under each of them.
    const char* expectations[] = {nullptr, "dynamic", "int", "float", "string", "bool", "int32", "large_string",
                                  "date32", "timestamp[us]", "timestamp[s]", "time64[us]"};
    // Arrow's own rendering: it needs no Python object per value, so out-of-range dates render too.
    run("def render_raw(a):\n"
        "    return f'{a.type} | nulls={a.null_count} | {a.to_string(window=20)}'");
    // Like export_single but with Arrow's own to_string, which needs no Python object per value.
    auto export_raw = [&](OutputBuilderAccumulator& collector) -> std::string {
        auto built = build_output_arrays(pyarrow_.get(), collector);
        if (!built) return built.error();
        PyDict_SetItemString(globals_.get(), "built_array", PyList_GetItem(built->arrays.get(), 0));
        py::Ref text = eval("render_raw(built_array)");
        return text ? PyUnicode_AsUTF8(text.get()) : "<python failed>";
    };
    // The seed fixes the 150 random columns so any failure can be reproduced.
    RandomValues random(20261213);
    int native_columns = 0;
    for (int round = 0; round < 150; ++round) {
        const std::vector<ScalarValue> values = random.column();
        for (const char* expectation : expectations) {
            // Each path gets its own collector holding the same values.
            OutputBuilderAccumulator native = single_column(values, expectation);
            OutputBuilderAccumulator objects = single_column(values, expectation);
            // The layout is read before export, to count how many columns could use the native
            // path.
            const ColumnLayout layout = native.columns()[0].values.layout();
            const std::string native_result = export_raw(native);
            // The object path is switched on only for this build and switched back at once, so
            // later rounds and tests use the native path again.
            set_native_export(false);
            const std::string object_result = export_raw(objects);
            set_native_export(true);
            native_columns += layout != ColumnLayout::Mixed ? 1 : 0;
            // Results are compared as rendered text or error messages, so a failure on one path
            // must be matched by the same failure on the other.
            EXPECT_EQ(native_result, object_result)
                << "round " << round << ", expectation " << (expectation ? expectation : "none");
        }
    }
    // The comparison is only worth something if most columns could take the native path.
    EXPECT_GT(native_columns, 150 * 6);
}

}  // namespace
}  // namespace vantrel::output
