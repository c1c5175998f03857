// Real pyarrow streams read through the capsule: moving the stream out, schemas, batches with offsets,
// typed access per type, and the producer's error text.

#include <gtest/gtest.h>

#include "arrow/capsules.hpp"
#include "arrow/decimal_text.hpp"
#include "arrow/readers.hpp"
#include "arrow/stream_reader.hpp"
#include "arrow/type_rendering.hpp"
#include "arrow_python_support.hpp"

namespace vantrel::arrow {
namespace {

// Each Python snippet assigns result. The fixture turns that into a capsule and reads it through
// StreamReader.
class PyArrowImport : public testing::PyArrowTest {
protected:
    struct Read {
        SchemaPtr schema;
        std::vector<RecordBatch> batches;
    };

    // EXPECT is used instead of ASSERT because ASSERT cannot return from a function that returns a
    // value. Reading stops at the first error or at the end of the stream.
    static Read read_all(const std::string& code) {
        py::Ref capsule = stream_capsule_of(code);
        EXPECT_TRUE(capsule);
        auto stream = stream_in_capsule(capsule.get());
        EXPECT_TRUE(stream);
        auto reader = StreamReader::open(**stream);
        EXPECT_TRUE(reader) << reader.error();
        // Opening the reader moves the stream out, so the capsule's struct must already be
        // released.
        EXPECT_EQ((*stream)->release, nullptr) << "the capsule's copy must be left released";
        Read read{reader->schema(), {}};
        while (true) {
            auto batch = reader->next();
            EXPECT_TRUE(batch) << batch.error();
            // An error value ends the loop, and so does an empty result, which marks the end of
            // the stream.
            if (!batch || !*batch) {
                break;
            }
            read.batches.push_back(std::move(**batch));
        }
        return read;
    }
};

// The second batch is empty. The third holds a non-ASCII string and an empty string, so the byte
// content and empty values are checked.
TEST_F(PyArrowImport, ReadsSchemaAndBatchesInOrder) {
    auto read = read_all(R"(
schema = pa.schema([pa.field('id', pa.int64(), nullable=False), pa.field('name', pa.string())],
                   metadata={'source': 'test'})
batches = [pa.record_batch([pa.array([1, 2, 3]), pa.array(['a', None, 'c'])], schema=schema),
           pa.record_batch([pa.array([], pa.int64()), pa.array([], pa.string())], schema=schema),
           pa.record_batch([pa.array([4, 5]), pa.array(['dé', ''])], schema=schema)]
result = pa.RecordBatchReader.from_batches(schema, batches)
)");
    ASSERT_EQ(read.schema->fields.size(), 2u);
    EXPECT_EQ(read.schema->fields[0]->name, "id");
    EXPECT_FALSE(read.schema->fields[0]->nullable);
    EXPECT_EQ(read.schema->metadata, (Metadata{{"source", "test"}}));
    ASSERT_EQ(read.batches.size(), 3u);
    EXPECT_EQ(read.batches[0].num_rows, 3);
    EXPECT_EQ(read.batches[1].num_rows, 0);

    auto ids = PrimitiveReader<std::int64_t>::make(*read.batches[2].columns[0]);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->value(0), 4);
    EXPECT_EQ(ids->value(1), 5);
    auto names = BinaryReader<std::int32_t>::make(*read.batches[0].columns[1]);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->value(0), "a");
    EXPECT_TRUE(names->is_null(1));
    EXPECT_EQ(names->value(2), "c");
    EXPECT_EQ(read.batches[0].columns[1]->null_count(), 1);
    auto later = BinaryReader<std::int32_t>::make(*read.batches[2].columns[1]);
    EXPECT_EQ(later->value(0), "dé");
    EXPECT_EQ(later->value(1), "");
}

// slice(2, 4) keeps x = 30, 40, 50, null; s = null, dddd, e, f; b = null, true, true, false.
// large_string has 64-bit offsets, which is why it is read with BinaryReader<int64_t>.
TEST_F(PyArrowImport, SlicedTablesKeepTheirOffsets) {
    auto read = read_all(R"(
t = pa.table({'x': pa.array([10, None, 30, 40, 50, None, 70], pa.int32()),
              's': pa.array(['a', 'bb', None, 'dddd', 'e', 'f', 'g'], pa.large_string()),
              'b': pa.array([True, False, None, True, True, False, True])})
result = t.slice(2, 4)
)");
    ASSERT_EQ(read.batches.size(), 1u);
    const auto& columns = read.batches[0].columns;
    EXPECT_EQ(read.batches[0].num_rows, 4);
    auto x = PrimitiveReader<std::int32_t>::make(*columns[0]);
    ASSERT_TRUE(x);
    EXPECT_EQ(columns[0]->length(), 4);
    EXPECT_EQ(x->value(0), 30);
    EXPECT_EQ(x->value(2), 50);
    EXPECT_TRUE(x->is_null(3));
    EXPECT_EQ(columns[0]->null_count(), 1);
    auto s = BinaryReader<std::int64_t>::make(*columns[1]);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->is_null(0));
    EXPECT_EQ(s->value(1), "dddd");
    EXPECT_EQ(s->value(3), "f");
    auto b = BooleanReader::make(*columns[2]);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->is_null(0));
    EXPECT_TRUE(b->value(1));
    EXPECT_FALSE(b->value(3));
}

// 1970-01-02 is day 1 in date32, so the first d32 value reads as 1.
TEST_F(PyArrowImport, TemporalAndDecimalColumns) {
    auto read = read_all(R"(
result = pa.table({
    'd32': pa.array([datetime.date(1970, 1, 2), None], pa.date32()),
    'd64': pa.array([-1, 86400000], pa.date64()),
    't32': pa.array([86399, 1], pa.time32('s')),
    't64': pa.array([1500, None], pa.time64('ns')),
    'ts': pa.array([1000, 2000], pa.timestamp('ms', tz='UTC')),
    'dec': pa.array([decimal.Decimal('123.45'), decimal.Decimal('-0.05')], pa.decimal128(5, 2)),
    'h': pa.array([1.5, None], pa.float16()),
})
)");
    ASSERT_EQ(read.batches.size(), 1u);
    const auto& fields = read.schema->fields;
    const auto& columns = read.batches[0].columns;
    std::vector<std::string> renderings;
    for (const auto& field : fields) {
        renderings.push_back(render_type(*field->type));
    }
    EXPECT_EQ(renderings, (std::vector<std::string>{"Date32", "Date64", "Time32(Second)", "Time64(Nanosecond)",
                                                    "Timestamp(Millisecond, Some(\"UTC\"))", "Decimal128(5, 2)",
                                                    "Float16"}));
    EXPECT_EQ(PrimitiveReader<std::int32_t>::make(*columns[0])->value(0), 1);
    EXPECT_TRUE(columns[0]->is_null(1));
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(*columns[1])->value(0), -1);
    EXPECT_EQ(PrimitiveReader<std::int32_t>::make(*columns[2])->value(0), 86399);
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(*columns[3])->value(0), 1500);
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(*columns[4])->value(1), 2000);
    auto decimals = PrimitiveReader<__int128>::make(*columns[5]);
    ASSERT_TRUE(decimals);
    EXPECT_EQ(*decimal128_to_string(decimals->value(0), 2), "123.45");
    EXPECT_EQ(*decimal128_to_string(decimals->value(1), 2), "-0.05");
    // A reader's width must match the type's width, so a 32-bit reader is refused for Float16 and
    // a 16-bit one is accepted.
    EXPECT_FALSE(PrimitiveReader<std::int32_t>::make(*columns[6])) << "Float16 is 16 bits wide";
    EXPECT_TRUE(PrimitiveReader<std::uint16_t>::make(*columns[6]));
}

// slice(1, 3) keeps rows 1..3. l holds null, [], [3]; st holds null, {3, null}, {4, w}; fl holds
// [3, 4], null, [7, 8]; dict holds blue, null, red; m holds [], null, and two entries; v holds the
// long text, null, and an empty string.
TEST_F(PyArrowImport, NestedAndDictionaryColumns) {
    auto read = read_all(R"(
t = pa.table({
    'l': pa.array([[1, 2], None, [], [3]], pa.list_(pa.int64())),
    'st': pa.array([{'a': 1, 'b': 'x'}, None, {'a': 3, 'b': None}, {'a': 4, 'b': 'w'}]),
    'fl': pa.array([[1, 2], [3, 4], None, [7, 8]], pa.list_(pa.int32(), 2)),
    'dict': pa.array(['red', 'blue', None, 'red']).dictionary_encode(),
    'm': pa.array([[('k', 1)], [], None, [('a', 2), ('b', 3)]], pa.map_(pa.string(), pa.int64())),
    'v': pa.array(['short', 'a value longer than twelve bytes', None, ''], pa.string_view()),
})
result = t.slice(1, 3)
)");
    ASSERT_EQ(read.batches.size(), 1u);
    const auto& columns = read.batches[0].columns;

    auto lists = ListReader<std::int32_t>::make(*columns[0]);
    ASSERT_TRUE(lists);
    EXPECT_TRUE(lists->is_null(0));
    EXPECT_EQ(lists->end(1) - lists->start(1), 0);
    ASSERT_EQ(lists->end(2) - lists->start(2), 1);
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(*lists->values())->value(lists->start(2)), 3);

    auto structs = StructReader::make(*columns[1]);
    ASSERT_TRUE(structs);
    EXPECT_TRUE(structs->is_null(0));
    auto a = PrimitiveReader<std::int64_t>::make(*structs->member(0));
    // child_index maps struct row 1 to its member row, accounting for the offset. aligned_member
    // instead returns the member already positioned at the struct's rows.
    EXPECT_EQ(a->value(structs->child_index(1)), 3);
    auto b = structs->aligned_member(1);
    ASSERT_TRUE(b);
    EXPECT_TRUE((*b)->is_null(1));
    EXPECT_EQ(BinaryReader<std::int32_t>::make(**b)->value(2), "w");

    auto fixed = FixedSizeListReader::make(*columns[2]);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->list_size(), 2);
    EXPECT_EQ(PrimitiveReader<std::int32_t>::make(*fixed->values())->value(fixed->start(0) + 1), 4);
    EXPECT_TRUE(fixed->is_null(1));

    auto dictionary = DictionaryReader::make(*columns[3]);
    ASSERT_TRUE(dictionary);
    // The index type renders as Int32 here, and the values are utf8.
    EXPECT_EQ(render_type(*columns[3]->type()), "Dictionary(Int32, Utf8)");
    auto words = BinaryReader<std::int32_t>::make(*dictionary->dictionary());
    EXPECT_EQ(words->value(dictionary->index(0)), "blue");
    EXPECT_TRUE(dictionary->is_null(1));
    EXPECT_EQ(words->value(dictionary->index(2)), "red");

    // The map column is read as a list with int32 offsets, and its third row has two entries.
    auto maps = ListReader<std::int32_t>::make(*columns[4]);
    ASSERT_TRUE(maps);
    EXPECT_TRUE(maps->is_null(1));
    EXPECT_EQ(maps->end(2) - maps->start(2), 2);

    auto views = BinaryViewReader::make(*columns[5]);
    ASSERT_TRUE(views);
    EXPECT_EQ(views->value(0), "a value longer than twelve bytes");
    EXPECT_TRUE(views->is_null(1));
    EXPECT_EQ(views->value(2), "");
}

// The generator yields one batch and then raises. The Python error text must reach the second
// next().
TEST_F(PyArrowImport, ProducerErrorTextIsReported) {
    py::Ref capsule = stream_capsule_of(R"(
schema = pa.schema([('x', pa.int64())])
def batches():
    yield pa.record_batch([pa.array([1])], schema=schema)
    raise ValueError('the source went away')
result = pa.RecordBatchReader.from_batches(schema, batches())
)");
    auto reader = StreamReader::open(**stream_in_capsule(capsule.get()));
    ASSERT_TRUE(reader) << reader.error();
    auto first = reader->next();
    ASSERT_TRUE(first && *first);
    auto second = reader->next();
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("the source went away"), std::string::npos) << second.error();
    EXPECT_FALSE(reader->next()) << "a failed stream stays closed";
    EXPECT_EQ((*first)->num_rows, 1) << "batches read before the failure stay valid";
}

// A schema capsule passed where a stream capsule is expected is refused by its capsule name.
TEST_F(PyArrowImport, CapsuleErrorsAndReleasedStreams) {
    py::Ref schema_capsule = run("result = pa.schema([('x', pa.int64())]).__arrow_c_schema__()");
    auto wrong = stream_in_capsule(schema_capsule.get());
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().message().find("incorrect name"), std::string::npos) << wrong.error().message();

    py::Ref capsule = stream_capsule_of("result = pa.table({'x': [1]})");
    ArrowArrayStream* stream = *stream_in_capsule(capsule.get());
    {
        auto reader = StreamReader::open(*stream);
        ASSERT_TRUE(reader);
    }
    // The first reader moved the stream out and has since been destroyed. The stream stays
    // released, so a second open fails.
    auto again = StreamReader::open(*stream);
    ASSERT_FALSE(again) << "the stream was moved out by the first reader";
    EXPECT_EQ(again.error(), "Arrow C stream is released");
}

}  // namespace
}  // namespace vantrel::arrow
