// The gather kernel on arrays built here: order across sources, nulls from picks and from sources,
// nested members, dictionaries, and the errors for bad picks and unsupported types.

#include <gtest/gtest.h>

#include "arrow/builders.hpp"
#include "arrow/decimal_text.hpp"
#include "arrow/gather.hpp"
#include "arrow/readers.hpp"

namespace vantrel::arrow {
namespace {

// Builds an int64 array from optionals: each empty optional appends a null and each filled one
// appends its value, in order.
ArrayPtr ints(std::initializer_list<std::optional<std::int64_t>> values) {
    auto builder = PrimitiveBuilder<std::int64_t>::make(int64_type());
    for (auto value : values) {
        value ? builder->append(*value) : builder->append_null();
    }
    return builder->finish();
}

// Reads every element back through a typed reader and maps nulls to nullopt, so a whole array can
// be compared against a Values list in one EXPECT_EQ.
std::vector<std::optional<std::int64_t>> read_ints(const Array& array) {
    auto reader = PrimitiveReader<std::int64_t>::make(array);
    std::vector<std::optional<std::int64_t>> out;
    for (std::int64_t i = 0; i < array.length(); ++i) {
        out.push_back(reader->is_null(i) ? std::nullopt : std::optional(reader->value(i)));
    }
    return out;
}

using Values = std::vector<std::optional<std::int64_t>>;

// Each pick names a source and then an index into it. Tracing the picks: {1,0} gives 10, {0,2}
// gives 3, the null pick gives null, and {1,1} gives the source's own null. The two {0,0} picks
// give 1 and 1, so the same element may be picked twice.
TEST(Gather, FollowsPickOrderAcrossSources) {
    std::vector<ArrayPtr> sources{ints({1, 2, 3}), ints({10, std::nullopt})};
    std::vector<GatherIndex> picks{{1, 0}, {0, 2}, GatherIndex::null(), {1, 1}, {0, 0}, {0, 0}};
    auto out = gather(int64_type(), sources, picks);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(read_ints(**out), (Values{10, 3, std::nullopt, std::nullopt, 1, 1}));
    // The count of 2 includes both kinds of null: one from a null pick and one carried over from a
    // source.
    EXPECT_EQ((*out)->null_count(), 2);
}

TEST(Gather, ReadsSlicedSourcesAtTheirOffset) {
    // slice(2, 3) of 1..5 holds 3, 4, 5. take index 2 yields 5 and index 0 yields 3, so indices
    // count from the slice's offset and not from the start of the buffer.
    auto sliced = ints({1, 2, 3, 4, 5})->slice(2, 3);
    auto out = take(*sliced, std::vector<std::int64_t>{2, 0});
    ASSERT_TRUE(out);
    EXPECT_EQ(read_ints(**out), (Values{5, 3}));
}

TEST(Gather, StructMembersFollowTheirParent) {
    auto type = struct_type({make_field("a", int64_type())});
    // The struct is built by hand with offset 1 over a child of 100, 200, 300, so its two rows are
    // 200 and 300. With null_count 0, the single buffer slot is a null validity bitmap.
    ArrayParts parts;
    parts.type = type;
    parts.length = 2;
    parts.offset = 1;
    parts.null_count = 0;
    parts.buffers = {nullptr};
    parts.children = {ints({100, 200, 300})};
    ArrayPtr structs = std::make_shared<const Array>(std::move(parts));
    // Picking rows 1 then 0 must read the child at the parent's offset, which gives 300 then 200
    // rather than 200 then 100.
    auto out = take(structs, std::vector<std::int64_t>{1, 0});
    ASSERT_TRUE(out);
    EXPECT_EQ(read_ints(*(*out)->children()[0]), (Values{300, 200}));
    // A null pick makes the struct row null, and the member at that row is null too, so the member
    // stays aligned with its parent's rows.
    std::vector<GatherIndex> with_null{GatherIndex::null(), {0, 0}};
    auto padded = gather(type, std::span<const ArrayPtr>(&structs, 1), with_null);
    ASSERT_TRUE(padded);
    EXPECT_TRUE((*padded)->is_null(0));
    EXPECT_EQ(read_ints(*(*padded)->children()[0]), (Values{std::nullopt, 200}));
}

TEST(Gather, ConcatenatesInSourceOrder) {
    std::vector<ArrayPtr> parts{ints({1}), ints({}), ints({2, std::nullopt})};
    auto out = concatenate(int64_type(), parts);
    ASSERT_TRUE(out);
    EXPECT_EQ(read_ints(**out), (Values{1, 2, std::nullopt}));
}

TEST(Gather, DecodesDictionariesToTheirValues) {
    // The dictionary array reuses the buffers and keepalive of a plain int8 array, so the borrowed
    // index buffers stay owned. Decoding indices 2, null, 0 against 7, 8, 9 gives 9, null, 7.
    auto values = ints({7, 8, 9});
    auto indices = PrimitiveBuilder<std::int8_t>::make(int8_type());
    indices->append(2);
    indices->append_null();
    indices->append(0);
    ArrayPtr plain = indices->finish();
    ArrayParts parts;
    parts.type = dictionary_type(int8_type(), int64_type());
    parts.length = plain->length();
    parts.null_count = plain->null_count();
    parts.buffers = plain->buffers();
    parts.dictionary = values;
    parts.keepalive = plain->keepalive();
    Array encoded(std::move(parts));
    auto decoded = decode_dictionary(encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(read_ints(**decoded), (Values{9, std::nullopt, 7}));
    // A plain array given to decode_dictionary yields an error value, not a pass-through.
    EXPECT_FALSE(decode_dictionary(*values)) << "a plain array is not a dictionary";
}

TEST(Gather, NullArraysHaveTheTypeAndLength) {
    // Three null rows of a size-2 fixed-size list still need a child of 3 × 2 = 6 elements, one
    // slot for every position.
    auto type = fixed_size_list_type(make_field("v", int64_type()), 2);
    auto nulls = make_null_array(type, 3);
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_EQ((*nulls)->length(), 3);
    EXPECT_EQ((*nulls)->null_count(), 3);
    EXPECT_EQ((*nulls)->children()[0]->length(), 6);
    // A negative length is refused, while a zero length is accepted for any supported type.
    EXPECT_FALSE(make_null_array(int64_type(), -1));
    auto none = make_null_array(utf8_type(), 0);
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)->length(), 0);
}

TEST(Gather, RefusesBadPicksAndTypes) {
    std::vector<ArrayPtr> sources{ints({1, 2})};
    auto beyond = gather(int64_type(), sources, std::vector<GatherIndex>{{0, 2}});
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "gather index 2 out of range for an array of length 2");
    EXPECT_FALSE(gather(int64_type(), sources, std::vector<GatherIndex>{{0, -1}}));
    EXPECT_FALSE(gather(int64_type(), sources, std::vector<GatherIndex>{{1, 0}}));
    auto mismatch = gather(utf8_type(), sources, std::vector<GatherIndex>{{0, 0}});
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error(), "gather source 0 is not of type Utf8");

    // A default-built DataType with only its id set to Union is enough to reach the
    // unsupported-type error. The expected message shows how such a type renders.
    DataType union_type;
    union_type.id = TypeId::Union;
    auto unsupported = make_null_array(std::make_shared<const DataType>(union_type), 1);
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error(), "gathering values of type Union([], Sparse) is not supported");
}

TEST(Gather, DecimalsKeepAllSixteenBytes) {
    auto builder = PrimitiveBuilder<__int128>::make(decimal128_type(38, 0));
    // 1 << 100 is 1267650600228229401496703205376. Its value only fits in the upper 64 bits, so a
    // gather that copied just eight bytes per value would lose it. Taking indices 1 then 0 checks
    // big + 1 and the negative value in reversed order.
    __int128 big = static_cast<__int128>(1) << 100;
    builder->append(-big);
    builder->append(big + 1);
    auto out = take(builder->finish(), std::vector<std::int64_t>{1, 0});
    ASSERT_TRUE(out);
    auto reader = PrimitiveReader<__int128>::make(**out);
    EXPECT_EQ(*decimal128_to_string(reader->value(0), 0), "1267650600228229401496703205377");
    EXPECT_EQ(*decimal128_to_string(reader->value(1), 0), "-1267650600228229401496703205376");
}

// One decimal rendering case: the unscaled integer, the scale applied to it, and the exact
// expected text.
struct DecimalCase {
    __int128 value;
    std::int32_t scale;
    const char* text;
};

class DecimalText : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalText, WritesExactlyScaleFractionDigits) {
    auto text = decimal128_to_string(GetParam().value, GetParam().scale);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, GetParam().text);
}

// A negative scale multiplies by ten per step, so 5 at -2 gives 500, and zero stays "0". Small
// magnitudes are padded, so -5 at scale 2 gives "-0.05". The last case is the most negative
// __int128: the unsigned all-ones value shifted right by one is the maximum, and its negation
// minus one is the minimum. That value has no positive counterpart, and at scale 38 it is written
// with all 38 fraction digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalText,
    ::testing::Values(DecimalCase{12345, 2, "123.45"}, DecimalCase{-5, 2, "-0.05"}, DecimalCase{-5, 1, "-0.5"},
                      DecimalCase{0, 2, "0.00"}, DecimalCase{7, 0, "7"}, DecimalCase{-7, 0, "-7"},
                      DecimalCase{100, 2, "1.00"}, DecimalCase{5, -2, "500"}, DecimalCase{0, -2, "0"},
                      DecimalCase{-static_cast<__int128>((~static_cast<unsigned __int128>(0)) >> 1) - 1, 38,
                                  "-1.70141183460469231731687303715884105728"}));

TEST(DecimalTextLimits, RefusesScalesTooLargeToWrite) {
    // Scales beyond kMaxDecimalTextScale in either direction are refused. Scale 200 succeeds, so
    // the limit is at least 200.
    EXPECT_FALSE(decimal128_to_string(1, kMaxDecimalTextScale + 1));
    EXPECT_FALSE(decimal128_to_string(1, -kMaxDecimalTextScale - 1));
    EXPECT_TRUE(decimal128_to_string(1, 200));
}

}  // namespace
}  // namespace vantrel::arrow
