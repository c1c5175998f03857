// Number snapping and the output conversion of scalar values to Python objects.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/number_snapping.hpp"
#include "output/output_pyobject.hpp"
#include "output_python_support.hpp"

namespace vantrel::output {
namespace {

using testing_support::PythonTest;
using testing_support::repr;

struct SnapCase {
    double input;
    double expected;
};

TEST(NumberSnapping, TrimsBinaryNoiseOnly) {
    const SnapCase cases[] = {
        {0.1 + 0.2, 0.3},
        {2.5, 2.5},
        {-2.5, -2.5},
        {1e-13, 0.0},
        {-1e-13, 0.0},
        {std::sqrt(2.0), 1.414213562373},
        {1.0 / 3.0, 0.333333333333},
        {123456789.123, 123456789.123},
        {1e300, 1e300},
        {-7.0, -7.0},
        {0.5, 0.5},
        {1.005, 1.005},
        {4.35 * 100, 435.0},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        {std::numeric_limits<double>::denorm_min(), 0.0},
    };
    for (const SnapCase& c : cases) {
        EXPECT_EQ(snap_number(c.input), c.expected) << c.input;
    }
}

TEST(NumberSnapping, ZeroIsPositiveAndSpecialsPass) {
    EXPECT_FALSE(std::signbit(snap_number(-0.0)));
    EXPECT_FALSE(std::signbit(snap_number(-1e-14)));
    EXPECT_TRUE(std::isnan(snap_number(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(snap_number(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(snap_number(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

struct ObjectCase {
    ScalarValue value;
    const char* expected_repr;
};

class OutputObjectTest : public PythonTest {};

TEST_F(OutputObjectTest, ConvertsEveryPlainKind) {
    const ObjectCase cases[] = {
        {ScalarValue::integer(-5), "-5"},
        {ScalarValue::unsigned_integer(18446744073709551615ULL), "18446744073709551615"},
        {ScalarValue::number(0.1 + 0.2), "0.3"},
        {ScalarValue::number(-0.0), "0.0"},
        {ScalarValue::decimal("-0.25"), "Decimal('-0.25')"},
        {ScalarValue::text("héllo"), "'héllo'"},
        {ScalarValue::boolean(true), "True"},
        {ScalarValue::date(Date{19723}), "datetime.date(2024, 1, 1)"},
        {ScalarValue::date(Date{-719162}), "datetime.date(1, 1, 1)"},
        {ScalarValue::date_time(DateTime{Date{0}, Time{(13 * 3600 + 5 * 60 + 7) * kNanosPerSecond + 123456789}}),
         "datetime.datetime(1970, 1, 1, 13, 5, 7, 123456)"},
        {ScalarValue::time(Time{(23 * 3600 + 59 * 60 + 59) * kNanosPerSecond + 999}), "datetime.time(23, 59, 59)"},
        {ScalarValue::list({ScalarValue::integer(1), ScalarValue::null(), ScalarValue::number(1e-13)}),
         "[1, None, 0.0]"},
        {ScalarValue::structure({{"a", ScalarValue::text("x")}, {"b", ScalarValue::list({})}}), "{'a': 'x', 'b': []}"},
        {ScalarValue::null(), "None"},
    };
    OutputObjectFactory factory;
    for (const ObjectCase& c : cases) {
        auto object = factory.scalar_to_pyobject(c.value);
        ASSERT_TRUE(object) << object.error();
        EXPECT_EQ(repr(object->get()), c.expected_repr);
    }
}

TEST_F(OutputObjectTest, RefusesRawTemporalValuesAndReportsInterpreterErrors) {
    OutputObjectFactory factory;
    auto timestamp = factory.scalar_to_pyobject(ScalarValue::raw_timestamp(RawTimestamp{1, TimeUnit::Second, {}}));
    ASSERT_FALSE(timestamp);
    EXPECT_EQ(timestamp.error(), "raw timestamp cannot be converted to a Python object without losing its Arrow type");
    auto time = factory.scalar_to_pyobject(ScalarValue::raw_time(RawTime{1, TimeUnit::Nanosecond}));
    ASSERT_FALSE(time);
    EXPECT_EQ(time.error(), "raw time cannot be converted to a Python object without losing its Arrow type");

    // Year 0 is outside what Python dates can hold.
    auto before_year_one = factory.scalar_to_pyobject(ScalarValue::date(Date{-719163}));
    ASSERT_FALSE(before_year_one);
    EXPECT_TRUE(before_year_one.error().starts_with("ValueError: year 0 is out of range")) << before_year_one.error();
    auto far_future = factory.scalar_to_pyobject(ScalarValue::date(Date{2'000'000'000}));
    ASSERT_FALSE(far_future);
    EXPECT_TRUE(far_future.error().starts_with("ValueError: year")) << far_future.error();
    auto bad_decimal = factory.scalar_to_pyobject(ScalarValue::decimal("1.2.3"));
    ASSERT_FALSE(bad_decimal);
}

}  // namespace
}  // namespace vantrel::output
