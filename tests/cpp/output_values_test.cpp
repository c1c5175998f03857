// Number snapping and the output conversion of scalar values to Python objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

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
    // 0.1 + 0.2 and 4.35 * 100 lose their binary noise; values within 1e-12 of zero become zero;
    // sqrt(2) and 1/3 keep twelve decimals because no shorter decimal is within tolerance; exact
    // values such as 2.5, 1.005 and the largest double stay as they are.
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
    // -0.0 and tiny negatives come out as +0.0, so the sign bit is clear.
    EXPECT_FALSE(std::signbit(snap_number(-0.0)));
    EXPECT_FALSE(std::signbit(snap_number(-1e-14)));
    EXPECT_TRUE(std::isnan(snap_number(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(snap_number(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(snap_number(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

// The snapping rule written plainly, with the library's rounding: the engine's version must give
// the same bits for every input.
double snap_by_definition(double x) {
    // Infinities and NaN are returned unchanged.
    if (!std::isfinite(x)) return x;
    // Tolerance is relative for |x| of at least 1 and a flat 1e-12 below that, so tiny values snap
    // to zero.
    const double tolerance = std::max(std::fabs(x), 1.0) * 1e-12;
    double scale = 1.0;
    // Scales run from 10^0 to 10^13 and the first candidate within tolerance wins: for 0.1 + 0.2
    // the tolerance is 1e-12, 0 decimals gives 0 (off by 0.3) and 1 decimal gives 0.3 (off by
    // about 4e-17), which is returned.
    for (int decimals = 0; decimals <= 13; ++decimals, scale *= 10.0) {
        const double candidate = std::round(x * scale) / scale;
        // A candidate of -0.0 compares equal to 0.0, so it is replaced by +0.0.
        if (std::fabs(x - candidate) <= tolerance) return candidate == 0.0 ? 0.0 : candidate;
    }
    // No scale came within tolerance, so the value is kept as it is.
    return x;
}

std::vector<double> snapping_inputs() {
    // A fixed seed gives the same inputs on every run, so a failure repeats.
    std::mt19937_64 random(20261213);
    std::vector<double> inputs;
    // Any bit pattern: every exponent, subnormals and values beyond 2^52 and 2^63.
    for (int i = 0; i < 200000; ++i) inputs.push_back(std::bit_cast<double>(random()));
    // Short decimals, with and without binary noise, and exact halves at every scale.
    std::uniform_int_distribution<std::int64_t> digits(-99999999, 99999999);
    double scale = 1.0;
    for (int decimals = 0; decimals <= 15; ++decimals, scale *= 10.0) {
        for (int i = 0; i < 5000; ++i) {
            // Up to eight digits with the given number of decimals, of either sign.
            const double value = static_cast<double>(digits(random)) / scale;
            inputs.push_back(value);
            // The neighbours one step away on each side add the smallest possible binary noise.
            inputs.push_back(std::nextafter(value, 1e300));
            inputs.push_back(std::nextafter(value, -1e300));
            // Scaling by 3/7 usually leaves no short decimal, so the value must pass through
            // unsnapped.
            inputs.push_back(value * 3.0 / 7.0);
            // A half in the last decimal place tests how rounding breaks ties.
            inputs.push_back((static_cast<double>(digits(random)) + 0.5) / scale);
        }
    }
    // Right at the tolerance around a short decimal, where a shortcut that skips a scale too eagerly
    // would show.
    std::uniform_int_distribution<int> scales(0, 13);
    for (int i = 0; i < 20000; ++i) {
        const double decimal = static_cast<double>(digits(random)) / std::pow(10.0, scales(random));
        // The same tolerance formula as snap_by_definition, so the factors below land just inside,
        // on and just outside it.
        const double tolerance = std::max(std::fabs(decimal), 1.0) * 1e-12;
        for (double factor : {0.999, 0.999999, 1.0, 1.000001, 1.001, 1.5, 2.0}) {
            for (double side : {1.0, -1.0}) inputs.push_back(decimal + side * factor * tolerance);
        }
    }
    // Fixed edge values: halves of both signs, numbers around the largest exact integers, extremes
    // of magnitude, signed zeros, infinities and NaN.
    for (double edge : {0.5, -0.5, 1.5, -1.5, 0.49999999999999994, -0.49999999999999994, 4503599627370495.5,
                        4503599627370496.0, -4503599627370497.0, 9.2233720368547758e18, -9.2233720368547758e18,
                        1e-300, -1e-300, std::numeric_limits<double>::denorm_min(), 0.0, -0.0, -1e-13,
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        inputs.push_back(edge);
    }
    return inputs;
}

TEST(NumberSnapping, MatchesTheRuleBitForBit) {
    for (const double x : snapping_inputs()) {
        const double expected = snap_by_definition(x);
        const double actual = snap_number(x);
        // NaN never equals itself and its bits need not match, so NaN is checked with isnan.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << x;
        } else {
            // Bits are compared rather than values, so -0.0 against 0.0 counts as a mismatch.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
                << std::hexfloat << x << " snapped to " << actual << " instead of " << expected;
        }
    }
}

TEST(NumberSnapping, ManyAtATimeEqualsOneAtATime) {
    // Neighbours of every kind (short decimals, noise, halves, huge values, zeros, NaN, infinities)
    // share a group of four in turn: the inputs as they come and shifted by one, two and three.
    const std::vector<double> inputs = snapping_inputs();
    // Dropping the first 0 to 3 inputs changes which inputs share a group of four.
    for (const std::size_t shift : {0u, 1u, 2u, 3u}) {
        std::vector<double> values(inputs.begin() + static_cast<std::ptrdiff_t>(shift), inputs.end());
        snap_numbers(values.data(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // values[i] came from inputs[i + shift], so it is checked against the single-value
            // snap of that input.
            const double expected = snap_number(inputs[i + shift]);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(values[i]));
            } else {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(expected))
                    << std::hexfloat << inputs[i + shift] << " snapped to " << values[i] << " instead of " << expected;
            }
        }
    }
}

struct ObjectCase {
    ScalarValue value;
    const char* expected_repr;
};

class OutputObjectTest : public PythonTest {};

TEST_F(OutputObjectTest, ConvertsEveryPlainKind) {
    // Numbers are snapped before conversion (0.1 + 0.2 to 0.3, -0.0 to 0.0, 1e-13 inside a list to
    // 0.0); nanoseconds are cut to microseconds, so 123456789 ns gives 123456 and 999 ns vanish;
    // the largest unsigned value stays an exact Python int.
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
    // One factory serves every case.
    OutputObjectFactory factory;
    for (const ObjectCase& c : cases) {
        auto object = factory.scalar_to_pyobject(c.value);
        ASSERT_TRUE(object) << object.error();
        EXPECT_EQ(repr(object->get()), c.expected_repr);
    }
}

TEST_F(OutputObjectTest, RefusesRawTemporalValuesAndReportsInterpreterErrors) {
    OutputObjectFactory factory;
    // Raw timestamps and raw times are refused with fixed messages rather than converted.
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
    // A Python exception comes back as its type name and message.
    auto far_future = factory.scalar_to_pyobject(ScalarValue::date(Date{2'000'000'000}));
    ASSERT_FALSE(far_future);
    EXPECT_TRUE(far_future.error().starts_with("ValueError: year")) << far_future.error();
    // Malformed decimal text fails; only the failure is checked, not its text.
    auto bad_decimal = factory.scalar_to_pyobject(ScalarValue::decimal("1.2.3"));
    ASSERT_FALSE(bad_decimal);
}

}  // namespace
}  // namespace vantrel::output
