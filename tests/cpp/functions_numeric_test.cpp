/*
 * Checks the numeric builtins through call(), using a parameterized test that compares each
 * CallCase's result or error message exactly. One more test inspects the sign of a zero result.
 * The cases cover how arguments convert to numbers, how missing values are treated, rounding,
 * logarithms, powers, remainders and statistics over argument lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "functions_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using namespace test_functions;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class NumericBuiltins : public ::testing::TestWithParam<CallCase> {};

TEST_P(NumericBuiltins, GiveTheirResultOrExactFailure) {
    EXPECT_TRUE(matches(call(GetParam().name, GetParam().args), GetParam().expected));
}

// Booleans, integers, decimals and numeric text convert to numbers. Empty or non-numeric text,
// dates and raw timestamps fail, each with its own message. The integer 2^53 + 1 fails because a
// double cannot hold it exactly. int truncates toward zero, unlike floor, and sign gives 0 for
// both -0 and NaN.
INSTANTIATE_TEST_SUITE_P(
    SingleArgument, NumericBuiltins,
    ::testing::Values(
        // A missing argument reads as 0.
        CallCase{"abs", {Nul()}, gives(N(0))}, CallCase{"ceil", {Nul()}, gives(N(0))}, CallCase{"floor", {Nul()}, gives(N(0))},
        CallCase{"int", {Nul()}, gives(N(0))}, CallCase{"sqrt", {Nul()}, gives(N(0))}, CallCase{"exp", {Nul()}, gives(N(1))},
        CallCase{"sign", {Nul()}, gives(N(0))}, CallCase{"round", {Nul()}, gives(N(0))},
        CallCase{"abs", {N(-2.5)}, gives(N(2.5))}, CallCase{"abs", {I(-3)}, gives(N(3))},
        CallCase{"int", {N(-2.7)}, gives(N(-2))}, CallCase{"int", {N(2.7)}, gives(N(2))}, CallCase{"floor", {N(-2.7)}, gives(N(-3))},
        CallCase{"ceil", {N(-2.2)}, gives(N(-2))}, CallCase{"ceil", {N(2.2)}, gives(N(3))},
        CallCase{"sign", {N(-0.0)}, gives(N(0))}, CallCase{"sign", {N(-3)}, gives(N(-1))}, CallCase{"sign", {N(0.001)}, gives(N(1))},
        CallCase{"sign", {N(kNaN)}, gives(N(0))}, CallCase{"sqrt", {N(-1)}, gives(N(kNaN))}, CallCase{"sqrt", {N(16)}, gives(N(4))},
        CallCase{"exp", {N(1000)}, gives(N(kInf))}, CallCase{"abs", {B(true)}, gives(N(1))},
        CallCase{"abs", {T("-4")}, gives(N(4))}, CallCase{"abs", {Dec("-1.25")}, gives(N(1.25))},
        CallCase{"abs", {T("x")}, fails("numeric value required, got 'x'")},
        CallCase{"abs", {T("")}, fails("numeric value required, got ''")},
        CallCase{"abs", {D(2024, 1, 1)}, fails("date value cannot be converted to number")},
        CallCase{"abs", {I(9007199254740993)},
                 fails("exact integer requires lossless numeric coercion during numeric coercion: Integer(9007199254740993) "
                       "cannot be represented losslessly as f64")},
        CallCase{"abs", {RTS(1, TimeUnit::Second)},
                 fails("raw timestamp (value=1, unit=Second, timezone=None) cannot be converted to number during numeric "
                       "coercion")}));

// round rounds halves away from zero, so 2.5 gives 3 and -0.5 gives -1. A second argument is the
// unit: 17 over 5 is 3.4, rounded to 3, times 5 gives 15, while 17.5 over 5 is 3.5 and gives 20.
// In units of -10, 1234.5678 gives 1230. The 0.01 case expects 123457 * 0.01, the rounded quotient
// multiplied back by the unit. log's second argument is the base, so log(5, 1) gives infinity, as
// ln 5 / ln 1 would.
INSTANTIATE_TEST_SUITE_P(
    RoundAndLog, NumericBuiltins,
    ::testing::Values(
        CallCase{"round", {N(2.5)}, gives(N(3))}, CallCase{"round", {N(-2.5)}, gives(N(-3))},
        CallCase{"round", {N(-0.5)}, gives(N(-1))}, CallCase{"round", {N(2.4999)}, gives(N(2))},
        CallCase{"round", {N(7), N(0)}, gives(N(7))}, CallCase{"round", {N(7.3), N(1e-17)}, gives(N(7.3))},
        CallCase{"round", {N(17), N(5)}, gives(N(15))}, CallCase{"round", {N(17.5), N(5)}, gives(N(20))},
        CallCase{"round", {N(1234.5678), N(0.01)}, gives(N(123457 * 0.01))},
        CallCase{"round", {N(1234.5678), N(-10)}, gives(N(1230))}, CallCase{"round", {N(7), Nul()}, gives(N(7))},
        CallCase{"round", {N(kInf)}, gives(N(kInf))},
        CallCase{"log", {N(8), N(2)}, gives(N(3))}, CallCase{"log", {N(0)}, gives(N(-kInf))},
        CallCase{"log", {N(-1)}, gives(N(kNaN))}, CallCase{"log", {N(1)}, gives(N(0))},
        CallCase{"log", {N(100), N(10)}, gives(N(2))}, CallCase{"log", {N(5), N(1)}, gives(N(kInf))}));

// pow and mod give missing when either argument is missing. mod keeps the sign of its first
// argument: -1 mod 3 is -1, 7 mod -3 is 1 and 5.5 mod 2 is 1.5, while mod by 0 is NaN. pow(0, -1)
// is infinity.
INSTANTIATE_TEST_SUITE_P(
    PowAndMod, NumericBuiltins,
    ::testing::Values(
        CallCase{"pow", {Nul(), N(2)}, gives(Nul())}, CallCase{"pow", {N(2), Nul()}, gives(Nul())},
        CallCase{"mod", {Nul(), N(2)}, gives(Nul())}, CallCase{"mod", {N(2), Nul()}, gives(Nul())},
        // Missing wins over a conversion failure of the other argument.
        CallCase{"pow", {T("x"), Nul()}, gives(Nul())},
        CallCase{"pow", {N(2), N(0.5)}, gives(N(std::sqrt(2.0)))}, CallCase{"pow", {N(0), N(-1)}, gives(N(kInf))},
        CallCase{"pow", {T("2"), I(10)}, gives(N(1024))},
        CallCase{"mod", {N(-1), N(3)}, gives(N(-1))}, CallCase{"mod", {N(7), N(-3)}, gives(N(1))},
        CallCase{"mod", {N(5), N(0)}, gives(N(kNaN))}, CallCase{"mod", {N(5.5), N(2)}, gives(N(1.5))},
        CallCase{"mod", {T("x"), N(2)}, fails("numeric value required, got 'x'")}));

// sum skips missing values and empty text, but a single space is not empty and fails conversion.
// sum of nothing is 0, mean of nothing is NaN, and min or max with no numbers gives missing. nmiss
// and cmiss count only missing values and empty text, so a space or 0 counts nothing. A raw
// timestamp also counts nothing, without any conversion error. missing is true for a missing value
// and for empty text, and false for a space, NaN or 0.
INSTANTIATE_TEST_SUITE_P(
    Statistics, NumericBuiltins,
    ::testing::Values(
        CallCase{"sum", {Nul(), T(""), N(2)}, gives(N(2))}, CallCase{"sum", {}, gives(N(0))},
        CallCase{"sum", {T("x")}, fails("numeric value required, got 'x'")},
        CallCase{"sum", {T(" ")}, fails("numeric value required, got ' '")},
        CallCase{"sum", {B(true), I(2), T("1e1"), Dec("0.5")}, gives(N(13.5))},
        CallCase{"mean", {Nul()}, gives(N(kNaN))}, CallCase{"mean", {}, gives(N(kNaN))},
        CallCase{"mean", {N(1), Nul(), N(2)}, gives(N(1.5))},
        CallCase{"max", {Nul(), T("")}, gives(Nul())}, CallCase{"min", {}, gives(Nul())},
        CallCase{"min", {N(3), T("1"), N(2)}, gives(N(1))}, CallCase{"max", {N(3), T("1"), N(2)}, gives(N(3))},
        CallCase{"max", {N(-5), Nul()}, gives(N(-5))},
        // Not-a-number yields to any other value and is the answer only when alone.
        CallCase{"min", {N(kNaN), N(4), N(2)}, gives(N(2))}, CallCase{"max", {N(4), N(kNaN), N(2)}, gives(N(4))},
        CallCase{"max", {N(kNaN)}, gives(N(kNaN))},
        CallCase{"max", {N(1), T("x")}, fails("numeric value required, got 'x'")},
        CallCase{"nmiss", {Nul(), T(""), T(" "), N(0)}, gives(N(2))}, CallCase{"cmiss", {Nul(), T(""), T(" "), N(0)}, gives(N(2))},
        CallCase{"nmiss", {}, gives(N(0))}, CallCase{"nmiss", {RTS(1, TimeUnit::Second)}, gives(N(0))},
        CallCase{"missing", {T(" ")}, gives(B(false))}, CallCase{"missing", {T("")}, gives(B(true))},
        CallCase{"missing", {Nul()}, gives(B(true))}, CallCase{"missing", {N(kNaN)}, gives(B(false))},
        CallCase{"missing", {N(0)}, gives(B(false))}));

// The two zeros compare equal, so the zero that comes back shows the tie rule: max returns the
// later -0.0 and min returns the earlier +0.0.
TEST(Statistics, MaxOfZerosKeepsTheLaterSign) {
    auto result = call("max", {N(0.0), N(-0.0)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::signbit(result->as_number()));
    result = call("min", {N(0.0), N(-0.0)});
    ASSERT_TRUE(result);
    EXPECT_FALSE(std::signbit(result->as_number()));
}

}  // namespace
}  // namespace vantrel
