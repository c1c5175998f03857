// Conversion of Python objects to values and back, through an embedded interpreter.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/calendar.hpp"
#include "expressions/python_values.hpp"
#include "expressions/scalar_render.hpp"
#include "support/python_interpreter.hpp"

namespace vantrel::expressions {
namespace {

using testing::eval_python;
using testing::run_python;

// The fixture's script uses the name datetime without importing it, so it relies on run_python
// executing in a namespace where datetime is already bound; the classes it defines stay there for
// every later eval_python call in the suite.
class PythonValuesTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. Each helper class overrides one hook or attribute
    // to steer conversion: BadYear's year is a string, LateHour's hour is 24, BadMonth's month is
    // 13, HugeDay's day is 2**70 (past any 64-bit integer), NoMinute raises AttributeError on
    // minute and RaisingYear raises KeyError on year. self_containing returns a list that holds
    // itself, and nested(depth) wraps 1 in depth lists.
    static void SetUpTestSuite() {
        run_python(R"(
class Floaty:
    def __float__(self): return 2.5
class Indexy:
    def __index__(self): return 7
class Named:
    def __str__(self): return 'custom text'
class BadStr:
    def __str__(self): raise RuntimeError('boom')
class MyInt(int): pass
class MyStr(str): pass
class MyList(list): pass
class MyDict(dict): pass
class BadYear(datetime.datetime):
    @property
    def year(self): return 'x'
class LateHour(datetime.datetime):
    @property
    def hour(self): return 24
class BadMonth(datetime.date):
    @property
    def month(self): return 13
class NoMinute(datetime.time):
    def __getattribute__(self, name):
        if name == 'minute': raise AttributeError(name)
        return super().__getattribute__(name)
class HugeDay(datetime.date):
    @property
    def day(self): return 2**70
class RaisingYear(datetime.date):
    @property
    def year(self): raise KeyError('year read')
def self_containing():
    items = []
    items.append(items)
    return items
def nested(depth):
    value = 1
    for _ in range(depth): value = [value]
    return value
)");
    }
};

// The result of days_from_civil is dereferenced unchecked; later tests pass years 0, -5 and 10000
// through this helper, so the calendar accepts years outside Python's 1 to 9999 range.
Date date_of(std::int64_t year, unsigned month, unsigned day) {
    return Date{*common::days_from_civil(year, month, day)};
}

// Nanoseconds default to zero; Python microseconds are written here times 1000, so microsecond 500
// becomes time_of(..., 500'000).
Time time_of(unsigned hour, unsigned minute, unsigned second, std::uint32_t nanos = 0) {
    return Time{*common::nanos_from_clock(hour, minute, second, nanos)};
}

// One Python-to-scalar case: Python source text to evaluate, and the value its conversion must
// render the same as.
struct FromPythonCase {
    const char* expression;
    ScalarValue expected;
};

// Worked cases: 10**400 is past the range of a double, so it comes back as Text of its 401 digits,
// while -2**53 is still exact as a Number. Dict keys become the key's str text, so 1 gives "1" and
// (1, 2) gives "(1, 2)". A datetime with a UTC-5 offset keeps its wall clock 23:00 on Jan 31
// instead of shifting to 04:00 on Feb 1. Objects with only __float__, __index__ or __str__ use
// those hooks, and bytes become their str form "b'ab'".
std::vector<FromPythonCase> from_python_cases() {
    using S = ScalarValue;
    return {
        {"None", S::null()},
        {"3", S::number(3)},
        {"-2**53", S::number(-9007199254740992.0)},
        {"True", S::boolean(true)},
        {"False", S::boolean(false)},
        {"'3'", S::text("3")},
        {"'é'", S::text("é")},
        {"1.5", S::number(1.5)},
        {"float('inf')", S::number(std::numeric_limits<double>::infinity())},
        {"10**400", S::text("1" + std::string(400, '0'))},
        {"decimal.Decimal('1.10')", S::decimal("1.10")},
        {"decimal.Decimal('NaN')", S::decimal("NaN")},
        {"(None, 1.5)", S::list({S::null(), S::number(1.5)})},
        {"[1, ['a', []]]", S::list({S::number(1), S::list({S::text("a"), S::list({})})})},
        {"{1: 'x', 'b': None, (1, 2): True}",
         S::structure({{"1", S::text("x")}, {"b", S::null()}, {"(1, 2)", S::boolean(true)}})},
        {"{MyStr('k'): 1}", S::structure({{"k", S::number(1)}})},
        {"datetime.datetime(2024, 1, 31, 8, 30, 5, 500)",
         S::date_time(DateTime{date_of(2024, 1, 31), time_of(8, 30, 5, 500'000)})},
        {"datetime.datetime(2024, 1, 31, 23, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=-5)))",
         S::date_time(DateTime{date_of(2024, 1, 31), time_of(23, 0, 0)})},
        {"datetime.date(2024, 2, 29)", S::date(date_of(2024, 2, 29))},
        {"datetime.date(1, 1, 1)", S::date(date_of(1, 1, 1))},
        {"datetime.time(23, 59, 59, 999999)", S::time(time_of(23, 59, 59, 999'999'000))},
        {"datetime.time(1, 2, tzinfo=datetime.timezone.utc)", S::time(time_of(1, 2, 0))},
        {"Floaty()", S::number(2.5)},
        {"Indexy()", S::number(7)},
        {"MyInt(4)", S::number(4)},
        {"MyStr('7')", S::text("7")},
        {"MyList([1])", S::list({S::number(1)})},
        {"MyDict(a=1)", S::structure({{"a", S::number(1)}})},
        {"Named()", S::text("custom text")},
        {"b'ab'", S::text("b'ab'")},
        {"nested(100)", [] {
             // Builds the expected value for nested(100): 1 wrapped in 100 lists, a depth the
             // converter still accepts, unlike nested(600) in the failure cases.
             S value = S::number(1);
             for (int i = 0; i < 100; ++i) value = S::list({value});
             return value;
         }()},
    };
}

// Compares diagnostic renderings rather than values, so kind and payload must both match.
TEST_F(PythonValuesTest, ConvertsPythonObjectsInRuleOrder) {
    for (const FromPythonCase& c : from_python_cases()) {
        SCOPED_TRACE(c.expression);
        py::Ref object = eval_python(c.expression);
        ASSERT_TRUE(object);
        auto value = convert_py_to_scalar(object.get());
        ASSERT_TRUE(value) << value.error().display();
        EXPECT_EQ(diagnostic_rendering(*value), diagnostic_rendering(c.expected));
        // A successful conversion must not leave a Python error indicator set, even though hooks
        // such as __float__ and __str__ ran Python code.
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// NaN gets its own test and is checked with isnan; it must come out as a Number, whereas
// Decimal('NaN') in the case table stays a Decimal.
TEST_F(PythonValuesTest, NotANumberStaysNumber) {
    py::Ref object = eval_python("float('nan')");
    auto value = convert_py_to_scalar(object.get());
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->is(ScalarKind::Number));
    EXPECT_TRUE(std::isnan(value->as_number()));
}

// Expected failure display, formatted as the Python exception type name, a colon and its message.
struct FailureCase {
    const char* expression;
    const char* display;
};

// Component checks report a ValueError whose text names the type being read (datetime date part,
// datetime time part, date or time). Exceptions raised by Python code itself pass through with
// their own type and message, including from inside a list element or a dict key. Both the
// self-containing list and 600 nested lists hit the depth limit, which sits above the 100 levels
// accepted earlier.
TEST_F(PythonValuesTest, ReportsInvalidComponentsAndPythonFailures) {
    const FailureCase cases[] = {
        {"BadYear(2024, 1, 1)", "ValueError: invalid python datetime date component"},
        {"LateHour(2024, 1, 1)", "ValueError: invalid python datetime time component"},
        {"BadMonth(2024, 1, 1)", "ValueError: invalid python date component"},
        {"HugeDay(2024, 1, 1)", "ValueError: invalid python date component"},
        {"NoMinute(1, 2)", "ValueError: invalid python time component"},
        {"RaisingYear(2024, 1, 1)", "KeyError: 'year read'"},
        {"BadStr()", "RuntimeError: boom"},
        {"[1, BadStr()]", "RuntimeError: boom"},
        {"{BadStr(): 1}", "RuntimeError: boom"},
        {"'\\ud800'", "UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800' in position 0: "
                      "surrogates not allowed"},
        {"self_containing()", "RecursionError: maximum nesting depth exceeded while converting a Python object"},
        {"nested(600)", "RecursionError: maximum nesting depth exceeded while converting a Python object"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.expression);
        py::Ref object = eval_python(c.expression);
        ASSERT_TRUE(object);
        auto value = convert_py_to_scalar(object.get());
        // If the conversion unexpectedly succeeded, the streamed rendering shows what it produced.
        ASSERT_FALSE(value) << diagnostic_rendering(*value);
        EXPECT_EQ(value.error().display(), c.display);
        // The Python exception must be taken into the returned error and cleared, not left pending
        // for the next call.
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// For objects that are not dates, times or datetimes the result is a success holding an empty
// optional, not an error; a list containing a date is still not temporal, since the check does not
// look inside containers.
TEST_F(PythonValuesTest, TemporalTestAnswersNothingForOtherObjects) {
    for (const char* expression : {"1", "'2024-01-31'", "None", "[datetime.date(2024, 1, 1)]"}) {
        SCOPED_TRACE(expression);
        py::Ref object = eval_python(expression);
        auto found = py_temporal_to_scalar(object.get());
        ASSERT_TRUE(found);
        EXPECT_FALSE(found->has_value());
    }
    py::Ref date = eval_python("datetime.date(2000, 3, 1)");
    auto found = py_temporal_to_scalar(date.get());
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ(diagnostic_rendering(**found), "Date(2000-03-01)");
}

// A tuple is accepted as a sequence. In the failing list, BadMonth at index 1 fails before BadStr
// at index 2 is reached, so the error is the ValueError and not RuntimeError: boom.
TEST_F(PythonValuesTest, SequenceConversionStopsAtFirstFailingElement) {
    py::Ref good = eval_python("(1, 'a')");
    auto list = py_sequence_to_scalar_list(good.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(diagnostic_rendering(*list), "List([Number(1.0), Text(\"a\")])");

    py::Ref bad = eval_python("[1, BadMonth(2024, 1, 1), BadStr()]");
    auto failed = py_sequence_to_scalar_list(bad.get());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "ValueError: invalid python date component");
}

// One scalar-to-Python case, compared against the evaluated Python expression for both type and
// equality.
struct ToPythonCase {
    ScalarValue value;
    const char* expected;  // a Python expression equal to the result, of the same type
};

// Sub-microsecond nanoseconds are dropped, never rounded: 999 ns gives microsecond 0, 123'456'789
// ns gives 123456, and 23:59:59.999999999 on 9999-12-31 stays on that day instead of overflowing.
// Duplicate structure keys keep the last value, so "a" maps to 2. The extremes of int64 and uint64
// become exact Python ints.
TEST_F(PythonValuesTest, ConvertsValuesToEqualPythonObjectsOfTheSameType) {
    using S = ScalarValue;
    const ToPythonCase cases[] = {
        {S::integer(-5), "-5"},
        {S::integer(std::numeric_limits<std::int64_t>::min()), "-2**63"},
        {S::unsigned_integer(std::numeric_limits<std::uint64_t>::max()), "2**64 - 1"},
        {S::number(1.5), "1.5"},
        {S::number(-0.0), "-0.0"},
        {S::decimal("1.10"), "decimal.Decimal('1.10')"},
        {S::text("é\n"), "'é\\n'"},
        {S::boolean(true), "True"},
        {S::date(date_of(2024, 1, 31)), "datetime.date(2024, 1, 31)"},
        {S::date_time(DateTime{date_of(2024, 1, 31), time_of(8, 30, 0, 999)}), "datetime.datetime(2024, 1, 31, 8, 30)"},
        {S::date_time(DateTime{date_of(9999, 12, 31), time_of(23, 59, 59, 999'999'999)}),
         "datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)"},
        {S::time(time_of(8, 30, 0, 123'456'789)), "datetime.time(8, 30, 0, 123456)"},
        {S::list({S::integer(1), S::list({S::null()})}), "[1, [None]]"},
        {S::structure({{"a", S::integer(1)}, {"b", S::text("x")}, {"a", S::integer(2)}}), "{'a': 2, 'b': 'x'}"},
        {S::null(), "None"},
    };
    for (const ToPythonCase& c : cases) {
        SCOPED_TRACE(diagnostic_rendering(c.value));
        auto object = scalar_to_pyobject(c.value);
        ASSERT_TRUE(object) << object.error();
        py::Ref expected = eval_python(c.expected);
        ASSERT_TRUE(expected);
        // The type check catches conversions that are equal but of another type, such as an
        // integer turned into a float.
        EXPECT_EQ(Py_TYPE(object->get()), Py_TYPE(expected.get()));
        EXPECT_EQ(PyObject_RichCompareBool(object->get(), expected.get(), Py_EQ), 1);
    }
}

// The Decimal's text is kept through both directions, so 1.10 is not normalised to 1.1.
TEST_F(PythonValuesTest, DecimalTextSurvivesTheRoundTrip) {
    py::Ref original = eval_python("decimal.Decimal('1.10')");
    auto value = convert_py_to_scalar(original.get());
    ASSERT_TRUE(value);
    auto back = scalar_to_pyobject(*value);
    ASSERT_TRUE(back);
    py::Ref text = py::Ref::steal(PyObject_Str(back->get()));
    EXPECT_STREQ(PyUnicode_AsUTF8(text.get()), "1.10");
}

// Python dates and datetimes hold only years 1 to 9999, so years 0, 10000 and -5 fail with
// Python's ValueError, also when nested in a list. Invalid decimal text surfaces decimal's
// InvalidOperation. Raw time and raw timestamp values give a plain message with no exception type
// prefix, also from inside a structure.
TEST_F(PythonValuesTest, ReportsValuesPythonCannotHold) {
    using S = ScalarValue;
    const std::pair<ScalarValue, const char*> cases[] = {
        {S::date(date_of(0, 6, 1)), "ValueError: year 0 is out of range"},
        {S::date_time(DateTime{date_of(10000, 1, 1), time_of(0, 0, 0)}), "ValueError: year 10000 is out of range"},
        {S::list({S::integer(1), S::date(date_of(-5, 1, 1))}), "ValueError: year -5 is out of range"},
        {S::decimal("not a number"), "InvalidOperation: [<class 'decimal.ConversionSyntax'>]"},
        {S::raw_time(RawTime{5, TimeUnit::Nanosecond}),
         "raw time (value=5, unit=Nanosecond) cannot be converted to a Python object"},
        {S::raw_timestamp(RawTimestamp{-1, TimeUnit::Second, TimeZoneName("UTC")}),
         "raw timestamp (value=-1, unit=Second, timezone=Some(\"UTC\")) cannot be converted to a Python object"},
        {S::structure({{"t", S::raw_time(RawTime{1, TimeUnit::Second})}}),
         "raw time (value=1, unit=Second) cannot be converted to a Python object"},
    };
    for (const auto& [value, message] : cases) {
        SCOPED_TRACE(diagnostic_rendering(value));
        auto object = scalar_to_pyobject(value);
        ASSERT_FALSE(object);
        EXPECT_EQ(object.error(), message);
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// Snapshots reference counts of the input list, its nested dict, the failing element and the date
// and Decimal types, then runs three rounds of successful and failing conversions in both
// directions; every count must end where it started.
TEST_F(PythonValuesTest, KeepsNoReferencesOnSuccessOrFailure) {
    py::Ref items = eval_python("[1.5, 'a', {'k': datetime.date(2024, 1, 1)}, decimal.Decimal('2')]");
    py::Ref failing = eval_python("[1.5, BadStr()]");
    py::Ref date_type = eval_python("datetime.date");
    py::Ref decimal_type = eval_python("decimal.Decimal");
    auto counts = [&] {
        return std::vector<Py_ssize_t>{Py_REFCNT(items.get()), Py_REFCNT(PyList_GET_ITEM(items.get(), 2)),
                                       Py_REFCNT(PyList_GET_ITEM(failing.get(), 1)), Py_REFCNT(date_type.get()),
                                       Py_REFCNT(decimal_type.get())};
    };
    const std::vector<Py_ssize_t> before = counts();
    for (int i = 0; i < 3; ++i) {
        auto value = convert_py_to_scalar(items.get());
        ASSERT_TRUE(value);
        auto back = scalar_to_pyobject(*value);
        ASSERT_TRUE(back);
        // A count of 1 means the caller holds the only reference to the freshly built object.
        EXPECT_EQ(Py_REFCNT(back->get()), 1);
        EXPECT_FALSE(convert_py_to_scalar(failing.get()));
        EXPECT_FALSE(scalar_to_pyobject(ScalarValue::list({ScalarValue::text("x"), ScalarValue::raw_time({})})));
    }
    EXPECT_EQ(counts(), before);
}

}  // namespace
}  // namespace vantrel::expressions
