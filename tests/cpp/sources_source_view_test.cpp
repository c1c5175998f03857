// Import of Arrow C streams into source views, row addressing, and the decoding of each input column
// type into values or its failure message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrow/type_rendering.hpp"
#include "source_view/native_source_view.hpp"
#include "source_view/slot_decoding.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using source_view::NativeSourceView;
using sources_testing::batches_of;
using sources_testing::column_view_of;
using sources_testing::eval;
using sources_testing::stream_of;
using sources_testing::view_of;

// Reads one slot of every row in row order. value_at yields a pointer to a decoded value, so the
// cell is dereferenced twice. On the first failing row it records a non-fatal failure and returns
// the values read so far, so the caller's comparison also fails on the shorter vector. The default
// slot 0 is the single column "c" that column_view_of builds.
std::vector<ScalarValue> read_column(const NativeSourceView& view, std::size_t slot = 0) {
    std::vector<ScalarValue> values;
    for (std::size_t row = 0; row < view.row_count(); ++row) {
        auto value = view.value_at(row, slot);
        if (!value) {
            ADD_FAILURE() << "row " << row << ": " << value.error();
            return values;
        }
        // Copies the value out of the view, because value_at hands back a pointer into the view's
        // own storage rather than a value the caller owns.
        values.push_back(**value);
    }
    return values;
}

// ---- type mapping -------------------------------------------------------------------------------

struct DecodeCase {
    // The label is what PrintTo shows. After non-alphanumerics become underscores it is also the
    // gtest name, so labels must stay distinct after that replacement.
    const char* label;
    // column_view_of wraps this expression into a one-column table, so the array's length is the
    // view's row count.
    const char* array;  // pyarrow array expression
    // Holds one entry per row, nulls included, in row order.
    std::vector<ScalarValue> expected;
};

// Makes gtest print just the label for a failing parameter instead of a byte dump of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Compares the whole decoded column at once, so a missing, extra or reordered row fails as well as
// a wrong value.
TEST_P(DecodeTest, DecodesEveryCellOfTheColumn) {
    auto view = column_view_of(GetParam().array);
    ASSERT_TRUE(view);
    EXPECT_EQ(read_column(*view), GetParam().expected);
}

// Time counts nanoseconds since midnight, as this value shows: 1500 ms in a time32('ms') column is
// expected as 1'500'000'000.
const Time kOneAndAHalfSeconds{1'500'000'000};

// Each case pairs a pyarrow array with the values its cells decode to. float32 is expected as the
// widened float, not as the double 0.1. date64 milliseconds floor to days: -1 gives day -1,
// 86399999 gives 0, -86400000 gives -1 and -86400001 gives -2. time64 keeps its raw count and unit
// even past one day, whereas time32 becomes a checked time of day. Sliced arrays must honour their
// offset. A null dictionary entry reads as null. A negative-scale decimal decodes when it holds
// only nulls.
INSTANTIATE_TEST_SUITE_P(
    TypeMapping, DecodeTest,
    ::testing::Values(
        DecodeCase{"null", "pa.nulls(2)", {Nul(), Nul()}},
        DecodeCase{"bool", "pa.array([True, None, False])", {B(true), Nul(), B(false)}},
        DecodeCase{"int8", "pa.array([-128, None, 127], pa.int8())", {I(-128), Nul(), I(127)}},
        DecodeCase{"int16", "pa.array([-32768, 7], pa.int16())", {I(-32768), I(7)}},
        DecodeCase{"int32", "pa.array([-2147483648, None], pa.int32())", {I(-2147483648LL), Nul()}},
        DecodeCase{"int64", "pa.array([-9223372036854775808, 1], pa.int64())", {I(INT64_MIN), I(1)}},
        DecodeCase{"uint8", "pa.array([255, None], pa.uint8())", {U(255), Nul()}},
        DecodeCase{"uint16", "pa.array([65535], pa.uint16())", {U(65535)}},
        DecodeCase{"uint32", "pa.array([4294967295], pa.uint32())", {U(4294967295ULL)}},
        DecodeCase{"uint64", "pa.array([18446744073709551615, 0], pa.uint64())", {U(UINT64_MAX), U(0)}},
        DecodeCase{"float32 widened exactly", "pa.array([0.1, None], pa.float32())",
                   {N(static_cast<double>(0.1f)), Nul()}},
        DecodeCase{"float64", "pa.array([1.5, -0.0, None])", {N(1.5), N(-0.0), Nul()}},
        DecodeCase{"timestamp ms with zone", "pa.array([1000, None], pa.timestamp('ms', tz='UTC'))",
                   {RTS(1000, TimeUnit::Millisecond, "UTC"), Nul()}},
        DecodeCase{"timestamp s without zone", "pa.array([-5], pa.timestamp('s'))", {RTS(-5, TimeUnit::Second)}},
        DecodeCase{"timestamp us", "pa.array([7], pa.timestamp('us', tz='Europe/Paris'))",
                   {RTS(7, TimeUnit::Microsecond, "Europe/Paris")}},
        DecodeCase{"timestamp ns", "pa.array([9], pa.timestamp('ns'))", {RTS(9, TimeUnit::Nanosecond)}},
        DecodeCase{"date32", "pa.array([0, -1, None], pa.date32())",
                   {ScalarValue::date(Date{0}), ScalarValue::date(Date{-1}), Nul()}},
        DecodeCase{"date32 first and last calendar days", "pa.array([-96465292, 95026236], pa.date32())",
                   {ScalarValue::date(Date{-96465292}), ScalarValue::date(Date{95026236})}},
        DecodeCase{"date64 floors to whole days", "pa.array([-1, 86399999, -86400000, -86400001], pa.date64())",
                   {ScalarValue::date(Date{-1}), ScalarValue::date(Date{0}), ScalarValue::date(Date{-1}),
                    ScalarValue::date(Date{-2})}},
        DecodeCase{"time32 s", "pa.array([0, 86399, None], pa.time32('s'))",
                   {Tm(0, 0, 0), Tm(23, 59, 59), Nul()}},
        DecodeCase{"time32 ms keeps the fraction", "pa.array([1500, 86399999], pa.time32('ms'))",
                   {ScalarValue::time(kOneAndAHalfSeconds), Tm(23, 59, 59, 999'000'000)}},
        DecodeCase{"time64 us stays raw", "pa.array([86400000001, None], pa.time64('us'))",
                   {RT(86400000001LL, TimeUnit::Microsecond), Nul()}},
        DecodeCase{"time64 ns stays raw", "pa.array([5], pa.time64('ns'))", {RT(5, TimeUnit::Nanosecond)}},
        DecodeCase{"utf8", "pa.array(['a', None, '', 'Straße ✓'])", {T("a"), Nul(), T(""), T("Straße ✓")}},
        DecodeCase{"large utf8", "pa.array(['x', None], pa.large_string())", {T("x"), Nul()}},
        DecodeCase{"decimal128 with scale",
                   "pa.array([decimal.Decimal('123.45'), decimal.Decimal('-0.05'), decimal.Decimal('0.00'), None],"
                   " pa.decimal128(5, 2))",
                   {Dec("123.45"), Dec("-0.05"), Dec("0.00"), Nul()}},
        DecodeCase{"decimal128 scale 0", "pa.array([decimal.Decimal(-7), decimal.Decimal(7)], pa.decimal128(3, 0))",
                   {Dec("-7"), Dec("7")}},
        DecodeCase{"decimal128 fraction below one",
                   "pa.array([decimal.Decimal('-0.5'), decimal.Decimal('0.007')], pa.decimal128(4, 3))",
                   {Dec("-0.500"), Dec("0.007")}},
        DecodeCase{"dictionary of utf8", "pa.array(['b', 'a', None, 'b']).dictionary_encode()",
                   {T("b"), T("a"), Nul(), T("b")}},
        DecodeCase{"dictionary with a null entry",
                   "pa.DictionaryArray.from_arrays(pa.array([1, 0, 1], pa.int8()), pa.array(['x', None]))",
                   {Nul(), T("x"), Nul()}},
        DecodeCase{"dictionary of int64 with uint16 indices",
                   "pa.DictionaryArray.from_arrays(pa.array([2, 0], pa.uint16()), pa.array([10, 20, 30]))",
                   {I(30), I(10)}},
        DecodeCase{"sliced array honours its offset", "pa.array([1, 2, 3, 4, None], pa.int64()).slice(2, 3)",
                   {I(3), I(4), Nul()}},
        DecodeCase{"sliced boolean array", "pa.array([True, False, True, None, False]).slice(1, 4)",
                   {B(false), B(true), Nul(), B(false)}},
        DecodeCase{"negative-scale decimal with only nulls", "pa.array([None, None], pa.decimal128(5, -2))",
                   {Nul(), Nul()}}),
    [](const auto& info) {
        // Builds the gtest name from the label. For example "timestamp ms with zone" becomes
        // "timestamp_ms_with_zone", because gtest names allow only letters, digits and
        // underscores.
        std::string name = info.param.label;
        for (char& c : name) {
            // The cast to unsigned char is needed because labels may hold bytes above 127, and
            // passing a negative char to isalnum is undefined.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// ---- decode failures ----------------------------------------------------------------------------

struct FailureCase {
    // Used only for printing and, after the same underscore replacement, as the test name.
    const char* label;
    // A pyarrow array expression, wrapped into column "c" just as in DecodeCase.
    const char* array;
    std::string message;  // every row of the column reads with this message
};

// Prints only the label for a failing parameter.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class DecodeFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Decoding fails for the whole batch column, so every row reports the same message. That message
// names the first bad row, even when the row read is valid or null. The second round checks that
// reading again returns the same error and not a value.
TEST_P(DecodeFailureTest, EveryRowOfTheBatchColumnFailsWithTheSameMessage) {
    auto view = column_view_of(GetParam().array);
    ASSERT_TRUE(view);
    // Without rows, the loops would pass without checking anything.
    ASSERT_GT(view->row_count(), 0u);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t row = 0; row < view->row_count(); ++row) {
            auto value = view->value_at(row, 0);
            ASSERT_FALSE(value) << "row " << row << " decoded";
            EXPECT_EQ(value.error(), GetParam().message) << "row " << row << ", round " << round;
        }
    }
}

// Prefix shared by the unsupported-type messages. The Arrow type rendering is appended to it.
const std::string kUnsupported = "unsupported Arrow source column type for native cursor: ";

// Row numbers in messages count from 0 within the column, and nulls are skipped: [None, 5, -1]
// fails at row 2. The date32 bounds used in DecodeTest decode, and one day beyond either bound
// fails. A negative-scale decimal is refused once a value is present. A dictionary of binary is
// refused under its value type, Binary.
INSTANTIATE_TEST_SUITE_P(
    Messages, DecodeFailureTest,
    ::testing::Values(
        FailureCase{"time32 s past the day", "pa.array([0, 86400], pa.time32('s'))",
                    "failed to decode time32[s] value at row 1"},
        FailureCase{"time32 s negative", "pa.array([None, 5, -1], pa.time32('s'))",
                    "failed to decode time32[s] value at row 2"},
        FailureCase{"time32 ms past the day", "pa.array([86400000], pa.time32('ms'))",
                    "failed to decode time32[ms] value at row 0"},
        FailureCase{"time32 ms negative", "pa.array([-1], pa.time32('ms'))",
                    "failed to decode time32[ms] value at row 0"},
        FailureCase{"date32 beyond 32-bit day numbers", "pa.array([0, 2146764485], pa.date32())",
                    "failed to decode date32 value at row 1"},
        FailureCase{"date32 after the last calendar day", "pa.array([95026236, 95026237], pa.date32())",
                    "failed to decode date32 value at row 1"},
        FailureCase{"date32 before the first calendar day", "pa.array([-96465292, -96465293], pa.date32())",
                    "failed to decode date32 value at row 1"},
        FailureCase{"date64 beyond the calendar years", "pa.array([9223372036854775807], pa.date64())",
                    "failed to decode date64 value at row 0"},
        FailureCase{"date64 far before the calendar years", "pa.array([-9223372036854775808], pa.date64())",
                    "failed to decode date64 value at row 0"},
        FailureCase{"negative-scale decimal with a value",
                    "pa.array([None, None, decimal.Decimal(100)], pa.decimal128(5, -2))",
                    kUnsupported + "Decimal128(5, -2)"},
        FailureCase{"float16", "pa.array([None], pa.float16())", kUnsupported + "Float16"},
        FailureCase{"binary", "pa.array([b'a'])", kUnsupported + "Binary"},
        FailureCase{"large binary", "pa.array([b'a'], pa.large_binary())", kUnsupported + "LargeBinary"},
        FailureCase{"utf8 view", "pa.array(['a'], pa.string_view())", kUnsupported + "Utf8View"},
        FailureCase{"dictionary of binary", "pa.array([b'a', b'a']).dictionary_encode()", kUnsupported + "Binary"},
        FailureCase{"dictionary of out-of-day times",
                    "pa.DictionaryArray.from_arrays(pa.array([0, 1], pa.int32()), pa.array([5, 90000], pa.time32('s')))",
                    "failed to decode time32[s] value at row 1"}),
    [](const auto& info) {
        // Same name building as for DecodeTest: non-alphanumerics become underscores.
        std::string name = info.param.label;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Types whose message embeds the type's debug rendering (checked against the Arrow layer's renderer).
TEST(DecodeFailure, UnsupportedAndNestedTypesNameTheirType) {
    // Each case holds an array expression and the message prefix it must fail with. The type part
    // of the message is not written out but rendered.
    struct Case {
        const char* array;
        std::string prefix;
    };
    // The flat types that are not decoded get kUnsupported. List, large list, fixed-size list and
    // struct columns instead get the nested prefix, whose message says they need a source-backed
    // value.
    const std::vector<Case> cases = {
        {"pa.array([1], pa.duration('s'))", kUnsupported},
        {"pa.array([decimal.Decimal(1)], pa.decimal256(40, 0))", kUnsupported},
        {"pa.array([b'ab'], pa.binary(2))", kUnsupported},
        {"pa.array([{'k': 1}], pa.map_(pa.string(), pa.int64()))", kUnsupported},
        {"pa.array([(1, 2, 3)], pa.month_day_nano_interval())", kUnsupported},
        {"pa.array([b'a'], pa.binary_view())", kUnsupported},
        {"pa.array([decimal.Decimal('1.5')], pa.decimal32(5, 2))", kUnsupported},
        {"pa.array([decimal.Decimal('1.5')], pa.decimal64(12, 2))", kUnsupported},
        {"pa.array([[1]], pa.list_view(pa.int64()))", kUnsupported},
        {"pa.array([[1]], pa.large_list_view(pa.int64()))", kUnsupported},
        {"pa.UnionArray.from_sparse(pa.array([0], pa.int8()), [pa.array([1])])", kUnsupported},
        {"pa.UnionArray.from_dense(pa.array([0], pa.int8()), pa.array([0], pa.int32()), [pa.array([1])])",
         kUnsupported},
        {"pa.RunEndEncodedArray.from_arrays([2], [5])", kUnsupported},
        {"pa.array([[1, 2], None])", "source-backed value required for nested Arrow source column type: "},
        {"pa.array([[1]], pa.large_list(pa.int64()))", "source-backed value required for nested Arrow source column type: "},
        {"pa.array([[1, 2]], pa.list_(pa.int64(), 2))", "source-backed value required for nested Arrow source column type: "},
        {"pa.array([{'a': 1}])", "source-backed value required for nested Arrow source column type: "},
    };
    for (const Case& c : cases) {
        auto view = column_view_of(c.array);
        ASSERT_TRUE(view);
        // Fetches the column's own array so the expected message comes from render_type of exactly
        // the type the view holds.
        auto array = view->array_at(0, 0);
        ASSERT_TRUE(array) << array.error();
        auto value = view->value_at(0, 0);
        ASSERT_FALSE(value) << c.array;
        // The whole message must equal prefix plus rendering, so any extra or missing text fails.
        EXPECT_EQ(value.error(), c.prefix + arrow::render_type(*(*array)->type())) << c.array;
    }
}

TEST(DecodeFailure, AFailedColumnLeavesOtherColumnsAndBatchesReadable) {
    // Builds two batches of the same schema. The first holds 90000 s in a time32('s') column, more
    // than a day, and the second holds 60 s.
    auto view = view_of(
        "pa.RecordBatchReader.from_batches(pa.schema([('t', pa.time32('s')), ('n', pa.int64())]), ["
        " pa.record_batch([pa.array([90000], pa.time32('s')), pa.array([1])], names=['t', 'n']),"
        " pa.record_batch([pa.array([60], pa.time32('s')), pa.array([2])], names=['t', 'n'])])");
    ASSERT_TRUE(view);
    // Global row 0 is batch 0, where column t fails. Column n of the same batch still reads 1, and
    // global row 1, the first row of batch 1, reads 60 s as 00:01:00.
    EXPECT_EQ(view->value_at(0, 0).error(), "failed to decode time32[s] value at row 0");
    EXPECT_EQ(**view->value_at(0, 1), I(1));
    EXPECT_EQ(**view->value_at(1, 0), Tm(0, 1, 0));
}

TEST(DecodeSlotValues, DecodesAllOrNothingWhileExtendKeepsThePrefix) {
    auto view = column_view_of("pa.array([1, 2, 86400, 3], pa.time32('s'))");
    ASSERT_TRUE(view);
    // Takes the raw column of the first batch so the slot decoders can be called directly, without
    // the view's per-cell access.
    const arrow::Array& array = *view->batches()[0].columns[0];

    // The all-or-nothing decoder returns only an error naming row 2, since 86400 s is not a time
    // of day, and no partial values.
    auto decoded = source_view::decode_slot_values_from_array(array);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "failed to decode time32[s] value at row 2");

    // The vector starts with I(0) to show that extending appends. After the failure, the existing
    // entry and the rows decoded before row 2 (1 s and 2 s) stay in place.
    std::vector<ScalarValue> values{I(0)};
    auto extended = source_view::extend_slot_values_from_array(values, array);
    ASSERT_FALSE(extended);
    EXPECT_EQ(values, (std::vector<ScalarValue>{I(0), Tm(0, 0, 1), Tm(0, 0, 2)}));
}

TEST(TimestampTimezone, ReadsTheZoneOfTheType) {
    // The zone is read from the column's type: "+01:00" for the zoned column and nullopt when the
    // type has none.
    auto zoned = column_view_of("pa.array([1], pa.timestamp('s', tz='+01:00'))");
    auto plain = column_view_of("pa.array([1], pa.timestamp('s'))");
    ASSERT_TRUE(zoned && plain);
    EXPECT_EQ(source_view::timestamp_timezone(*zoned->batches()[0].columns[0]), "+01:00");
    EXPECT_EQ(source_view::timestamp_timezone(*plain->batches()[0].columns[0]), std::nullopt);
}

// ---- addressing ---------------------------------------------------------------------------------

TEST(RowAddressing, EmptyBatchesAreDroppedAndRowsLocatedAcrossBatches) {
    // batches_of({3, 0, 2}) holds x = 0..4. The empty batch is dropped, so two batches remain with
    // starts {0, 3}. Row 3 maps to batch 1, local row 3 - 3 = 0, and row 5, equal to the row
    // count, is out of range.
    auto view = view_of(batches_of({3, 0, 2}));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->row_count(), 5u);
    EXPECT_EQ(view->batches().size(), 2u);
    EXPECT_EQ(view->batch_row_starts(), (std::vector<std::size_t>{0, 3}));

    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (std::size_t row = 0; row < expected.size(); ++row) {
        auto location = view->batch_row_location(row);
        ASSERT_TRUE(location) << location.error();
        EXPECT_EQ(location->batch_index, expected[row].first) << "row " << row;
        EXPECT_EQ(location->local_row, expected[row].second) << "row " << row;
    }
    EXPECT_EQ(view->batch_row_location(5).error(), "row index out of range: 5");
    EXPECT_EQ(read_column(*view), (std::vector<ScalarValue>{I(0), I(1), I(2), I(3), I(4)}));
}

TEST(RowAddressing, ManyBatchesAreSearchedCorrectly) {
    // Seven batches, one of them empty, hold 16 rows in all. Reading x = 0..15 in order shows that
    // each global row lands in the right batch and local row.
    auto view = view_of(batches_of({1, 4, 1, 0, 7, 2, 1}));
    ASSERT_TRUE(view);
    std::vector<ScalarValue> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(I(i));
    EXPECT_EQ(read_column(*view), expected);
}

TEST(RowAddressing, StreamsWithoutRowsHaveNoCells) {
    // One reader has no batches and one has only empty batches. Both end with no kept batches, yet
    // the field names still come from the schema. With a valid slot, access reports the row. With
    // slot 1, value_at reports the slot first, counted against the declared slot count of 1.
    for (const std::string& data : {batches_of({}), batches_of({0, 0})}) {
        auto view = view_of(data);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->row_count(), 0u);
        EXPECT_TRUE(view->batches().empty());
        EXPECT_EQ(view->field_names(), std::vector<std::string>{"x"});
        EXPECT_EQ(view->value_at(0, 0).error(), "row index out of range: 0");
        EXPECT_EQ(view->value_at(0, 1).error(), "source slot index 1 out of range for declared slot count 1");
        EXPECT_EQ(view->validate_cell_location(0, 0).error(), "row index out of range: 0");
        EXPECT_EQ(view->array_at(0, 0).error(), "row index out of range: 0");
    }
}

TEST(RowAddressing, CellValidationChecksTheSlotBeforeTheRow) {
    // A two-column table, so slot 2 and row 2 are both just out of range.
    auto view = view_of("pa.table({'a': [1, 2], 'b': ['x', 'y']})");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->validate_cell_location(1, 1));
    // The slot is checked before the row: (9, 2) is bad on both counts but reports only the slot.
    EXPECT_EQ(view->validate_cell_location(9, 2).error(), "source slot index out of range: 2");
    EXPECT_EQ(view->validate_cell_location(2, 0).error(), "row index out of range: 2");
    // value_at also reports the slot first, but its message gives the declared slot count.
    EXPECT_EQ(view->value_at(9, 2).error(), "source slot index 2 out of range for declared slot count 2");
    EXPECT_EQ(view->value_at(2, 1).error(), "row index out of range: 2");
}

TEST(RowAddressing, ArrayAtSharesTheBatchColumn) {
    // Batches of 2 and 3 rows: global row 3 is batch 1, local row 1. array_at returns the batch's
    // own column pointer, not a copy.
    auto view = view_of(batches_of({2, 3}));
    ASSERT_TRUE(view);
    auto array = view->array_at(3, 0);
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->get(), view->batches()[1].columns[0].get());
    EXPECT_EQ(view->array_at(0, 0)->get(), view->batches()[0].columns[0].get());
}

TEST(RowAddressing, DecodedValuesAreBorrowedFromOneCacheEntry) {
    // Two reads of the same cell yield the same pointer, so decoded values come from one stored
    // entry per cell.
    auto view = view_of("pa.table({'s': ['a', 'b']})");
    ASSERT_TRUE(view);
    const ScalarValue* first = *view->value_at(1, 0);
    const ScalarValue* second = *view->value_at(1, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(*first, T("b"));
}

TEST(SourceViewNames, NormalisedNamesMapToTheLastSlot) {
    // slot_of matches the query as given against field names that are trimmed and upper-cased. "
    // age" and "AGE " both become "AGE" and the later slot 2 wins. "Name" answers to "NAME", while
    // the lowercase "name" finds nothing.
    auto view = view_of("pa.table([pa.array([1]), pa.array([2]), pa.array([3])], names=[' age', 'Name', 'AGE '])");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->field_names(), (std::vector<std::string>{" age", "Name", "AGE "}));
    EXPECT_EQ(view->slot_of("AGE"), 2u);
    EXPECT_EQ(view->slot_of("NAME"), 1u);
    EXPECT_EQ(view->slot_of("name"), std::nullopt);
}

TEST(SourceViewNames, ASchemaWithoutFieldsTakesTheNamesOfTheFirstKeptBatch) {
    // The leading empty batch is dropped, so the first kept batch holds x = 0, 1. A schema without
    // fields takes its names from that batch, yet schema() stays empty.
    auto imported = view_of(batches_of({0, 2}));
    ASSERT_TRUE(imported);
    auto view = NativeSourceView::from_batches(std::make_shared<const arrow::Schema>(), imported->batches());
    EXPECT_EQ(view->field_names(), std::vector<std::string>{"x"});
    EXPECT_TRUE(view->schema()->fields.empty());
    EXPECT_EQ(**view->value_at(1, 0), I(1));
}

TEST(SourceViewNames, BatchesWithFewerColumnsThanNamesFailPerAccess) {
    // from_batches accepts a two-name schema over one-column batches. The mismatch shows only when
    // slot 1 is read, and value_at and validate_cell_location word that error differently.
    auto narrow = view_of("pa.table({'a': [1]})");
    auto wide = view_of("pa.table({'a': [1], 'b': [2]})");
    ASSERT_TRUE(narrow && wide);
    auto view = NativeSourceView::from_batches(wide->schema(), narrow->batches());
    EXPECT_EQ(**view->value_at(0, 0), I(1));
    EXPECT_EQ(view->value_at(0, 1).error(), "slot index out of range: 1");
    EXPECT_EQ(view->validate_cell_location(0, 1).error(), "source slot index out of range: 1");
}

// ---- import failures ----------------------------------------------------------------------------

TEST(StreamImport, RefusesObjectsThatAreNotCapsules) {
    // A plain int is refused with Python's own type error in the message. The Python error
    // indicator is left cleared.
    py::Ref number = eval("42");
    auto view = NativeSourceView::from_arrow_stream(number.get());
    ASSERT_FALSE(view);
    EXPECT_EQ(view.error(), "Arrow C stream payload is not a capsule: 'int' object is not an instance of 'PyCapsule'");
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(StreamImport, RefusesCapsulesOfAnotherName) {
    // A schema capsule is a capsule under another name, so getting the stream pointer out of it
    // fails. The Python error is again consumed.
    py::Ref schema_capsule = eval("pa.schema([('a', pa.int64())]).__arrow_c_schema__()");
    auto view = NativeSourceView::from_arrow_stream(schema_capsule.get());
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().starts_with("failed to access Arrow C stream capsule: ")) << view.error();
    EXPECT_FALSE(PyErr_Occurred());
}

TEST(StreamImport, TakesTheStreamOutOfTheCapsule) {
    // Importing moves the stream out of the capsule. A second import from the same capsule
    // therefore fails, and the first view's data outlives the capsule.
    py::Ref capsule = stream_of("pa.table({'a': [1, 2]})");
    auto first = NativeSourceView::from_arrow_stream(capsule.get());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)->row_count(), 2u);
    auto second = NativeSourceView::from_arrow_stream(capsule.get());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("failed to import Arrow C stream reader: ")) << second.error();
    // The capsule's destructor must find the slot released and do nothing more.
    capsule.reset();
    // The first view still reads its second row after the capsule is gone.
    EXPECT_EQ(**(*first)->value_at(1, 0), I(2));
}

TEST(StreamImport, AFailingBatchFailsTheImport) {
    // Defines a generator that yields one batch and then raises. The import fails as a whole
    // instead of keeping the first batch, and its message carries the Python exception text.
    sources_testing::run(
        "def failing_batches():\n"
        "    yield pa.record_batch({'a': pa.array([1])})\n"
        "    raise ValueError('producer broke down')\n");
    py::Ref capsule =
        stream_of("pa.RecordBatchReader.from_batches(pa.schema([('a', pa.int64())]), failing_batches())");
    auto view = NativeSourceView::from_arrow_stream(capsule.get());
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().starts_with("failed to read next record batch: ")) << view.error();
    EXPECT_NE(view.error().find("producer broke down"), std::string::npos) << view.error();
    EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace
}  // namespace vantrel
