#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/normalized_name.hpp"
#include "common/unicode.hpp"

namespace vantrel::common {
namespace {

struct CaseMapping {
    std::string_view input;
    std::string_view upper;
    std::string_view lower;
};

class CaseMappingTable : public ::testing::TestWithParam<CaseMapping> {};

TEST_P(CaseMappingTable, MapsFullCaseInTheRootLocale) {
    EXPECT_EQ(to_upper(GetParam().input), GetParam().upper);
    EXPECT_EQ(to_lower(GetParam().input), GetParam().lower);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseMappingTable,
    ::testing::Values(
        CaseMapping{"abc_Z9 ", "ABC_Z9 ", "abc_z9 "},                        // ASCII fast path
        CaseMapping{"stra\xC3\x9F" "e", "STRASSE", "stra\xC3\x9F" "e"},      // ß upper-cases to SS
        CaseMapping{"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},                   // ﬁ ligature expands
        // ΟΔΟΣ: the final capital sigma lower-cases to ς, an inner one to σ.
        CaseMapping{"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                    "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
        CaseMapping{"\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},
        // The root locale, not Turkish: dotted capital I lower-cases to i and a combining dot.
        CaseMapping{"\xC4\xB0", "\xC4\xB0", "i\xCC\x87"},
        CaseMapping{"i", "I", "i"},
        // Invalid bytes stay as they are; the valid text around them is mapped.
        CaseMapping{"a\xFF" "b", "A\xFF" "B", "a\xFF" "b"},
        CaseMapping{"\xC3\xA9\x80\xC3\xA9", "\xC3\x89\x80\xC3\x89", "\xC3\xA9\x80\xC3\xA9"},
        CaseMapping{"x\xE2\x82", "X\xE2\x82", "x\xE2\x82"},
        // A genuine U+FFFD is text, not an error marker.
        CaseMapping{"\xEF\xBF\xBD" "a", "\xEF\xBF\xBD" "A", "\xEF\xBF\xBD" "a"},
        CaseMapping{"", "", ""}));

struct TrimCase {
    std::string_view input;
    std::string_view both;
    std::string_view start;
    std::string_view end;
};

class TrimTable : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTable, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space(GetParam().input), GetParam().both);
    EXPECT_EQ(trim_start_white_space(GetParam().input), GetParam().start);
    EXPECT_EQ(trim_end_white_space(GetParam().input), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTable,
    ::testing::Values(
        TrimCase{"  ab c \t\n", "ab c", "ab c \t\n", "  ab c"},
        // U+00A0 no-break space and U+3000 ideographic space are White_Space.
        TrimCase{"\xC2\xA0x\xE3\x80\x80", "x", "x\xE3\x80\x80", "\xC2\xA0x"},
        // U+0085 next line is White_Space; U+200B zero width space and U+FEFF are not.
        TrimCase{"\xC2\x85y\xC2\x85", "y", "y\xC2\x85", "\xC2\x85y"},
        TrimCase{"\xE2\x80\x8Bz\xEF\xBB\xBF", "\xE2\x80\x8Bz\xEF\xBB\xBF", "\xE2\x80\x8Bz\xEF\xBB\xBF",
                 "\xE2\x80\x8Bz\xEF\xBB\xBF"},
        // A stray continuation byte or a cut sequence at an edge is not white space.
        TrimCase{" a\x80 ", "a\x80", "a\x80 ", " a\x80"}, TrimCase{"\xA0 a", "\xA0 a", "\xA0 a", "\xA0 a"},
        TrimCase{" \xE3\x80", "\xE3\x80", "\xE3\x80", " \xE3\x80"}, TrimCase{" \t ", "", "", ""},
        TrimCase{"", "", "", ""}));

TEST(UnicodeCounting, CountsCodePointsWithInvalidBytesAsOne) {
    EXPECT_EQ(code_point_count("abc"), 3u);
    EXPECT_EQ(code_point_count("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);  // a é € 😀
    EXPECT_EQ(code_point_count("a\xFF"), 2u);
    EXPECT_EQ(code_point_count("\xE2\x82"), 2u);
    EXPECT_EQ(code_point_count(""), 0u);
}

TEST(UnicodeCounting, FindsByteOffsetsOfCodePoints) {
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(code_point_byte_offset(text, 0), 0u);
    EXPECT_EQ(code_point_byte_offset(text, 1), 1u);
    EXPECT_EQ(code_point_byte_offset(text, 2), 3u);
    EXPECT_EQ(code_point_byte_offset(text, 3), 6u);
    EXPECT_EQ(code_point_byte_offset(text, 4), text.size());
    EXPECT_EQ(code_point_byte_offset(text, 99), text.size());
}

TEST(UnicodeCounting, DecodesAndAppendsCodePoints) {
    std::string text;
    for (char32_t cp : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) append_code_point(text, cp);
    EXPECT_EQ(text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::size_t offset = 1;
    EXPECT_EQ(decode_code_point(text, offset), U'\u00E9');
    EXPECT_EQ(offset, 3u);
    offset = 4;  // inside the euro sign
    EXPECT_EQ(decode_code_point(text, offset), U'\uFFFD');
    EXPECT_EQ(offset, 5u);
    offset = text.size();
    EXPECT_EQ(decode_code_point(text, offset), U'\uFFFD');
    EXPECT_EQ(offset, text.size() + 1);

    std::string surrogate;
    append_code_point(surrogate, 0xD800);
    EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
    std::string beyond;
    append_code_point(beyond, 0x110000);
    EXPECT_EQ(beyond, "\xEF\xBF\xBD");
}

TEST(UnicodeCounting, RecognisesAscii) {
    EXPECT_TRUE(is_ascii(""));
    EXPECT_TRUE(is_ascii("abc 123\x7F"));
    EXPECT_FALSE(is_ascii("ab\xC3\xA9"));
}

TEST(NormalizedName, TrimsThenUpperCases) {
    EXPECT_EQ(normalize_name("  first_name "), "FIRST_NAME");
    EXPECT_EQ(normalize_name("\xC2\xA0gr\xC3\xB6\xC3\x9F" "e\xE3\x80\x80"), "GR\xC3\x96SSE");
    EXPECT_TRUE(equals_ignore_ascii_case("Work.Out", "wORK.oUT"));
    EXPECT_FALSE(equals_ignore_ascii_case("\xC3\xA9", "\xC3\x89"));  // ASCII case only
    EXPECT_FALSE(equals_ignore_ascii_case("ab", "abc"));
    EXPECT_FALSE(equals_ignore_ascii_case("[", "{"));  // differ by 0x20 but are not letters
    EXPECT_EQ(ascii_lower("MiXeD \xC3\x89"), "mixed \xC3\x89");
}

}  // namespace
}  // namespace vantrel::common
