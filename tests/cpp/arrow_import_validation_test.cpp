// Imported arrays: hostile structures give error values, and the producer's release runs exactly once,
// whether the import succeeds or fails, however the imported arrays are shared.

#include <gtest/gtest.h>

#include <functional>

#include "arrow/array_import.hpp"
#include "arrow/readers.hpp"
#include "arrow_test_structs.hpp"

namespace vantrel::arrow {
namespace {

using testing::array_node;
using testing::bitmap;
using testing::HandArray;

// A 16-byte string view: inline when short, else pointing at (buffer, offset).
std::vector<std::uint8_t> view(std::int32_t length, std::int32_t buffer = 0, std::int32_t offset = 0,
                               const std::string& inline_text = "") {
    // Bytes 0..3 hold the length. For lengths up to 12, the text is copied inline from byte 4.
    // Longer views leave bytes 4..7 zero and store the buffer index at bytes 8..11 and the offset
    // at bytes 12..15.
    std::vector<std::uint8_t> bytes(16, 0);
    std::memcpy(bytes.data(), &length, 4);
    if (length <= 12) {
        // The inline text is copied without a size check, so callers keep it within the 12 inline
        // bytes.
        std::memcpy(bytes.data() + 4, inline_text.data(), inline_text.size());
    } else {
        std::memcpy(bytes.data() + 8, &buffer, 4);
        std::memcpy(bytes.data() + 12, &offset, 4);
    }
    return bytes;
}

// Lays out an int64 array as an absent validity buffer followed by the values buffer.
std::unique_ptr<HandArray> int64_array(std::vector<std::int64_t> values) {
    auto node = array_node(static_cast<std::int64_t>(values.size()));
    node->null_buffer().buffer(values);
    return node;
}

// Lays out a utf8 array as three buffers: an absent validity buffer, the int32 offsets, then the
// raw bytes. Offsets and data are taken as given, so malformed ones can be built on purpose.
std::unique_ptr<HandArray> utf8_array(std::int64_t length, std::vector<std::int32_t> offsets, std::string data) {
    auto node = array_node(length);
    node->null_buffer().buffer(offsets).bytes(data);
    return node;
}

// The type and the array are factories, so each run builds a fresh structure. expected_error is
// matched as a substring of the import error, not as the whole text.
struct HostileCase {
    std::string name;
    std::function<DataTypePtr()> type;
    std::function<std::unique_ptr<HandArray>()> build;
    std::string expected_error;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const HostileCase& param, std::ostream* out) { *out << param.name; }

class HostileArray : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArray, GivesAnErrorAndReleasesOnce) {
    const auto& param = GetParam();
    auto array = param.build();
    int releases = 0;
    // finish hands back the raw ArrowArray and counts calls of its release callback into releases.
    ArrowArray& raw = array->finish(&releases);
    auto imported = import_array(raw, param.type());
    ASSERT_FALSE(imported) << param.name;
    EXPECT_NE(imported.error().find(param.expected_error), std::string::npos) << imported.error();
    // Even though the import fails, the producer's release must run exactly once, and the caller's
    // struct is left marked as released.
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(raw.release, nullptr) << "the caller's copy is left released";
}

// Shared type factory for the list cases, passed where int64_type is passed elsewhere.
auto list_of_int64() { return list_type(make_field("item", int64_type())); }

INSTANTIATE_TEST_SUITE_P(
    Malformed, HostileArray,
    ::testing::Values(
        HostileCase{"too few buffers", int64_type,
                    [] {
                        // An int64 array needs a validity and a values buffer, and only one slot
                        // is given.
                        auto node = array_node(2);
                        node->null_buffer();
                        return node;
                    },
                    "expected 2 buffers, found 1"},
        HostileCase{"missing values", int64_type,
                    [] {
                        // Both slots exist, but the values pointer is null while the length is 2.
                        auto node = array_node(2);
                        node->null_buffer().null_buffer();
                        return node;
                    },
                    "the values buffer is missing"},
        HostileCase{"negative length", int64_type,
                    [] {
                        auto node = int64_array({1});
                        node->raw.length = -1;
                        return node;
                    },
                    "invalid length -1"},
        HostileCase{"offset plus length overflows", int64_type,
                    [] {
                        // An offset of INT64_MAX plus a length of 1 overflows int64, so it is
                        // caught before any address is formed.
                        auto node = int64_array({1});
                        node->raw.offset = std::numeric_limits<std::int64_t>::max();
                        return node;
                    },
                    "invalid length"},
        HostileCase{"offset too large to address", int64_type,
                    [] {
                        auto node = int64_array({1});
                        // The offset 2^62 is 4611686018427387904. Offset plus length still fits in
                        // int64, but at 8 bytes per value the byte position 2^65 does not.
                        node->raw.offset = std::int64_t{1} << 62;
                        return node;
                    },
                    "invalid length 1 or offset 4611686018427387904"},
        HostileCase{"fixed-size binary too wide to address", [] { return fixed_size_binary_type(1 << 30); },
                    [] {
                        // Length 1, null count 0, offset 2^58 − 1. With values 2^30 bytes wide,
                        // (offset + length) × width is 2^88 bytes, which overflows the buffer-size
                        // computation.
                        auto node = array_node(1, 0, (std::int64_t{1} << 58) - 1);
                        node->null_buffer().bytes("x");
                        return node;
                    },
                    "value buffer size overflows"},
        HostileCase{"null count above length", int64_type,
                    [] {
                        auto node = int64_array({1});
                        // A null count larger than the length is refused.
                        node->raw.null_count = 2;
                        return node;
                    },
                    "null count 2 out of range for length 1"},
        HostileCase{"nulls without bitmap", int64_type,
                    [] {
                        auto node = int64_array({1, 2});
                        // A positive null count needs a bitmap, and the validity slot here is
                        // null.
                        node->raw.null_count = 1;
                        return node;
                    },
                    "without a validity bitmap"},
        HostileCase{"unexpected children", int64_type,
                    [] {
                        auto node = int64_array({1});
                        // A primitive type takes no children, so even a well-formed extra child is
                        // an error.
                        node->add(int64_array({1}));
                        return node;
                    },
                    "expected 0 children, found 1"},
        HostileCase{"offsets decrease", utf8_type, [] { return utf8_array(3, {0, 2, 1, 3}, "abc"); },
                    "offsets decrease at element 1 (2 then 1)"},
        HostileCase{"negative first offset", utf8_type, [] { return utf8_array(1, {-1, 1}, "a"); },
                    "negative first offset -1"},
        HostileCase{"offsets read at the array offset", utf8_type,
                    [] {
                        // With offset 1, element 0 spans offsets[1] and offsets[2], which are 3
                        // then 2. The check starts at the array offset and numbers elements from
                        // it, which is why the error names element 0 and not element 1.
                        auto node = utf8_array(1, {0, 3, 2}, "abc");
                        node->raw.offset = 1;
                        return node;
                    },
                    "offsets decrease at element 0"},
        HostileCase{"missing string data", utf8_type,
                    [] {
                        auto node = array_node(1);
                        // The last offset is 4, but the data slot is null.
                        node->null_buffer().buffer(std::vector<std::int32_t>{0, 4}).null_buffer();
                        return node;
                    },
                    "the data buffer is missing"},
        HostileCase{"list beyond its child", list_of_int64,
                    [] {
                        auto node = array_node(2);
                        // Offsets 0, 1, 3 need three child elements, but the child has two.
                        node->null_buffer().buffer(std::vector<std::int32_t>{0, 1, 3});
                        node->add(int64_array({1, 2}));
                        return node;
                    },
                    "last offset 3 exceeds the child length 2"},
        HostileCase{"list without child", list_of_int64,
                    [] {
                        auto node = array_node(0);
                        // Even a zero-length list must supply its child.
                        node->null_buffer().buffer(std::vector<std::int32_t>{0});
                        return node;
                    },
                    "expected 1 children, found 0"},
        HostileCase{"bad child reported with its position",
                    [] { return struct_type({make_field("a", int64_type()), make_field("b", utf8_type())}); },
                    [] {
                        // The first member is valid, and the second has offsets 1 then 0. The
                        // error is prefixed with the failing child's position.
                        auto node = array_node(1);
                        node->null_buffer();
                        node->add(int64_array({1}));
                        node->add(utf8_array(1, {1, 0}, "x"));
                        return node;
                    },
                    "child 1: offsets decrease"},
        HostileCase{"struct member too short",
                    [] { return struct_type({make_field("a", int64_type())}); },
                    [] {
                        // Length 2 at offset 1 reaches row 3, so each member needs three elements,
                        // and the member given has two.
                        auto node = array_node(2, 0, 1);
                        node->null_buffer();
                        node->add(int64_array({1, 2}));
                        return node;
                    },
                    "child 0 has 2 elements, needs 3"},
        HostileCase{"fixed-size list child too short",
                    [] { return fixed_size_list_type(make_field("item", int64_type()), 3); },
                    [] {
                        // A fixed-size list of 3 with 2 rows needs 3 × 2 = 6 child values, and
                        // five are given.
                        auto node = array_node(2);
                        node->null_buffer();
                        node->add(int64_array({1, 2, 3, 4, 5}));
                        return node;
                    },
                    "child 0 has 5 elements, needs 6"},
        HostileCase{"dictionary missing", [] { return dictionary_type(int8_type(), utf8_type()); },
                    [] {
                        auto node = array_node(1);
                        // A dictionary-typed array with indices but no dictionary attached.
                        node->null_buffer().buffer(std::vector<std::int8_t>{0});
                        return node;
                    },
                    "the dictionary is missing"},
        HostileCase{"dictionary index out of range", [] { return dictionary_type(int8_type(), utf8_type()); },
                    [] {
                        // One null is declared, and the bitmap marks element 1 null. Its index 99
                        // is not checked, but index 2 at element 2 is checked against the two
                        // dictionary values and rejected.
                        auto node = array_node(3, 1);
                        node->buffer(bitmap({true, false, true})).buffer(std::vector<std::int8_t>{1, 99, 2});
                        node->dictionary = utf8_array(2, {0, 1, 2}, "ab");
                        return node;
                    },
                    "dictionary index 2 at element 2 out of range for a dictionary of 2 values"},
        HostileCase{"negative dictionary index", [] { return dictionary_type(int16_type(), utf8_type()); },
                    [] {
                        auto node = array_node(1);
                        // Signed index types can carry negatives, which must be refused rather
                        // than used to look up a value.
                        node->null_buffer().buffer(std::vector<std::int16_t>{-1});
                        node->dictionary = utf8_array(1, {0, 1}, "a");
                        return node;
                    },
                    "dictionary index -1"},
        HostileCase{"view names a missing buffer", [] { return primitive_type(TypeId::Utf8View); },
                    [] {
                        // Buffers are validity, views, one 20-byte data buffer and then the sizes
                        // buffer {20}. A 20-byte view is too long to be inline, so it points at
                        // data buffer 1, which does not exist (only index 0 does).
                        auto node = array_node(1);
                        node->null_buffer().buffer(view(20, 1, 0)).bytes(std::string(20, 'x'));
                        node->buffer(std::vector<std::int64_t>{20});
                        return node;
                    },
                    "names missing buffer 1"},
        HostileCase{"view beyond its buffer", [] { return primitive_type(TypeId::BinaryView); },
                    [] {
                        auto node = array_node(1);
                        // Offset 5 plus length 20 reaches byte 25 of a 20-byte buffer.
                        node->null_buffer().buffer(view(20, 0, 5)).bytes(std::string(20, 'x'));
                        node->buffer(std::vector<std::int64_t>{20});
                        return node;
                    },
                    "lies outside its buffer"},
        HostileCase{"negative view length", [] { return primitive_type(TypeId::Utf8View); },
                    [] {
                        auto node = array_node(1);
                        // There are no data buffers, so the sizes buffer is empty.
                        node->null_buffer().buffer(view(-3)).buffer(std::vector<std::int64_t>{});
                        return node;
                    },
                    "negative view length"},
        HostileCase{"views without the sizes buffer", [] { return primitive_type(TypeId::Utf8View); },
                    [] {
                        auto node = array_node(1);
                        // A view array still needs its sizes buffer when it has no data buffers:
                        // validity, views and sizes make three.
                        node->null_buffer().buffer(view(2, 0, 0, "ab"));
                        return node;
                    },
                    "expected 3 buffers, found 2"}),
    [](const auto& info) {
        // Turns each case name into a test name, replacing every non-alphanumeric character with
        // an underscore, since gtest parameter names allow only those characters.
        std::string name;
        for (char c : info.param.name) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(HostileArrayStructure, ReleasedChildIsRefused) {
    auto node = array_node(1);
    node->null_buffer().buffer(std::vector<std::int32_t>{0, 1});
    node->add(int64_array({1}));
    int releases = 0;
    ArrowArray& raw = node->finish(&releases);
    // Clearing the child's release after finish makes the child look released. The import must
    // refuse it, and the parent's release still runs once.
    node->children[0]->raw.release = nullptr;
    auto imported = import_array(raw, list_of_int64());
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().find("child 0: the array is released"), std::string::npos) << imported.error();
    EXPECT_EQ(releases, 1);
}

TEST(HostileArrayStructure, MissingPointerListsAreRefused) {
    {
        auto node = int64_array({1});
        ArrowArray& raw = node->finish();
        // A null buffers pointer is refused.
        raw.buffers = nullptr;
        EXPECT_FALSE(import_array(raw, int64_type()));
    }
    {
        auto node = array_node(1);
        node->null_buffer().buffer(std::vector<std::int32_t>{0, 1});
        node->add(int64_array({1}));
        ArrowArray& raw = node->finish();
        // A null child pointer is refused, and the error names its position.
        raw.children[0] = nullptr;
        auto imported = import_array(raw, list_of_int64());
        ASSERT_FALSE(imported);
        EXPECT_NE(imported.error().find("child 0 is missing"), std::string::npos);
    }
    {
        // A zero-initialised struct has a null release, so it counts as already released.
        ArrowArray released{};
        EXPECT_FALSE(import_array(released, int64_type()));
    }
}

TEST(ImportedOwnership, ReleasesOnceWhenTheLastSharerGoes) {
    // A struct over a single child of 1, 2, 3. slice(1, 2) of the member holds 2 and 3.
    auto node = array_node(3);
    node->null_buffer();
    node->add(int64_array({1, 2, 3}));
    int releases = 0;
    auto imported = import_array(node->finish(&releases), struct_type({make_field("a", int64_type())}));
    ASSERT_TRUE(imported) << imported.error();
    ArrayPtr member = (*imported)->children()[0];
    auto sliced = member->slice(1, 2);
    ASSERT_TRUE(sliced);
    imported->reset();
    member.reset();
    // Dropping the root and the member leaves only the slice, which keeps the whole import alive.
    EXPECT_EQ(releases, 0) << "a slice of a child keeps the root alive";
    EXPECT_EQ(PrimitiveReader<std::int64_t>::make(**sliced)->value(1), 3);
    sliced->reset();
    // Dropping the last holder triggers the single release.
    EXPECT_EQ(releases, 1);
}

TEST(ImportedOwnership, ZeroNullCountIgnoresTheBitmap) {
    // The array has null count 0 but an all-false bitmap. The bitmap is not consulted, so every
    // element is valid.
    auto node = array_node(2, 0);
    node->buffer(bitmap({false, false})).buffer(std::vector<std::int64_t>{7, 8});
    auto imported = import_array(node->finish(), int64_type());
    ASSERT_TRUE(imported);
    EXPECT_TRUE((*imported)->is_valid(0));
    EXPECT_EQ((*imported)->null_count(), 0);
}

TEST(ImportedOwnership, UnknownNullCountIsCountedFromTheBitmap) {
    // Length 70, null count −1 (unknown), offset 3, so bits 3..72 are read. Bits 3, 40 and 72 are
    // logical rows 0, 37 and 69, which makes three nulls. Bit 0 lies before the offset and is not
    // counted.
    auto node = array_node(70, -1, 3);
    std::vector<bool> valid(73, true);
    valid[3] = valid[40] = valid[72] = false;
    valid[0] = false;  // before the offset: not counted
    node->buffer(bitmap(valid)).buffer(std::vector<std::int64_t>(73, 0));
    auto imported = import_array(node->finish(), int64_type());
    ASSERT_TRUE(imported);
    EXPECT_EQ((*imported)->null_count(), 3);
    EXPECT_TRUE((*imported)->is_null(0));
    EXPECT_TRUE((*imported)->is_null(69));
    // Rows 1..60 contain only logical row 37 among the nulls, so the slice's count is 1.
    auto sliced = (*imported)->slice(1, 60);
    EXPECT_EQ((*sliced)->null_count(), 1);
}

TEST(ImportedOwnership, EmptyArraysNeedNoBuffers) {
    // An empty utf8 array is accepted with all three buffer slots null, and an empty int64 array
    // with both slots null.
    auto strings = array_node(0);
    strings->null_buffer().null_buffer().null_buffer();
    EXPECT_TRUE(import_array(strings->finish(), utf8_type()));
    auto numbers = array_node(0);
    numbers->null_buffer().null_buffer();
    EXPECT_TRUE(import_array(numbers->finish(), int64_type()));
}

}  // namespace
}  // namespace vantrel::arrow
