// Format strings and schemas read into types, and the debug renderings that messages show.

#include <gtest/gtest.h>

#include "arrow/schema_import.hpp"
#include "arrow/type_rendering.hpp"
#include "arrow_test_structs.hpp"

namespace vantrel::arrow {
namespace {

using testing::encode_metadata;
using testing::schema_node;

// format is a C data interface format string; rendering is the debug text expected for the parsed
// type.
struct FormatCase {
    const char* format;
    const char* rendering;
};

class LeafFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LeafFormat, ParsesAndRenders) {
    auto type = parse_format(GetParam().format);
    ASSERT_TRUE(type) << type.error();
    EXPECT_EQ(render_type(**type), GetParam().rendering);
}

// A two-part decimal format means Decimal128 and renders like "d:38,10,128". "w:0" is accepted. An
// empty timezone after "tss:" renders as None.
INSTANTIATE_TEST_SUITE_P(
    AllLeafTypes, LeafFormat,
    ::testing::Values(FormatCase{"n", "Null"}, FormatCase{"b", "Boolean"}, FormatCase{"c", "Int8"},
                      FormatCase{"C", "UInt8"}, FormatCase{"s", "Int16"}, FormatCase{"S", "UInt16"},
                      FormatCase{"i", "Int32"}, FormatCase{"I", "UInt32"}, FormatCase{"l", "Int64"},
                      FormatCase{"L", "UInt64"}, FormatCase{"e", "Float16"}, FormatCase{"f", "Float32"},
                      FormatCase{"g", "Float64"}, FormatCase{"z", "Binary"}, FormatCase{"Z", "LargeBinary"},
                      FormatCase{"vz", "BinaryView"}, FormatCase{"u", "Utf8"}, FormatCase{"U", "LargeUtf8"},
                      FormatCase{"vu", "Utf8View"}, FormatCase{"w:16", "FixedSizeBinary(16)"},
                      FormatCase{"w:0", "FixedSizeBinary(0)"}, FormatCase{"d:5,-2", "Decimal128(5, -2)"},
                      FormatCase{"d:38,10,128", "Decimal128(38, 10)"}, FormatCase{"d:76,3,256", "Decimal256(76, 3)"},
                      FormatCase{"d:9,2,32", "Decimal32(9, 2)"}, FormatCase{"d:18,0,64", "Decimal64(18, 0)"},
                      FormatCase{"tdD", "Date32"}, FormatCase{"tdm", "Date64"}, FormatCase{"tts", "Time32(Second)"},
                      FormatCase{"ttm", "Time32(Millisecond)"}, FormatCase{"ttu", "Time64(Microsecond)"},
                      FormatCase{"ttn", "Time64(Nanosecond)"}, FormatCase{"tss:", "Timestamp(Second, None)"},
                      FormatCase{"tsm:UTC", "Timestamp(Millisecond, Some(\"UTC\"))"},
                      FormatCase{"tsu:Europe/Paris", "Timestamp(Microsecond, Some(\"Europe/Paris\"))"},
                      FormatCase{"tsn:+01:00", "Timestamp(Nanosecond, Some(\"+01:00\"))"},
                      FormatCase{"tDs", "Duration(Second)"}, FormatCase{"tDn", "Duration(Nanosecond)"},
                      FormatCase{"tiM", "Interval(YearMonth)"}, FormatCase{"tiD", "Interval(DayTime)"},
                      FormatCase{"tin", "Interval(MonthDayNano)"}));

class BadFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(BadFormat, IsRefusedWithTheFormatQuoted) {
    auto type = parse_format(GetParam());
    // The message is built only when the assertion fails, that is, when a type was parsed, so the
    // dereference always has a value.
    ASSERT_FALSE(type) << render_type(**type);
    // The empty format is exempt, since quoting it would prove nothing.
    if (*GetParam() != '\0') {
        EXPECT_NE(type.error().find(std::string("'") + GetParam() + "'"), std::string::npos) << type.error();
    }
}

// Covers missing, negative, non-numeric and overflowing widths, a decimal without a scale, an
// unknown bit width, precision 0 or 39 for 128 bits, an extra decimal part, a timestamp without
// its colon, unknown units, and malformed nested parameters.
INSTANTIATE_TEST_SUITE_P(Malformed, BadFormat,
                         ::testing::Values("", "x", "ll", "w:", "w:-1", "w:abc", "w:99999999999", "d:5", "d:5,",
                                           "d:5,2,100", "d:0,0", "d:39,0", "d:5,2,128,1", "tsx:", "tss", "tdX",
                                           "tt", "tDx", "tiX", "vx", "+q", "+w:", "+w:x", "+ud:1,x", "+us:1,"));

TEST(FormatChildren, NestedFormatsNeedTheirMemberCount) {
    auto item = make_field("item", int64_type());
    // "+l" needs exactly one child, and a leaf such as "i" accepts none.
    EXPECT_FALSE(parse_format("+l"));
    EXPECT_FALSE(parse_format("+l", {item, item}));
    EXPECT_FALSE(parse_format("i", {item}));
    auto text = make_field("values", utf8_type());
    EXPECT_FALSE(parse_format("+r", {text, item})) << "run ends must be Int16, Int32 or Int64";
    EXPECT_TRUE(parse_format("+r", {item, text}));
    EXPECT_FALSE(parse_format("+m", {item})) << "map entries must be a two-member struct";
    // A union needs one type code per child, so two codes with one child are refused. The codes 0
    // and 5 are kept as written, not renumbered.
    EXPECT_FALSE(parse_format("+ud:0,1", {item}));
    auto dense = parse_format("+ud:0,5", {item, make_field("b", utf8_type())});
    ASSERT_TRUE(dense) << dense.error();
    EXPECT_EQ((*dense)->union_type_codes, (std::vector<std::int8_t>{0, 5}));
}

TEST(NestedRendering, ShowsMemberFields) {
    auto item = make_field("item", int64_type());
    // Nested types render their member fields in full; make_field defaults to nullable, and
    // metadata prints as a map.
    EXPECT_EQ(render_type(*list_type(item)),
              "List(Field { name: \"item\", data_type: Int64, nullable: true, metadata: {} })");
    EXPECT_EQ(render_type(*fixed_size_list_type(make_field("v", float64_type(), false), 3)),
              "FixedSizeList(Field { name: \"v\", data_type: Float64, nullable: false, metadata: {} }, 3)");
    EXPECT_EQ(render_type(*struct_type({make_field("a", int32_type()),
                                        make_field("b", utf8_type(), true, {{"k", "v"}})})),
              "Struct([Field { name: \"a\", data_type: Int32, nullable: true, metadata: {} }, "
              "Field { name: \"b\", data_type: Utf8, nullable: true, metadata: {\"k\": \"v\"} }])");
    EXPECT_EQ(render_type(*dictionary_type(int32_type(), utf8_type())), "Dictionary(Int32, Utf8)");
    // Quotes inside a timezone are escaped, so a"b renders as "a\"b".
    EXPECT_EQ(render_type(*timestamp_type(TimeUnit::Second, "a\"b")), "Timestamp(Second, Some(\"a\\\"b\"))");
}

TEST(SchemaImport, ReadsNamesFlagsMetadataAndNesting) {
    auto root = schema_node("+s");
    auto list = schema_node("+l", "tags");
    list->add(schema_node("u", "item"));
    root->add(schema_node("l", "id", false));
    root->add(std::move(list));
    auto entries = schema_node("+s", "entries", false);
    entries->add(schema_node("u", "key", false));
    entries->add(schema_node("g", "value"));
    auto map = schema_node("+m", "attrs");
    // The map-keys-sorted and dictionary-ordered flags are expected to surface as keys_sorted and
    // ordered on the imported types.
    map->raw.flags |= ARROW_FLAG_MAP_KEYS_SORTED;
    map->add(std::move(entries));
    root->add(std::move(map));
    auto coded = schema_node("i", "code");
    coded->dictionary = schema_node("u");
    coded->raw.flags |= ARROW_FLAG_DICTIONARY_ORDERED;
    // The empty key is included to show that an empty metadata key survives import.
    coded->metadata = encode_metadata({{"origin", "survey"}, {"", "empty key"}});
    root->add(std::move(coded));

    // The root struct's children become the schema's four fields, in the order they were added.
    auto schema = import_schema(root->finish());
    ASSERT_TRUE(schema) << schema.error();
    const auto& fields = (*schema)->fields;
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0]->name, "id");
    EXPECT_FALSE(fields[0]->nullable);
    EXPECT_EQ(render_type(*fields[1]->type),
              "List(Field { name: \"item\", data_type: Utf8, nullable: true, metadata: {} })");
    EXPECT_TRUE(fields[2]->type->keys_sorted);
    EXPECT_EQ(fields[2]->type->id, TypeId::Map);
    EXPECT_EQ(render_type(*fields[3]->type), "Dictionary(Int32, Utf8)");
    EXPECT_TRUE(fields[3]->type->ordered);
    EXPECT_EQ(fields[3]->metadata, (Metadata{{"origin", "survey"}, {"", "empty key"}}));
}

TEST(SchemaImport, RefusesMalformedStructures) {
    {
        auto root = schema_node("l");
        EXPECT_FALSE(import_schema(root->finish())) << "a stream schema must be a struct";
    }
    {
        auto root = schema_node("+s");
        root->add(schema_node("l"));
        ArrowSchema& raw = root->finish();
        // A null child pointer inside a present child array.
        raw.children[0] = nullptr;
        EXPECT_FALSE(import_schema(raw));
    }
    {
        auto root = schema_node("+s");
        ArrowSchema& raw = root->finish();
        raw.n_children = 3;
        EXPECT_FALSE(import_schema(raw)) << "children declared but no child list";
        // A negative child count is refused as well.
        raw.n_children = -1;
        EXPECT_FALSE(import_schema(raw));
    }
    {
        auto root = schema_node("+s");
        ArrowSchema& raw = root->finish();
        // A null release marks an already released schema, which must not be read.
        raw.release = nullptr;
        EXPECT_FALSE(import_schema(raw));
        raw.release = [](ArrowSchema*) {};
        raw.format = nullptr;
        EXPECT_FALSE(import_schema(raw));
    }
    {
        auto coded = schema_node("u", "not an index type");
        coded->dictionary = schema_node("u");
        // A dictionary index must be an integer type, so a utf8 index is refused.
        EXPECT_FALSE(import_field(coded->finish()));
    }
    {
        auto field = schema_node("l");
        field->metadata = encode_metadata({{"k", "v"}});
        std::int32_t negative = -4;
        // Bytes 4 to 7 of the encoded metadata hold the first key's length, after the pair count;
        // writing -4 there makes the length negative.
        std::memcpy(field->metadata.data() + 4, &negative, sizeof negative);
        EXPECT_FALSE(import_field(field->finish()));
    }
}

TEST(SchemaImport, BoundsNestingDepthEvenForCycles) {
    auto node = schema_node("+l", "loop");
    node->add(schema_node("l"));
    ArrowSchema& raw = node->finish();
    ArrowSchema* self = &raw;
    // Making the list its own item gives unbounded nesting, which import must cut off with a depth
    // error instead of recursing forever.
    raw.children = &self;  // the list's item is the list itself
    auto field = import_field(raw);
    ASSERT_FALSE(field);
    EXPECT_NE(field.error().find("nesting exceeds"), std::string::npos) << field.error();
}

TEST(TypeEquality, ComparesParametersAndMembers) {
    // Equality compares every parameter: timezone, scale, 32- versus 64-bit time, and, for nested
    // types, the member's name, nullability and metadata, as well as list versus large list.
    EXPECT_EQ(*timestamp_type(TimeUnit::Millisecond, "UTC"), *timestamp_type(TimeUnit::Millisecond, "UTC"));
    EXPECT_FALSE(*timestamp_type(TimeUnit::Millisecond, "UTC") == *timestamp_type(TimeUnit::Millisecond));
    EXPECT_FALSE(*decimal128_type(5, 2) == *decimal128_type(5, 3));
    EXPECT_FALSE(*time32_type(TimeUnit::Second) == *time64_type(TimeUnit::Second));
    auto a = list_type(make_field("item", int64_type()));
    EXPECT_EQ(*a, *list_type(make_field("item", int64_type())));
    EXPECT_FALSE(*a == *list_type(make_field("element", int64_type())));
    EXPECT_FALSE(*a == *list_type(make_field("item", int64_type(), false)));
    EXPECT_FALSE(*a == *list_type(make_field("item", int64_type(), true, {{"k", "v"}})));
    EXPECT_FALSE(*a == *large_list_type(make_field("item", int64_type())));
    // Ignores only the field name; nullability still counts.
    EXPECT_TRUE(same_field_ignoring_name(*make_field("x", a), *make_field("y", a)));
    EXPECT_FALSE(same_field_ignoring_name(*make_field("x", a), *make_field("x", a, false)));
}

}  // namespace
}  // namespace vantrel::arrow
