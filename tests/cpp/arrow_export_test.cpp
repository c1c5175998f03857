// Exported structures own what they point at until their release, release exactly once, and let a
// consumer move children out; exported streams refuse inconsistent batches and report through
// get_last_error.

#include <gtest/gtest.h>

#include "arrow/array_export.hpp"
#include "arrow/array_import.hpp"
#include "arrow/builders.hpp"
#include "arrow/gather.hpp"
#include "arrow/readers.hpp"
#include "arrow/schema_export.hpp"
#include "arrow/schema_import.hpp"
#include "arrow/stream_export.hpp"
#include "arrow/stream_reader.hpp"
#include "arrow/type_rendering.hpp"

namespace vantrel::arrow {
namespace {

// Appends each optional as a value or a null, so {5, nullopt, -1} gives length 3 with null_count
// 1.
ArrayPtr int64_column(std::initializer_list<std::optional<std::int64_t>> values) {
    auto builder = PrimitiveBuilder<std::int64_t>::make(int64_type());
    for (auto value : values) {
        value ? builder->append(*value) : builder->append_null();
    }
    return builder->finish();
}

ArrayPtr utf8_column(std::initializer_list<std::optional<std::string>> values) {
    auto builder = BinaryBuilder::make(utf8_type());
    for (const auto& value : values) {
        if (value) {
            // Binary appends return a result that can fail, so each one is checked; append_null is
            // not.
            EXPECT_TRUE(builder->append(*value));
        } else {
            builder->append_null();
        }
    }
    return builder->finish();
}

TEST(Builders, ReadBackWhatWasAppended) {
    ArrayPtr ints = int64_column({5, std::nullopt, -1});
    EXPECT_EQ(ints->length(), 3);
    EXPECT_EQ(ints->null_count(), 1);
    auto reader = PrimitiveReader<std::int64_t>::make(*ints);
    EXPECT_EQ(reader->value(0), 5);
    EXPECT_TRUE(reader->is_null(1));
    EXPECT_EQ(reader->value(2), -1);

    // A column without nulls carries no validity bitmap, and the raw first buffer slot must agree
    // with validity().
    ArrayPtr dense = int64_column({1, 2});
    EXPECT_EQ(dense->validity(), nullptr) << "no bitmap is allocated for a column without nulls";
    EXPECT_EQ(dense->buffer(0), nullptr);

    // The empty string at index 2 reads back as empty, distinct from the null at index 1.
    ArrayPtr texts = utf8_column({"a", std::nullopt, "", "long text"});
    auto strings = BinaryReader<std::int32_t>::make(*texts);
    EXPECT_EQ(strings->value(0), "a");
    EXPECT_TRUE(strings->is_null(1));
    EXPECT_EQ(strings->value(2), "");
    EXPECT_EQ(strings->value(3), "long text");
}

TEST(Builders, FinishStartsOver) {
    auto builder = BinaryBuilder::make(large_utf8_type());
    ASSERT_TRUE(builder->append("first"));
    ArrayPtr first = builder->finish();
    // After finish the builder starts empty, so the second array holds only "second" and a null,
    // and the first stays readable afterwards.
    ASSERT_TRUE(builder->append("second"));
    builder->append_null();
    ArrayPtr second = builder->finish();
    EXPECT_EQ(first->length(), 1);
    EXPECT_EQ(second->length(), 2);
    EXPECT_EQ(BinaryReader<std::int64_t>::make(*second)->value(0), "second");
    EXPECT_EQ(BinaryReader<std::int64_t>::make(*first)->value(0), "first");
}

TEST(Builders, RefuseMismatchedTypes) {
    // A builder accepts a type only if the type's values have the builder's C width: timestamp is
    // 64-bit and date32 is 32-bit, so those are accepted.
    EXPECT_FALSE(PrimitiveBuilder<std::int32_t>::make(int64_type()));
    EXPECT_FALSE(PrimitiveBuilder<std::int64_t>::make(boolean_type()));
    EXPECT_FALSE(PrimitiveBuilder<std::int64_t>::make(utf8_type()));
    EXPECT_TRUE(PrimitiveBuilder<std::int64_t>::make(timestamp_type(TimeUnit::Nanosecond)));
    EXPECT_TRUE(PrimitiveBuilder<std::int32_t>::make(date32_type()));
    EXPECT_FALSE(BinaryBuilder::make(int64_type()));
}

TEST(ArrayExport, RoundTripsTypesAndValuesThroughTheCStructures) {
    auto list = list_type(make_field("item", utf8_type()));
    std::vector<ArrayPtr> sources{utf8_column({"x", "y", std::nullopt})};
    // A list array built by gathering the strings into a one-element-per-row layout.
    auto strings = gather(utf8_type(), sources, std::vector<GatherIndex>{{0, 1}, {0, 0}, {0, 2}});
    ASSERT_TRUE(strings);
    // The non-default flag and the metadata must survive export and import for the equality below
    // to hold.
    Field field{"tags", list, false, {{"unit", "none"}}};
    ArrowSchema schema{};
    ASSERT_TRUE(export_field(field, &schema));
    auto imported_field = import_field(schema);
    // Under the C data interface, a release callback nulls its own release pointer; that pointer
    // is how a released struct is recognized.
    schema.release(&schema);
    EXPECT_EQ(schema.release, nullptr);
    ASSERT_TRUE(imported_field);
    EXPECT_EQ(**imported_field, field);

    ArrowArray raw{};
    ASSERT_TRUE(export_array(*strings, &raw));
    auto back = import_array(raw, utf8_type());
    ASSERT_TRUE(back) << back.error();
    auto reader = BinaryReader<std::int32_t>::make(**back);
    EXPECT_EQ(reader->value(0), "y");
    EXPECT_TRUE(reader->is_null(2));
}

TEST(ArrayExport, HoldsTheArrayUntilReleasedOnce) {
    ArrayPtr column = int64_column({1, 2, 3});
    std::weak_ptr<const Array> watch = column;
    ArrowArray raw{};
    ASSERT_TRUE(export_array(column, &raw));
    // After the reset, only the exported struct still owns the array, so the watch must stay
    // alive.
    column.reset();
    EXPECT_FALSE(watch.expired()) << "the exported structure keeps the array";
    // Buffer 1 is the data buffer, and element 2 of {1, 2, 3} is 3.
    EXPECT_EQ(load<std::int64_t>(raw.buffers[1], 2), 3);
    // take_struct moves the struct out and nulls the source's release, so only one copy is ever
    // released.
    ArrowArray moved = take_struct(raw);
    EXPECT_EQ(raw.release, nullptr);
    moved.release(&moved);
    EXPECT_EQ(moved.release, nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(ArrayExport, ChildrenMovedOutOutliveTheirParent) {
    auto type = struct_type({make_field("a", int64_type()), make_field("b", utf8_type())});
    ArrayParts parts;
    parts.type = type;
    parts.length = 2;
    parts.null_count = 0;
    // The single null buffer slot stands for the absent validity bitmap of a struct with no nulls.
    parts.buffers = {nullptr};
    parts.children = {int64_column({7, 8}), utf8_column({"p", "q"})};
    std::weak_ptr<const Array> child_watch = parts.children[1];
    auto array = std::make_shared<const Array>(std::move(parts));
    ArrowArray raw{};
    ASSERT_TRUE(export_array(array, &raw));
    array.reset();
    // The child is moved out before the parent is released, so the parent's release must skip that
    // child.
    ArrowArray child = take_struct(*raw.children[1]);
    raw.release(&raw);
    EXPECT_FALSE(child_watch.expired()) << "the moved-out child still owns its data";
    auto imported = import_array(child, utf8_type());
    ASSERT_TRUE(imported);
    EXPECT_EQ(BinaryReader<std::int32_t>::make(**imported)->value(1), "q");
    // Dropping the imported array removes the last owner of the child's data.
    imported->reset();
    EXPECT_TRUE(child_watch.expired());
}

TEST(ArrayExport, SlicesKeepTheirOffset) {
    ArrayPtr column = int64_column({1, std::nullopt, 3, 4});
    // slice(1, 3) over {1, null, 3, 4} covers null, 3 and 4: offset 1, length 3 and one null,
    // which the export must report without copying.
    auto sliced = column->slice(1, 3);
    ArrowArray raw{};
    ASSERT_TRUE(export_array(*sliced, &raw));
    EXPECT_EQ(raw.offset, 1);
    EXPECT_EQ(raw.length, 3);
    EXPECT_EQ(raw.null_count, 1);
    auto back = import_array(raw, int64_type());
    ASSERT_TRUE(back);
    // The import keeps the offset, so index 0 is the null and index 2 is 4.
    EXPECT_TRUE((*back)->is_null(0));
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(**back)->value(2), 4);
}

TEST(SchemaExport, FormatStringsParseBackToTheSameType) {
    // Includes edge parameters: a negative decimal scale, 32- and 256-bit decimals, and a
    // timestamp with a timezone.
    std::vector<DataTypePtr> types{
        int8_type(), uint64_type(), float16_type(), primitive_type(TypeId::Utf8View), fixed_size_binary_type(3),
        decimal128_type(5, -2), decimal_type(TypeId::Decimal256, 40, 4), decimal_type(TypeId::Decimal32, 4, 1),
        date64_type(), time32_type(TimeUnit::Millisecond), time64_type(TimeUnit::Nanosecond),
        timestamp_type(TimeUnit::Second), timestamp_type(TimeUnit::Microsecond, "+05:30"),
        duration_type(TimeUnit::Millisecond), interval_type(IntervalUnit::MonthDayNano)};
    for (const auto& type : types) {
        auto parsed = parse_format(format_string(*type));
        ASSERT_TRUE(parsed) << format_string(*type);
        EXPECT_EQ(**parsed, *type) << render_type(*type);
    }
    // The final true is checked to survive export and import along with the index and value types.
    auto dictionary = dictionary_type(int16_type(), utf8_type(), true);
    ArrowSchema schema{};
    ASSERT_TRUE(export_field(Field{"d", dictionary, true, {}}, &schema));
    auto back = import_field(schema);
    schema.release(&schema);
    ASSERT_TRUE(back);
    EXPECT_EQ(*(*back)->type, *dictionary);
}

TEST(StreamExport, ServesSchemaBatchesThenTheEnd) {
    auto schema = std::make_shared<const Schema>(Schema{{make_field("x", int64_type())}, {}});
    std::vector<RecordBatch> batches{{schema, 2, {int64_column({1, 2})}}, {schema, 1, {int64_column({3})}}};
    ArrowArrayStream stream{};
    ASSERT_TRUE(export_stream(schema, std::move(batches), &stream));
    auto reader = StreamReader::open(stream);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(*reader->schema(), *schema);
    std::vector<std::int64_t> seen;
    while (true) {
        auto batch = reader->next();
        ASSERT_TRUE(batch) << batch.error();
        // A successful next() holding no batch marks the end of the stream.
        if (!*batch) {
            break;
        }
        auto values = PrimitiveReader<std::int64_t>::make(*(*batch)->columns[0]);
        for (std::int64_t i = 0; i < (*batch)->num_rows; ++i) {
            seen.push_back(values->value(i));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(StreamExport, RefusesBatchesThatDoNotFitTheSchema) {
    auto schema = std::make_shared<const Schema>(Schema{{make_field("x", int64_type())}, {}});
    ArrowArrayStream stream{};
    // Three mismatches: a row count of 3 over 2 values, a utf8 column for an int64 field, and two
    // columns for one field.
    std::vector<RecordBatch> short_column{{schema, 3, {int64_column({1, 2})}}};
    EXPECT_FALSE(export_stream(schema, short_column, &stream));
    std::vector<RecordBatch> wrong_type{{schema, 1, {utf8_column({"a"})}}};
    EXPECT_FALSE(export_stream(schema, wrong_type, &stream));
    std::vector<RecordBatch> extra_column{{schema, 1, {int64_column({1}), int64_column({2})}}};
    EXPECT_FALSE(export_stream(schema, extra_column, &stream));
    // Failed exports leave the stream unset, so the caller has nothing to release.
    EXPECT_EQ(stream.release, nullptr);
}

TEST(StreamExport, NoLastErrorBeforeAFailure) {
    auto schema = std::make_shared<const Schema>(Schema{});
    ArrowArrayStream stream{};
    // A schema with no fields and no batches is valid, and its stream ends on the first call.
    ASSERT_TRUE(export_stream(schema, {}, &stream));
    EXPECT_EQ(stream.get_last_error(&stream), nullptr);
    ArrowArray end{};
    // Under the C stream interface, get_next returns 0 and leaves the array released to signal the
    // end.
    EXPECT_EQ(stream.get_next(&stream, &end), 0);
    EXPECT_EQ(end.release, nullptr);
    stream.release(&stream);
    EXPECT_EQ(stream.release, nullptr);
}

}  // namespace
}  // namespace vantrel::arrow
