// PUT and INPUT: built-in formats and informats, user catalogues, name normalisation and messages.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "expressions/functions/format_names.hpp"
#include "expressions/functions/number_layouts.hpp"
#include "expressions/functions/put_input.hpp"
#include "scalar_test_support.hpp"

namespace vantrel::functions {
namespace {

using namespace vantrel::test_values;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A call's expected result: a value, or an error message.
struct Expected {
    // Set for a success; error is then empty and ignored.
    std::optional<ScalarValue> value;
    std::string error;
};
// Ok and Err build the two shapes of Expected.
Expected Ok(ScalarValue value) { return {std::move(value), {}}; }
Expected Err(std::string message) { return {std::nullopt, std::move(message)}; }

// One call: value is formatted or read through name, and expected is its outcome.
struct Case {
    ScalarValue value;
    ScalarValue name;
    Expected expected;
};

// Compares successes by their diagnostic rendering, so the variant and the content must both
// agree. Two renderings of NaN are equal strings even though the doubles are not.
void expect_outcome(const Result<ScalarValue>& actual, const Expected& expected) {
    if (expected.value) {
        ASSERT_TRUE(actual) << actual.error();
        EXPECT_EQ(diagnostic_rendering(*actual), diagnostic_rendering(*expected.value));
    } else {
        // On an unexpected success the produced value is printed.
        ASSERT_FALSE(actual) << diagnostic_rendering(*actual);
        EXPECT_EQ(actual.error(), expected.error);
    }
}

// Trace text naming the value and the format argument in their diagnostic form.
std::string trace(const Case& c) { return diagnostic_rendering(c.value) + " with " + diagnostic_rendering(c.name); }

// Catalogue for the catalogue tests. sex has two entries keyed Number 1, so the first must win,
// and a numeric format named 8 shows catalogues searched before the period rule. Upper has a name
// that lower-cased lookups cannot reach, gender has a key with a trailing blank, and the informats
// are yn and one named with its $.
runtime::FormatCatalog sample_catalog() {
    runtime::FormatCatalog catalog;
    catalog.numeric_formats["sex"] = {{N(1), "Male"}, {N(2), "Female"}, {N(1), "shadowed"}};
    catalog.numeric_formats["8"] = {{N(1), "catalogue named 8"}};
    catalog.numeric_formats["Upper"] = {{N(1), "never found"}};
    catalog.character_formats["gender"] = {{T("F"), "Female"}, {T("M "), "Male padded"}};
    catalog.informats["yn"] = {{T("A"), 1.0}, {N(1), 10.0}};
    catalog.informats["$x"] = {{T("x"), 42.0}};
    return catalog;
}

// Rounding to the precision sends ties to the even digit here: 2.5 and 3.5 with no decimals give 2
// and 4, and 0.125 gives 0.12. Too-wide values are never cut to the width.
TEST(PutBuiltinFormats, WritesNumbersInFixedPointLayouts) {
    const Case cases[] = {
        // A bare width: fixed-point, the width unused; an absent precision is 0 decimals.
        {N(1234.5), T("8.2"), Ok(T("1234.50"))},
        {N(1234.5), T("3.1"), Ok(T("1234.5"))},
        {N(2.5), T("8."), Ok(T("2"))},
        {N(3.5), T("8."), Ok(T("4"))},
        {N(0.125), T("8.2"), Ok(T("0.12"))},
        {N(-0.001), T("8.2"), Ok(T("-0.00"))},
        {N(1e21), T("4."), Ok(T("1000000000000000000000"))},
        {N(1), N(8.2), Ok(T("1.00"))},  // a numeric format argument is read through its text
        {T("12"), T("+8.+1"), Ok(T("12.0"))},
        {B(true), T("8."), Ok(T("1"))},
        {N(kNaN), T("8.2"), Ok(T("NaN"))},
        {N(-kInf), T("8.2"), Ok(T("-inf"))},
        // z: zero-padded after the sign to the width.
        {N(-3.14159), T("z7.2"), Ok(T("-003.14"))},
        {N(3.14159), T("z5.2"), Ok(T("03.14"))},
        {N(12345.6), T("z3.1"), Ok(T("12345.6"))},
        {N(-0.001), T("z6.2"), Ok(T("-00.00"))},
        {N(7), T(" Z5. "), Ok(T("00007"))},
        {N(0), T("z0."), Ok(T("0"))},
        {N(kNaN), T("z8.2"), Ok(T("NaN"))},
        {N(kInf), T("z8.2"), Ok(T("inf"))},
        {N(-kInf), T("z8."), Ok(T("-inf"))},
        // comma: integer digits grouped in threes.
        {N(1234567.891), T("comma10.2"), Ok(T("1,234,567.89"))},
        {N(-1234567.891), T("COMMA10.2"), Ok(T("-1,234,567.89"))},
        {N(1234.5), T("comma10."), Ok(T("1,234"))},
        {N(123), T("comma5."), Ok(T("123"))},
        {N(-123456), T("comma5."), Ok(T("-123,456"))},
        {N(0.5), T("comma5.3"), Ok(T("0.500"))},
        {N(kInf), T("comma10.2"), Ok(T("inf"))},
        // best: whole numbers without decimals, others as their shortest digits.
        {N(5), T("best"), Ok(T("5"))},
        {N(5.25), T("best"), Ok(T("5.25"))},
        {N(42.0), T("BEST."), Ok(T("42"))},
        {N(1e20), T("best.."), Ok(T("100000000000000000000"))},
        {N(0.1), T("best"), Ok(T("0.1"))},
        {N(1e-7), T("best"), Ok(T("0.0000001"))},
        {N(-0.5), T("best"), Ok(T("-0.5"))},
        {N(kNaN), T("best"), Ok(T("NaN"))},
        {N(-kInf), T("best"), Ok(T("-inf"))},
        {I(-12), T("best"), Ok(T("-12"))},
    };
    // An empty catalogue, so only built-in formats apply.
    const runtime::FormatCatalog empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(put(c.value, c.name, empty), c.expected);
    }
}

// Time output drops fractions of a second, and dates and datetimes share the yymmdd and e8601
// layouts. yymmdd6. keeps the last two digits of the year, so 1905 gives 05, while a wider year
// such as 12345 is written whole. Text values are parsed first, and values of the wrong kind fail
// with messages naming the needed kind.
TEST(PutBuiltinFormats, WritesDatesAndTimesWithTheirPatterns) {
    const Case cases[] = {
        {Tm(8, 30, 15, 500'000'000), T("time."), Ok(T("08:30:15"))},
        {T("12:30"), T("time"), Ok(T("12:30:00"))},
        {DT(2024, 1, 31, 23, 5, 9), T("time."), Ok(T("23:05:09"))},
        {D(2024, 1, 31), T("yymmdd10."), Ok(T("2024-01-31"))},
        {D(2024, 1, 31), T("E8601DA."), Ok(T("2024-01-31"))},
        {DT(2024, 1, 31, 8, 30, 0), T("yymmdd10."), Ok(T("2024-01-31"))},
        {T("2024-02-29"), T("yymmdd8."), Ok(T("20240229"))},
        {D(2024, 1, 31), T("yymmdd6."), Ok(T("240131"))},
        {D(1905, 7, 4), T("yymmdd6."), Ok(T("050704"))},
        {D(12345, 1, 2), T("yymmdd8."), Ok(T("123450102"))},
        {DT(2024, 1, 31, 8, 30, 0, 750'000'000), T("e8601dt."), Ok(T("2024-01-31T08:30:00"))},
        {D(2024, 1, 31), T("e8601dt."), Ok(T("2024-01-31T00:00:00"))},
        {N(5), T("time."), Err("time value required")},
        {Tm(1, 0, 0), T("yymmdd10."), Err("date value required")},
        {T("2024-02-30"), T("yymmdd10."), Err("date value required, got '2024-02-30'")},
        {L({}), T("e8601dt."), Err("datetime value required, got list")},
    };
    const runtime::FormatCatalog empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(put(c.value, c.name, empty), c.expected);
    }
}

// Name normalisation decides which text a message shows; for character names the written name
// appears with its period.
TEST(PutBuiltinFormats, RefusesUnknownAndDotlessNames) {
    const Case cases[] = {
        // Without a period a width-carrying name is refused, showing the argument exactly as given.
        {N(1), T("8"), Err("Unsupported format: 8")},
        {N(1), N(8), Err("Unsupported format: 8")},
        {N(1), T("z5"), Err("Unsupported format: z5")},
        {N(1), T(" Comma10 "), Err("Unsupported format:  Comma10 ")},
        {Nul(), T("8"), Err("Unsupported format: 8")},
        // Unknown names show the lookup name (lower-cased, trailing periods gone).
        {N(1), T("DATE9."), Err("Unsupported format: date9")},
        {N(5), T("best12."), Err("Unsupported format: best12")},
        {N(5), T("dollar10.2"), Err("Unsupported format: dollar10.2")},
        {N(5), T("8.2.1"), Err("Unsupported format: 8.2.1")},
        {N(5), T("-8.2"), Err("Unsupported format: -8.2")},
        {N(5), T(".2"), Err("Unsupported format: .2")},
        {N(5), T("z."), Err("Unsupported format: z")},
        {N(5), T("zx5."), Err("Unsupported format: zx5")},
        {N(5), T("comma."), Err("Unsupported format: comma")},
        {N(5), T("18446744073709551616."), Err("Unsupported format: 18446744073709551616")},
        // There are no built-in character formats, whatever the value.
        {T("x"), T("$char."), Err("Unsupported format: $char.")},
        {Nul(), T("$8."), Err("Unsupported format: $8.")},
    };
    const runtime::FormatCatalog empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(put(c.value, c.name, empty), c.expected);
    }
}

// A missing value formatted with a known built-in format stays missing. Failures converting the
// value to a number, or the format argument to text, come back as these messages.
TEST(PutBuiltinFormats, MissingValuesAndCoercionFailures) {
    const Case cases[] = {
        {Nul(), T("date9."), Ok(Nul())},
        {Nul(), T("8."), Ok(Nul())},
        {Nul(), T("z5.2"), Ok(Nul())},
        {T("abc"), T("8.2"), Err("numeric value required, got 'abc'")},
        {I(9007199254740993), T("8."),
         Err("exact integer requires lossless numeric coercion during numeric coercion: Integer(9007199254740993) "
             "cannot be represented losslessly as f64")},
        {D(2024, 1, 1), T("best"), Err("date value cannot be converted to number")},
        {RT(5, TimeUnit::Second), T("8."),
         Err("raw time (value=5, unit=Second) cannot be converted to number during numeric coercion")},
        {N(1), RT(5, TimeUnit::Second), Err("raw time (value=5, unit=Second) cannot be converted to text")},
    };
    const runtime::FormatCatalog empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(put(c.value, c.name, empty), c.expected);
    }
}

// Each of these asks for more output than the put() result bound allows, through a z width or a
// precision, and each is refused with the same message.
TEST(PutBuiltinFormats, BoundsTheResultLength) {
    const runtime::FormatCatalog empty;
    const std::string too_long = "put() result would exceed 268435456 bytes";
    expect_outcome(put(N(1), T("z268435457."), empty), Err(too_long));
    expect_outcome(put(N(1), T("z18446744073709551615."), empty), Err(too_long));
    expect_outcome(put(N(1), T("8.268435456"), empty), Err(too_long));
    expect_outcome(put(N(-1), T("comma1.268435456"), empty), Err(too_long));
    // Precisions beyond a double's exact digits are honoured with trailing zeros.
    auto wide = put(N(0.5), T("1.2000"), empty);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->as_text(), "0.5" + std::string(1999, '0'));
    // z40. on -1 pads to 40 bytes: the sign, 38 zeros and the digit.
    auto padded = put(N(-1), T("z40."), empty);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->as_text(), "-" + std::string(38, '0') + "1");
}

// When the catalogue has the named format, its entries decide the text. A value with no matching
// entry falls back to its own text, and Null gives the empty text, unlike built-in formats where
// Null stays Null. A name the catalogue lacks goes on to the built-in rules.
TEST(PutCatalogues, CatalogueLabelsComeBeforeBuiltInFormats) {
    const Case cases[] = {
        {N(1), T(" SEX. "), Ok(T("Male"))},    // first matching entry
        {N(2), T("sex"), Ok(T("Female"))},     // catalogue names need no period
        {N(3), T("sex."), Ok(T("3"))},         // no entry: the value's own text
        {I(1), T("sex."), Ok(T("1"))},         // Integer 1 is not the key Number 1
        {Nul(), T("sex."), Ok(T(""))},         // no entry for Null: the empty text
        {D(2024, 1, 2), T("sex."), Ok(T("2024-01-02"))},
        {N(1), T("8"), Ok(T("catalogue named 8"))},  // the catalogue is searched before the period rule
        {N(2), T("8"), Ok(T("2"))},
        {N(1), T("Upper."), Err("Unsupported format: upper")},  // lookup names are lower-cased
        {T("F"), T("$GENDER."), Ok(T("Female"))},
        {T("M"), T("$gender"), Ok(T("M"))},    // character keys are compared untrimmed
        {T("M "), T("$gender"), Ok(T("Male padded"))},
        {N(1), T("gender."), Err("Unsupported format: gender")},  // numeric calls search numeric formats
        {T("F"), T("$sex."), Err("Unsupported format: $sex.")},
        {RT(1, TimeUnit::Second), T("sex."), Err("raw time (value=1, unit=Second) cannot be converted to text")},
    };
    const runtime::FormatCatalog catalog = sample_catalog();
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(put(c.value, c.name, catalog), c.expected);
    }
}

// best reads trimmed numeric text, Infinity included, and passes numbers through. It refuses
// grouping commas and inner blanks, with the message showing the trimmed text. time needs hours
// and minutes below 24, and e8601dt needs the T separator and whole seconds. yymmdd6 and yymmdd8
// cut fixed fields, allow a sign in a field as in +5+1+1 and ignore trailing bytes. They refuse
// short input, impossible dates such as 2023-02-29 and non-ASCII bytes.
TEST(InputBuiltinInformats, ReadsTextsByInformat) {
    const Case cases[] = {
        {T("1e3"), T("best"), Ok(N(1000))},
        {T(" 12 "), T("BEST."), Ok(N(12))},
        {T("-.5"), T("best"), Ok(N(-0.5))},
        {T("Infinity"), T("best"), Ok(N(kInf))},
        {N(2.5), T("best"), Ok(N(2.5))},
        {T("1,000"), T("best"), Err("Invalid numeric value: 1,000")},
        {T(" 1 2 "), T("best"), Err("Invalid numeric value: 1 2")},
        {T("12:30"), T("time"), Ok(Tm(12, 30, 0))},
        {T("12:30:45"), T("time."), Ok(Tm(12, 30, 45))},
        {T("12"), T("time"), Err("time value required, got '12'")},
        {T("24:00"), T("time"), Err("time value required, got '24:00'")},
        {T("2024-01-31"), T("yymmdd10."), Ok(D(2024, 1, 31))},
        {T("2024-01-31"), T("e8601da"), Ok(D(2024, 1, 31))},
        {T("2024-13-01"), T("yymmdd10"), Err("Invalid date value: 2024-13-01")},
        {T("2024-01-31T08:30:00"), T("e8601dt."), Ok(DT(2024, 1, 31, 8, 30, 0))},
        {T("2024-01-31 08:30:00"), T("e8601dt"), Err("Invalid datetime value: 2024-01-31 08:30:00")},
        {T("2024-01-31T08:30:00.5"), T("e8601dt"), Err("Invalid datetime value: 2024-01-31T08:30:00.5")},
        // Field layouts: bytes cut by position, bytes past the layout ignored.
        {T("20240229"), T("yymmdd8"), Ok(D(2024, 2, 29))},
        {N(20240131), T("yymmdd8."), Ok(D(2024, 1, 31))},
        {T("20230229"), T("yymmdd8"), Err("Invalid yymmdd8 value: 20230229")},
        {T("240131"), T("yymmdd6"), Ok(D(2024, 1, 31))},
        {T("240131abc"), T("yymmdd6"), Ok(D(2024, 1, 31))},
        {T("-50131"), T("yymmdd6"), Ok(D(1995, 1, 31))},
        {T("+5+1+1"), T("yymmdd6"), Ok(D(2005, 1, 1))},
        {T("-0050101"), T("yymmdd8"), Ok(D(-5, 1, 1))},
        {T("24-131"), T("yymmdd6"), Err("Invalid yymmdd6 value: 24-131")},
        {T("2401"), T("yymmdd6"), Err("Invalid yymmdd6 value: 2401")},
        {T("2024013"), T("yymmdd8"), Err("Invalid yymmdd8 value: 2024013")},
        {T("2024é131"), T("yymmdd8"), Err("Invalid yymmdd8 value: 2024é131")},
        {T("24013é"), T("yymmdd6"), Err("Invalid yymmdd6 value: 24013é")},
        {T("+-0131"), T("yymmdd6"), Err("Invalid yymmdd6 value: +-0131")},
        // Blank text (and Null) is missing whatever the name; other texts need a known informat.
        {T("   "), T("nosuch"), Ok(Nul())},
        {Nul(), T("best"), Ok(Nul())},
        {T("x"), T(" Foo. "), Err("Unsupported informat: foo")},
        {T("x"), T("$char."), Err("Unsupported informat: $char")},
        {RT(1, TimeUnit::Second), T("best"), Err("raw time (value=1, unit=Second) cannot be converted to text")},
    };
    const runtime::FormatCatalog empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(input(c.value, c.name, empty), c.expected);
    }
}

// A catalogue informat is looked up first, with its name normalised and the $ kept. When the named
// informat exists, an unmatched value gives Null rather than an error, and names the catalogue
// lacks, such as best, go to the built-in informats.
TEST(InputCatalogues, CatalogueNumbersComeBeforeBuiltInInformats) {
    const Case cases[] = {
        {T("A"), T("YN."), Ok(N(1))},
        {N(1), T("yn"), Ok(N(10))},
        {T("A "), T("yn"), Ok(Nul())},  // the value is compared untrimmed
        {T("1"), T("yn"), Ok(Nul())},   // and in its own variant
        {Nul(), T("yn"), Ok(Nul())},
        {T("x"), T("$X."), Ok(N(42))},  // "$" is part of an informat name
        {T("12"), T("best"), Ok(N(12))},
    };
    const runtime::FormatCatalog catalog = sample_catalog();
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        expect_outcome(input(c.value, c.name, catalog), c.expected);
    }
}

// normalize_format_name trims white space, moves a leading $ into the character flag and strips
// trailing periods into has_dot. Inner periods are kept, as in comma10.2. normalize_informat_name
// keeps the $ in the name.
TEST(FormatNames, NormalisesWrittenNames) {
    struct NameCase {
        const char* written;
        const char* lookup;
        bool character;
        bool has_dot;
    };
    const NameCase cases[] = {
        {"  COMMA10.2 ", "comma10.2", false, true},
        {"$Sex.", "sex", true, true},
        {"best..", "best", false, true},
        {"\u00a0Best\u3000", "best", false, false},  // Unicode white space is trimmed
        {"$", "", true, false},
        {"ÉTÉ.", "ÉtÉ", false, true},  // only ASCII letters are lower-cased
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.written);
        const FormatName name = normalize_format_name(c.written);
        EXPECT_EQ(name.lookup_name, c.lookup);
        EXPECT_EQ(name.character, c.character);
        EXPECT_EQ(name.has_dot, c.has_dot);
    }
    EXPECT_EQ(normalize_informat_name(" $Yn.. "), "$yn");
}

// A width is decimal digits with an optional leading +, optionally followed by a period and a
// precision of the same form. Any other character, a minus sign, an empty width or a value above
// the largest uint64 rejects the whole text. A period with nothing after it leaves the precision
// absent.
TEST(FormatNames, ParsesWidthAndPrecision) {
    struct WidthCase {
        const char* text;
        std::optional<std::uint64_t> width;
        std::optional<std::uint64_t> precision;
    };
    const WidthCase cases[] = {
        {"8", 8, std::nullopt},
        {"8.", 8, std::nullopt},
        {"8.2", 8, 2},
        {"+8.+2", 8, 2},
        {"0.0", 0, 0},
        {"18446744073709551615.18446744073709551615", 18446744073709551615u, 18446744073709551615u},
        {"", std::nullopt, std::nullopt},
        {".2", std::nullopt, std::nullopt},
        {"8.2.1", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"8.-1", std::nullopt, std::nullopt},
        {"8.+", std::nullopt, std::nullopt},
        {"8 ", std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_width_precision(c.text);
        ASSERT_EQ(parsed.has_value(), c.width.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->width, *c.width);
        EXPECT_EQ(parsed->precision, c.precision);
    }
}

// The period is demanded only of names that carry a width, a bare number or z or comma followed by
// digits, and only when the name was written without one; z alone and commax carry no width.
TEST(FormatNames, OnlyWidthCarryingNamesNeedTheirPeriod) {
    EXPECT_TRUE(requires_numeric_format_dot("8", false));
    EXPECT_TRUE(requires_numeric_format_dot("z5", false));
    EXPECT_TRUE(requires_numeric_format_dot("comma10", false));
    EXPECT_FALSE(requires_numeric_format_dot("8", true));
    EXPECT_FALSE(requires_numeric_format_dot("best", false));
    EXPECT_FALSE(requires_numeric_format_dot("time", false));
    EXPECT_FALSE(requires_numeric_format_dot("z", false));
    EXPECT_FALSE(requires_numeric_format_dot("commax", false));
}

// format_grouped_number takes the decimals, the value and a byte limit, and returns nullopt when
// the text would exceed that limit. format_best_number keeps the sign of negative zero, writes
// enough digits to tell 0.30000000000000004 from 0.3 and uses no exponent, so 1e300 is a 1
// followed by 300 zeros, 301 bytes.
TEST(NumberLayouts, GroupsAndBestFormsDirectly) {
    EXPECT_EQ(format_grouped_number(2, 1234567.891, 100), "1,234,567.89");
    EXPECT_EQ(format_grouped_number(0, 999, 100), "999");
    EXPECT_EQ(format_grouped_number(0, 1000, 100), "1,000");
    EXPECT_EQ(format_grouped_number(0, -1e15, 100), "-1,000,000,000,000,000");
    EXPECT_EQ(format_grouped_number(0, -kInf, 100), "-inf");
    EXPECT_EQ(format_grouped_number(0, 1234, 4), std::nullopt);  // "1,234" needs 5 bytes
    EXPECT_EQ(format_best_number(-0.0), "-0");
    EXPECT_EQ(format_best_number(0.30000000000000004), "0.30000000000000004");
    EXPECT_EQ(format_best_number(1e300).size(), 301u);
}

}  // namespace
}  // namespace vantrel::functions
