// Type expectation names: temporal forms, exact names, the decimal form and pyarrow aliases.

#include <gtest/gtest.h>

#include "output/arrow_type_expectation.hpp"
#include "output/temporal_output_type.hpp"
#include "output_python_support.hpp"

namespace vantrel::output {
namespace {

using testing_support::PythonTest;

// One name and the text it should give; the same pair is reused for Arrow type resolution below.
struct TemporalCase {
    const char* name;
    const char* expected;  // rendering, "<none>" or the error text
};

std::string describe(const Result<std::optional<TemporalOutputType>>& parsed) {
    if (!parsed) return parsed.error();
    if (!parsed->has_value()) return "<none>";
    return temporal_type_rendering(**parsed);
}

TEST(TemporalTypeNames, ParsesAndRendersEveryForm) {
    // Names that do not start with "timestamp[" or "time64[" in that case (Timestamp, int, time32)
    // give no value rather than an error; once the prefix matches, a bad bracket, an empty zone or
    // a unit outside the accepted set is an error. Units are exact on case, time64 takes only us
    // and ns, and a quote in a zone is escaped in the rendering.
    const TemporalCase cases[] = {
        {"timestamp[s]", "Timestamp { unit: Second, timezone: None }"},
        {"timestamp[ms]", "Timestamp { unit: Millisecond, timezone: None }"},
        {"timestamp[us, tz=UTC]", "Timestamp { unit: Microsecond, timezone: Some(\"UTC\") }"},
        {"timestamp[ns, tz=Europe/Paris]", "Timestamp { unit: Nanosecond, timezone: Some(\"Europe/Paris\") }"},
        {"timestamp[ns, tz=a\"b]", "Timestamp { unit: Nanosecond, timezone: Some(\"a\\\"b\") }"},
        {"time64[us]", "Time64 { unit: Microsecond }"},
        {"time64[ns]", "Time64 { unit: Nanosecond }"},
        {"timestamp[", "invalid timestamp type expectation: 'timestamp['"},
        {"timestamp[us", "invalid timestamp type expectation: 'timestamp[us'"},
        {"timestamp[us, tz=]", "timestamp type has an empty timezone: 'timestamp[us, tz=]'"},
        {"timestamp[m]", "unsupported timestamp unit in 'timestamp[m]'"},
        {"timestamp[]", "unsupported timestamp unit in 'timestamp[]'"},
        {"timestamp[US]", "unsupported timestamp unit in 'timestamp[US]'"},
        {"time64[ms]", "unsupported time64 unit in 'time64[ms]'"},
        {"time64[", "invalid time64 type expectation: 'time64['"},
        {"time64[us", "invalid time64 type expectation: 'time64[us'"},
        {"time64[]", "unsupported time64 unit in 'time64[]'"},
        {"Timestamp[us]", "<none>"},
        {"int", "<none>"},
        {"time32[s]", "<none>"},
    };
    for (const TemporalCase& c : cases) {
        EXPECT_EQ(describe(parse_temporal_type_name(c.name)), c.expected) << c.name;
    }
}

struct DecimalCase {
    const char* name;
    bool parses;
    int precision;
    int scale;
};

TEST(TemporalTypeNames, DecimalFormToleratesCaseAndBlanks) {
    // Case, outer blanks and blanks around the numbers are ignored, and a single sign is allowed;
    // precision 255 and scales -128 and 127 pass while 300, -1 and 128 fail. A blank inside a
    // number, an empty or doubly signed number, a missing scale or a missing parenthesis fails.
    const DecimalCase cases[] = {
        {"decimal128(10, 2)", true, 10, 2},
        {"  DECIMAL128( 10 ,  2 ) ", true, 10, 2},
        {"decimal128(+7,-3)", true, 7, -3},
        {"decimal128(255,127)", true, 255, 127},
        {"decimal128(0,-128)", true, 0, -128},
        {"decimal128(300, 2)", false, 0, 0},
        {"decimal128(10, 128)", false, 0, 0},
        {"decimal128(-1, 2)", false, 0, 0},
        {"decimal128(10)", false, 0, 0},
        {"decimal128(10, 2", false, 0, 0},
        {"decimal128(1 0, 2)", false, 0, 0},
        {"decimal128(, 2)", false, 0, 0},
        {"decimal128(++1, 2)", false, 0, 0},
    };
    for (const DecimalCase& c : cases) {
        auto parsed = parse_decimal_type_name(c.name);
        // ASSERT stops at the first mismatch, so a failed parse is never dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.parses) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->precision, c.precision) << c.name;
            EXPECT_EQ(parsed->scale, c.scale) << c.name;
        }
    }
}

// Imports pyarrow once and keeps the module object, which resolve_arrow_type and to_pyarrow take
// as an argument.
class ArrowTypeResolution : public PythonTest {
protected:
    void SetUp() override {
        PythonTest::SetUp();
        run("import pyarrow as pa");
        pyarrow_ = eval("pa");
    }
    // Reduces a resolution to one string: the error, "<inferred>" when the name leaves the type to
    // inference, or pyarrow's repr of the type.
    std::string resolve(const char* name) {
        auto type = resolve_arrow_type(pyarrow_.get(), name);
        if (!type) return type.error();
        if (!type->has_value()) return "<inferred>";
        return testing_support::repr((*type)->get());
    }
    py::Ref pyarrow_;
};

TEST_F(ArrowTypeResolution, ResolvesNamesInOrder) {
    // "dynamic", an empty name and a nested list spelling leave the type to inference; int, str,
    // bool and float map to fixed types; temporal and decimal forms build their own types; names
    // such as int32 and date32 are found as pyarrow names. The last case shows a temporal parse
    // error returned as it is.
    const TemporalCase cases[] = {
        {"dynamic", "<inferred>"},
        {"", "<inferred>"},
        {"list<item: int64>", "<inferred>"},
        {"int", "DataType(int64)"},
        {"str", "DataType(string)"},
        {"string", "DataType(string)"},
        {"bool", "DataType(bool)"},
        {"float", "DataType(double)"},
        {"timestamp[us, tz=UTC]", "TimestampType(timestamp[us, tz=UTC])"},
        {"time64[ns]", "Time64Type(time64[ns])"},
        {"decimal128(10, 2)", "Decimal128Type(decimal128(10, 2))"},
        {" Decimal128( 5 , -1 )", "Decimal128Type(decimal128(5, -1))"},
        {"int32", "DataType(int32)"},
        {"date32", "DataType(date32[day])"},
        {"time64[ms]", "unsupported time64 unit in 'time64[ms]'"},
    };
    for (const TemporalCase& c : cases) {
        EXPECT_EQ(resolve(c.name), c.expected) << c.name;
    }
}

TEST_F(ArrowTypeResolution, ReportsPyarrowRefusals) {
    // decimal128(300, 2) fails the decimal form, so it is tried as an alias name and fails there.
    EXPECT_TRUE(resolve("decimal128(300, 2)").starts_with("failed to resolve Arrow type alias 'decimal128(300, 2)': "));
    // decimal128(50, 2) passes the form's ranges, but pyarrow refuses to build the type, which
    // gives a different error prefix.
    EXPECT_TRUE(resolve("decimal128(50, 2)").starts_with("failed to construct Arrow type 'decimal128(50, 2)': "));
    EXPECT_TRUE(resolve("no_such_type").starts_with("failed to resolve Arrow type alias 'no_such_type': "));
    // Alias lookup is exact on case, unlike the decimal form.
    EXPECT_TRUE(resolve("INT").starts_with("failed to resolve Arrow type alias 'INT': "));
}

TEST_F(ArrowTypeResolution, TemporalTypesBecomePyarrowTypes) {
    auto with_zone = to_pyarrow(TemporalOutputType::timestamp(TimeUnit::Millisecond, "Asia/Tokyo"), pyarrow_.get());
    ASSERT_TRUE(with_zone) << with_zone.error();
    EXPECT_EQ(testing_support::repr(with_zone->get()), "TimestampType(timestamp[ms, tz=Asia/Tokyo])");
    auto bad_zone = to_pyarrow(TemporalOutputType::timestamp(TimeUnit::Second, "Not/AZone"), pyarrow_.get());
    // pyarrow accepts any zone text at type construction; the type is still built.
    EXPECT_TRUE(bad_zone) << bad_zone.error();
    // A time64 type with a seconds unit is refused while building the pyarrow type, and the error
    // says so.
    auto time = to_pyarrow(TemporalOutputType::time64(TimeUnit::Second), pyarrow_.get());
    ASSERT_FALSE(time);
    EXPECT_TRUE(time.error().starts_with("failed to construct time64 type: ")) << time.error();
}

}  // namespace
}  // namespace vantrel::output
