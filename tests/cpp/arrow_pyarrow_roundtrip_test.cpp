// Arrays and streams that leave the engine are read back by pyarrow: exported types, buffers and
// release callbacks must satisfy its full validation, and gathers must agree with pyarrow's own take.

#include <gtest/gtest.h>

#include "arrow/array_export.hpp"
#include "arrow/array_import.hpp"
#include "arrow/builders.hpp"
#include "arrow/capsules.hpp"
#include "arrow/gather.hpp"
#include "arrow/schema_export.hpp"
#include "arrow/schema_import.hpp"
#include "arrow/stream_export.hpp"
#include "arrow/type_rendering.hpp"
#include "arrow_python_support.hpp"

namespace vantrel::arrow {
namespace {

// Round trips between pyarrow and the engine through Arrow C data capsules. Pyarrow arrays come in
// through their schema and array capsules. They are gathered, taken, built or null-filled in the
// engine, then handed back through capsules. Pyarrow must accept them under full validation and
// match what pyarrow itself produces. Stream tests do the same with record batch streams: exported
// batches are read as one table, and a pyarrow stream is read in and exported again. All Python
// work goes through the fixture's `run`, which records a test failure and returns an empty
// reference when the code raises.
class PyArrowRoundTrip : public testing::PyArrowTest {
protected:
    // Pairs the imported field with its array; the field's type drives gather and export, and the
    // field itself is reused when exporting results.
    struct Imported {
        FieldPtr field;
        ArrayPtr array;
    };

    // A pyarrow array moved into the engine through its C data capsules.
    static Imported import_pyarrow(PyObject* array) {
        // `__arrow_c_array__` returns a tuple of the schema capsule and the array capsule; `pair`
        // holds both capsules while their pointers are read and imported below.
        py::Ref pair = run("result = arr.__arrow_c_array__()", {{"arr", array}});
        auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(PyTuple_GetItem(pair.get(), 0), kSchemaCapsuleName));
        auto* raw = static_cast<ArrowArray*>(PyCapsule_GetPointer(PyTuple_GetItem(pair.get(), 1), kArrayCapsuleName));
        auto field = import_field(*schema);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(field) << field.error();
        auto imported = import_array(*raw, (*field)->type);
        EXPECT_TRUE(imported) << imported.error();
        return {*field, *imported};
    }

    // The array handed to pyarrow through capsules that own our exported structures.
    static py::Ref to_pyarrow(const ArrayPtr& array, const Field& field) {
        // Zero-initialised so both structures start with a null release callback before export
        // fills them.
        ArrowSchema schema{};
        ArrowArray raw{};
        EXPECT_TRUE(export_field(field, &schema));
        EXPECT_TRUE(export_array(array, &raw));
        // The capsules take over the exported structures, so pyarrow's import consumes them
        // instead of this stack frame.
        auto schema_owner = schema_capsule(schema);
        auto array_owner = array_capsule(raw);
        // `validate(full=True)` raises on any malformed buffer, offset or child; `run` then fails
        // the test and returns an empty reference that callers assert on.
        return run("result = pa.Array._import_from_c_capsule(s, a)\nresult.validate(full=True)",
                   {{"s", schema_owner->get()}, {"a", array_owner->get()}});
    }

    // True only when the types match exactly and the values agree; the result is a Python bool, so
    // an identity test against Py_True is enough.
    static bool py_equal(PyObject* left, PyObject* right) {
        // Values compare through their Python form too, where NaN equals NaN.
        py::Ref same = run(
            "result = left.type == right.type and (left.equals(right) or "
            "repr(left.to_pylist()) == repr(right.to_pylist()))",
            {{"left", left}, {"right", right}});
        // A failed run yields an empty reference, which counts as unequal.
        return same && same.get() == Py_True;
    }

    static std::string py_repr(PyObject* object) {
        py::Ref text = run("result = repr(obj.to_pylist() if hasattr(obj, 'to_pylist') else obj)", {{"obj", object}});
        // Falls back to a fixed marker so a failure message can still be printed when repr itself
        // failed.
        return text ? std::string(PyUnicode_AsUTF8(text.get())) : "<error>";
    }
};

// One pyarrow array per type family; the indices mix repeats, reversals and nulls.
const char* const kTakeCases[] = {
    "pa.array([1, None, 3, 4, 5], pa.int64())",
    "pa.array([1, 2, None, 4, 5], pa.uint8())",
    "pa.array([1.5, None, -0.0, float('nan'), 2.0], pa.float32())",
    "pa.array([True, False, None, True, False])",
    "pa.array(['a', None, 'ccc', '', 'ééé'])",
    "pa.array([b'a', None, b'ccc', b'', b'x'], pa.large_binary())",
    "pa.array(['x' * 20, 'short', None, 'y' * 13, ''], pa.string_view())",
    "pa.array([b'ab', b'cd', None, b'ef', b'gh'], pa.binary(2))",
    "pa.array([decimal.Decimal('1.25'), None, decimal.Decimal('-3.50'), decimal.Decimal('0.01'), "
    "decimal.Decimal('99.99')], pa.decimal128(5, 2))",
    "pa.array([0, 1, None, 3, 4], pa.timestamp('us', tz='Europe/Paris'))",
    "pa.array([0, 86399, None, 5, 6], pa.time32('s'))",
    "pa.array([None] * 5, pa.null())",
    "pa.array([[1, 2], None, [], [3, None], [4]], pa.list_(pa.int64()))",
    "pa.array([['a'], None, [], ['b', 'c'], ['d']], pa.large_list(pa.string()))",
    "pa.array([[1, 2], None, [3, 4], [None, 6], [7, 8]], pa.list_(pa.int32(), 2))",
    "pa.array([{'a': 1, 'b': 'x'}, None, {'a': None, 'b': 'z'}, {'a': 4, 'b': None}, {'a': 5, 'b': 'v'}])",
    "pa.array([[('k', 1)], None, [], [('a', 2), ('b', None)], [('z', 9)]], pa.map_(pa.string(), pa.int64()))",
    "pa.array([{'l': [1, 2], 's': {'x': 1.0}}, None, {'l': None, 's': None}, {'l': [], 's': {'x': None}}, "
    "{'l': [3], 's': {'x': 2.0}}])",
    "pa.array(['red', 'blue', None, 'red', 'green']).dictionary_encode()",
    "pa.array([[1, 2], None, [3], [4, 5], [6]], pa.list_(pa.int64())).slice(1, 4)",
    "pa.array([{'a': 1}, {'a': 2}, None, {'a': 4}, {'a': 5}]).slice(2)",
};

// Runs the take test once for each pyarrow expression in kTakeCases.
class PyArrowTake : public PyArrowRoundTrip, public ::testing::WithParamInterface<const char*> {};

TEST_P(PyArrowTake, GatherAgreesWithPyarrowTake) {
    py::Ref source = run(std::string("result = ") + GetParam());
    ASSERT_TRUE(source);
    auto imported = import_pyarrow(source.get());
    ASSERT_TRUE(imported.array);
    std::vector<std::int64_t> rows;
    std::vector<GatherIndex> picks;
    const std::int64_t length = imported.array->length();
    // Rows are the reversed positions, then the first and last again as repeats; for length 5,
    // rows are 4,3,2,1,0,0,4.
    for (std::int64_t i = length - 1; i >= 0; --i) {
        rows.push_back(i);
    }
    rows.push_back(0);
    rows.push_back(length - 1);
    for (std::int64_t row : rows) {
        picks.push_back({0, row});
    }
    // A null pick goes in second place, so the picks for length 5 are (0,4), null, (0,3), (0,2),
    // (0,1), (0,0), (0,0), (0,4), with every pick reading the single source 0.
    picks.insert(picks.begin() + 1, GatherIndex::null());
    auto gathered = gather(imported.field->type, std::span<const ArrayPtr>(&imported.array, 1), picks);
    ASSERT_TRUE(gathered) << gathered.error();

    // Reuses the imported field so the result is exported with the source's exact type.
    py::Ref ours = to_pyarrow(*gathered, *imported.field);
    ASSERT_TRUE(ours) << render_type(*imported.field->type);
    // Rebuilds the same order for pyarrow: the first row, a None, then the rest, matching the
    // insert at position 1 above.
    py::Ref indices = run("result = pa.array(rows[:1] + [None] + rows[1:], pa.int64())",
                          {{"rows", run("result = " + [&] {
                                            std::string list = "[";
                                            for (auto row : rows) list += std::to_string(row) + ",";
                                            return list + "]";
                                        }())
                                        .get()}});
    // For types pyarrow cannot take, the expected array is built element by element from Python
    // values, with None for null indices.
    py::Ref expected = run(R"(
try:
    result = src.take(idx)
except pa.ArrowNotImplementedError:
    result = pa.array([None if i is None else src[i].as_py() for i in idx.to_pylist()], type=src.type)
)",
                           {{"src", source.get()}, {"idx", indices.get()}});
    ASSERT_TRUE(expected);
    EXPECT_TRUE(py_equal(ours.get(), expected.get()))
        << "ours: " << py_repr(ours.get()) << "\nexpected: " << py_repr(expected.get());
}

INSTANTIATE_TEST_SUITE_P(TypeFamilies, PyArrowTake, ::testing::ValuesIn(kTakeCases));

// Only the type of the one-row source is used: a struct holding a list, a fixed-size list, a
// dictionary and a map, which covers the nested layouts a null array must still fill with buffers.
TEST_F(PyArrowRoundTrip, NullArraysOfNestedTypesValidate) {
    py::Ref source = run(R"(result = pa.array([{'l': [1], 'f': [1, 2], 'd': 'x', 'm': [('k', 1)]}],
    pa.struct([('l', pa.list_(pa.int64())), ('f', pa.list_(pa.int8(), 2)),
               ('d', pa.dictionary(pa.int8(), pa.string())), ('m', pa.map_(pa.string(), pa.int64()))])))");
    auto imported = import_pyarrow(source.get());
    auto nulls = make_null_array(imported.field->type, 3);
    ASSERT_TRUE(nulls) << nulls.error();
    py::Ref ours = to_pyarrow(*nulls, *imported.field);
    ASSERT_TRUE(ours);
    // Checks that all 3 rows are null and that the exported type is unchanged.
    py::Ref check = run("result = arr.null_count == 3 and len(arr) == 3 and arr.type == src.type",
                        {{"arr", ours.get()}, {"src", source.get()}});
    EXPECT_EQ(check.get(), Py_True);
}

// A zero-row take must still export buffers valid for each layout, including view, dictionary and
// fixed-width binary children.
TEST_F(PyArrowRoundTrip, EmptyGathersValidate) {
    for (const char* type : {"pa.string_view()", "pa.string()", "pa.large_binary()", "pa.int64()", "pa.bool_()",
                             "pa.list_(pa.string_view())", "pa.dictionary(pa.int8(), pa.string())",
                             "pa.struct([('a', pa.binary(3))])"}) {
        py::Ref source = run(std::string("result = pa.array([], ") + type + ")");
        ASSERT_TRUE(source) << type;
        auto imported = import_pyarrow(source.get());
        // Taking no rows must give an empty array of the same type, which py_equal then compares
        // with the empty source.
        auto empty = take(imported.array, std::vector<std::int64_t>{});
        ASSERT_TRUE(empty) << empty.error();
        py::Ref ours = to_pyarrow(*empty, *imported.field);
        ASSERT_TRUE(ours) << type;
        EXPECT_TRUE(py_equal(ours.get(), source.get())) << type;
    }
}

// The two batches carry different dictionaries, ['a','b'] and ['c','a'], so the gathered column
// needs one dictionary covering values from both.
TEST_F(PyArrowRoundTrip, GatherAcrossBatchesMergesDictionaries) {
    py::Ref first = run("result = pa.array(['a', 'b', None]).dictionary_encode()");
    py::Ref second = run("result = pa.array(['c', 'a']).dictionary_encode()");
    auto one = import_pyarrow(first.get());
    auto two = import_pyarrow(second.get());
    std::vector<ArrayPtr> sources{one.array, two.array};
    // Picks as (batch, row): (1,0) gives 'c', (0,1) 'b', the null pick None, (0,2) the null row,
    // (1,1) 'a', (0,0) 'a'.
    std::vector<GatherIndex> picks{{1, 0}, {0, 1}, GatherIndex::null(), {0, 2}, {1, 1}, {0, 0}};
    auto gathered = gather(one.field->type, sources, picks);
    ASSERT_TRUE(gathered) << gathered.error();
    py::Ref ours = to_pyarrow(*gathered, *one.field);
    py::Ref values = run("result = arr.to_pylist() == ['c', 'b', None, None, 'a', 'a']", {{"arr", ours.get()}});
    EXPECT_EQ(values.get(), Py_True) << py_repr(ours.get());
}

// py_equal also compares types, so each builder must export exactly the type pyarrow infers from
// plain Python values.
TEST_F(PyArrowRoundTrip, BuiltColumnsMatchWhatPyarrowInfers) {
    auto ints = PrimitiveBuilder<std::int64_t>::make(int64_type());
    ints->append(1);
    ints->append_null();
    ints->append(-7);
    auto floats = PrimitiveBuilder<double>::make(float64_type());
    floats->append(0.5);
    floats->append_null();
    floats->append(2.0);
    BooleanBuilder flags;
    flags.append(true);
    flags.append(false);
    flags.append_null();
    auto texts = BinaryBuilder::make(utf8_type());
    ASSERT_TRUE(texts->append("dé"));
    texts->append_null();
    ASSERT_TRUE(texts->append(""));
    auto big_texts = BinaryBuilder::make(large_utf8_type());
    ASSERT_TRUE(big_texts->append("x"));
    ASSERT_TRUE(big_texts->append("yz"));
    big_texts->append_null();
    auto dates = PrimitiveBuilder<std::int32_t>::make(date32_type());
    dates->append(0);
    dates->append(-1);
    dates->append_null();
    auto stamps = PrimitiveBuilder<std::int64_t>::make(timestamp_type(TimeUnit::Microsecond, "UTC"));
    stamps->append_null();
    stamps->append(1);
    stamps->append(2);
    // Decimals are stored unscaled: at scale 2, 150 is 1.50 and -25 is -0.25.
    auto decimals = PrimitiveBuilder<__int128>::make(decimal128_type(10, 2));
    decimals->append(150);
    decimals->append(-25);
    decimals->append_null();
    auto nulls = make_null_array(null_type(), 3);

    struct Column {
        const char* name;
        ArrayPtr array;
        const char* expected;
    };
    std::vector<Column> columns{
        {"ints", ints->finish(), "pa.array([1, None, -7])"},
        {"floats", floats->finish(), "pa.array([0.5, None, 2.0])"},
        {"flags", flags.finish(), "pa.array([True, False, None])"},
        {"texts", texts->finish(), "pa.array(['dé', None, ''])"},
        {"big_texts", big_texts->finish(), "pa.array(['x', 'yz', None], pa.large_string())"},
        {"dates", dates->finish(), "pa.array([datetime.date(1970, 1, 1), datetime.date(1969, 12, 31), None])"},
        {"stamps", stamps->finish(), "pa.array([None, 1, 2], pa.timestamp('us', tz='UTC'))"},
        {"decimals", decimals->finish(),
         "pa.array([decimal.Decimal('1.50'), decimal.Decimal('-0.25'), None], pa.decimal128(10, 2))"},
        {"nulls", *nulls, "pa.array([None, None, None])"},
    };
    for (const auto& column : columns) {
        py::Ref ours = to_pyarrow(column.array, Field{column.name, column.array->type(), true, {}});
        ASSERT_TRUE(ours) << column.name;
        py::Ref expected = run(std::string("result = ") + column.expected);
        EXPECT_TRUE(py_equal(ours.get(), expected.get())) << column.name << ": " << py_repr(ours.get());
    }
}

// Field nullability and schema metadata must survive export, because the comparison below checks
// metadata.
TEST_F(PyArrowRoundTrip, ExportedStreamReadsAsATable) {
    auto schema = std::make_shared<const Schema>(
        Schema{{make_field("id", int64_type(), false), make_field("name", utf8_type())}, {{"origin", "engine"}}});
    std::vector<RecordBatch> batches;
    for (int b = 0; b < 2; ++b) {
        auto ids = PrimitiveBuilder<std::int64_t>::make(int64_type());
        auto names = BinaryBuilder::make(utf8_type());
        // Batch b has 2 + b rows with ids b*10 + i, so ids are 0,1 and then 10,11,12.
        for (int i = 0; i < 2 + b; ++i) {
            ids->append(b * 10 + i);
            ASSERT_TRUE(names->append("row" + std::to_string(b * 10 + i)));
        }
        batches.push_back(RecordBatch{schema, 2 + b, {ids->finish(), names->finish()}});
    }
    ArrowArrayStream stream{};
    ASSERT_TRUE(export_stream(schema, std::move(batches), &stream));
    // The capsule owns the exported stream, and pyarrow's import consumes it through the capsule.
    auto owner = stream_capsule(stream);
    ASSERT_TRUE(owner);
    py::Ref table = run("result = pa.RecordBatchReader._import_from_c_capsule(c).read_all()", {{"c", owner->get()}});
    ASSERT_TRUE(table);
    py::Ref check = run(R"(
expected = pa.table({'id': pa.array([0, 1, 10, 11, 12]), 'name': ['row0', 'row1', 'row10', 'row11', 'row12']},
                    schema=pa.schema([pa.field('id', pa.int64(), nullable=False), ('name', pa.string())],
                                     metadata={'origin': 'engine'}))
result = t.equals(expected, check_metadata=True)
)",
                        {{"t", table.get()}});
    EXPECT_EQ(check.get(), Py_True) << py_repr(table.get());
}

// The stream is consumed by hand through its callbacks, then the resulting schema and batches are
// exported again and must equal the original table, metadata included.
TEST_F(PyArrowRoundTrip, ImportedStreamCanBeExportedAgainUnchanged) {
    py::Ref source = run(R"(result = pa.table({'s': pa.array([{'a': [1, None]}, None]), 'v': ['p', None]},
    schema=pa.schema([('s', pa.struct([('a', pa.list_(pa.int64()))])), ('v', pa.string())], metadata={'k': 'v'})))");
    py::Ref capsule = run("result = t.__arrow_c_stream__()", {{"t", source.get()}});
    // Read it in, then hand the same batches back out.
    ArrowArrayStream* in = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule.get(), kStreamCapsuleName));
    // Invoked at once, so the schema and batches are collected before the export below.
    auto schema_and_batches = [&] {
        ArrowSchema raw{};
        EXPECT_EQ(in->get_schema(in, &raw), 0);
        auto schema = import_schema(raw);
        // The consumer owns the schema that get_schema fills in, so it is released here once
        // imported.
        raw.release(&raw);
        std::vector<RecordBatch> batches;
        while (true) {
            ArrowArray batch{};
            EXPECT_EQ(in->get_next(in, &batch), 0);
            // By the C stream protocol, a batch with a null release callback marks the end of the
            // stream.
            if (batch.release == nullptr) break;
            batches.push_back(*import_record_batch(batch, *schema));
        }
        return std::make_pair(*schema, std::move(batches));
    }();
    ArrowArrayStream out{};
    ASSERT_TRUE(export_stream(schema_and_batches.first, std::move(schema_and_batches.second), &out));
    auto owner = stream_capsule(out);
    py::Ref check = run("result = pa.RecordBatchReader._import_from_c_capsule(c).read_all().equals(t, check_metadata=True)",
                        {{"c", owner->get()}, {"t", source.get()}});
    EXPECT_EQ(check.get(), Py_True);
}

}  // namespace
}  // namespace vantrel::arrow
