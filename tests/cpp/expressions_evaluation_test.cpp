/*
 * Runs parameterised evaluation cases against the first row of a small table. Each EvalCase builds
 * a fresh Expression through its make function. The Evaluation fixture places RuntimeRows on row 0
 * of source 0 and defines the array "arr". OnTheFirstRow then evaluates the tree and checks either
 * the value or the exact error text. The suites cover missing values, arithmetic, comparisons,
 * logic, struct cells, arrays and calls, and the standalone tests cover a state with no logical
 * row, condition truth, a later row with written values, conversion of resolved logical values and
 * the text concatenation bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <variant>

#include "expressions/evaluation.hpp"
#include "expressions/functions/arguments.hpp"
#include "support/program_builders.hpp"
#include "support/runtime_row_fixture.hpp"

namespace vantrel::test {
namespace {

// Slots: x 0, n 1, big 2, a 3, b 4, t 5, s 6, flag 7.
constexpr const char* kTable =
    "pa.table({'x': pa.array([None, 1.5, 2.0], pa.float64()),"
    " 'n': pa.array([1, 2, 3], pa.int64()),"
    " 'big': pa.array([2**53 + 1, 0, 0], pa.int64()),"
    " 'a': ['a', 'b', 'c'], 'b': ['b', 'c', 'd'], 't': ['10', '9', ' 7'],"
    " 's': pa.array([{'f': 1}, {'f': 2}, None], pa.struct([('f', pa.int64())])),"
    " 'flag': [True, False, None]})";

using Expected = std::variant<ScalarValue, std::string>;  // a value, or an error message

// One parameterised case: the label names it in test output, make builds the tree to evaluate, and
// expected holds either the value the tree must produce or the exact error message.
struct EvalCase {
    const char* label;
    // A builder rather than a stored tree, so every run of the case evaluates an Expression
    // created just for it.
    std::function<Expression()> make;
    Expected expected;
};

// Lets googletest print a parameter as its label instead of its raw bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.label; }

// One-letter builders for expected scalars: boolean, floating number, text and null.
ScalarValue B(bool v) { return ScalarValue::boolean(v); }
ScalarValue N(double v) { return ScalarValue::number(v); }
ScalarValue T(const char* v) { return ScalarValue::text(v); }
ScalarValue Null() { return ScalarValue::null(); }

// Fixture shared by every instantiated suite below; each test gets its own RuntimeRows built from
// kTable.
class Evaluation : public ::testing::TestWithParam<EvalCase> {
protected:
    // Row 0 is selected before any case runs, so x reads as missing, n as 1, big as 2**53 + 1, a
    // as 'a', b as 'b', t as '10', s as the struct {'f': 1} and flag as true.
    void SetUp() override {
        rows_.start_source(0);
        rows_.move_to_row(0);
        // The cases treat elements of arr as 1-based references to the columns n, x and a, so
        // arr[1] reads n's Integer 1, arr[2] the missing x and arr[3] the text 'a'.
        rows_.state.arrays.define("arr", std::vector<std::string>{"n", "x", "a"});
    }
    // Built from the single table expression with no extra variables declared, unlike the rows in
    // EvaluationRows.
    RuntimeRows rows_{{kTable}};
};

TEST_P(Evaluation, OnTheFirstRow) {
    const EvalCase& c = GetParam();
    Expression expression = c.make();
    auto result = expressions::eval_expression_tree(expression, rows_.state);
    // A string alternative means the case must fail, and its message is compared whole, not by
    // substring.
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
        // On an unexpected success the produced value is printed to show what was computed.
        ASSERT_FALSE(result) << "got " << shown(*result);
        EXPECT_EQ(result.error(), *message);
    } else {
        // Stops here on failure so the error text is shown and the value is never read from a
        // failed result.
        ASSERT_TRUE(result) << result.error();
        const ScalarValue& expected = std::get<ScalarValue>(c.expected);
        // Compared with same_value rather than ==; under == the NAN expectations could never
        // match, because NaN is unequal to itself.
        EXPECT_TRUE(same_value(*result, expected)) << shown(*result) << " != " << shown(expected);
    }
}

// Location text the runtime quotes for the struct cell s: source 0, row 0, slot 6 as listed in the
// slot comment above.
const char* kStructCell = "(source_id=SourceId(0), row=0, slot=6)";

// Builds the message for reading the struct cell during the named operation, ending with the
// cell's location.
std::string nested(const char* operation) {
    return std::string("nested source cell access is unsupported for ") + operation + " " + kStructCell;
}
// Builds the wrapped message for a struct column reached by name as an operand: column and context
// first, then the nested message for the same context, so complex("s", "WHERE") starts "complex
// access is unsupported for column 's' during WHERE: nested source cell access is unsupported for
// WHERE".
std::string complex(const char* column, const char* context) {
    return std::string("complex access is unsupported for column '") + column + "' during " + context + ": " +
           nested(context);
}

// Missing values: x is null on row 0. A null operand makes Add, Multiply and negation null, and a
// null left operand gives null even when the right is the struct cell. In comparisons null orders
// and equals as 0 but is not the empty text, and not of null is true. An unknown name reads as
// null, a name containing a period comes back as its own text, and a literal none is null.
INSTANTIATE_TEST_SUITE_P(
    MissingValues, Evaluation,
    ::testing::Values(
        EvalCase{"missing plus one", [] { return bin(Op::Add, name("x"), num(1)); }, Null()},
        EvalCase{"one times missing", [] { return bin(Op::Multiply, num(1), name("x")); }, Null()},
        EvalCase{"missing left wins over a bad right", [] { return bin(Op::Add, name("x"), name("s")); }, Null()},
        EvalCase{"missing orders as zero", [] { return bin(Op::Less, name("x"), num(1)); }, B(true)},
        EvalCase{"missing equals zero", [] { return bin(Op::Equal, name("x"), num(0)); }, B(true)},
        EvalCase{"missing is not the empty text", [] { return bin(Op::Equal, name("x"), text("")); }, B(false)},
        EvalCase{"not missing", [] { return not_(name("x")); }, B(true)},
        EvalCase{"negated missing", [] { return neg(name("x")); }, Null()},
        EvalCase{"unknown name", [] { return name("nosuch"); }, Null()},
        EvalCase{"name with a period names nothing", [] { return name("best12."); }, T("best12.")},
        EvalCase{"literal none", [] { return missing(); }, Null()}));

// Arithmetic: Add joins two texts and keeps their blanks, yet fails on text plus number. Elsewhere
// numeric text converts, so t's '10' times 2 is 20, and flag's true counts as 1. Division follows
// floating point, giving infinity and NaN, and the remainder takes the dividend's sign, so -1 mod
// 3 is -1. The literal 9007199254740993 fails to negate because no double holds it, while big
// passed through cat negates to -9007199254740992. A deferred node's message becomes the error.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Evaluation,
    ::testing::Values(
        EvalCase{"texts concatenate", [] { return bin(Op::Add, name("a"), name("b")); }, T("ab")},
        EvalCase{"texts keep their blanks", [] { return bin(Op::Add, text("a "), name("t")); }, T("a 10")},
        EvalCase{"text plus number", [] { return bin(Op::Add, name("a"), num(1)); },
                 std::string("numeric value required, got 'a'")},
        EvalCase{"integers give numbers", [] { return bin(Op::Add, name("n"), integer(2)); }, N(3)},
        EvalCase{"division by zero", [] { return bin(Op::Divide, num(1), num(0)); }, N(INFINITY)},
        EvalCase{"zero by zero", [] { return bin(Op::Divide, num(0), num(0)); }, N(NAN)},
        EvalCase{"remainder keeps the dividend's sign", [] { return bin(Op::Modulo, num(-1), num(3)); }, N(-1)},
        EvalCase{"remainder by zero", [] { return bin(Op::Modulo, num(1), num(0)); }, N(NAN)},
        EvalCase{"power", [] { return bin(Op::Power, num(2), num(0.5)); }, N(std::sqrt(2.0))},
        EvalCase{"subtract", [] { return bin(Op::Subtract, name("n"), num(0.25)); }, N(0.75)},
        EvalCase{"text number in arithmetic", [] { return bin(Op::Multiply, name("t"), num(2)); }, N(20)},
        EvalCase{"bool in arithmetic", [] { return bin(Op::Add, name("flag"), num(1)); }, N(2)},
        EvalCase{"negate zero keeps the sign bit", [] { return neg(num(0)); }, N(-0.0)},
        EvalCase{"negate a subtree", [] { return neg(bin(Op::Add, num(1), num(1))); }, N(-2)},
        EvalCase{"negate a text", [] { return neg(name("a")); }, std::string("numeric value required, got 'a'")},
        EvalCase{"negate an inexact integer literal", [] { return neg(integer(9007199254740993)); },
                 std::string("exact integer requires lossless numeric coercion during numeric expression: "
                             "Integer(9007199254740993) cannot be represented losslessly as f64")},
        EvalCase{"negate an inexact integer subtree", [] { return neg(call("cat", name("big"))); }, N(-9007199254740992)},
        EvalCase{"deferred", [] { return bin(Op::Add, num(1), deferred("cannot do that")); },
                 std::string("cannot do that")}));

// Comparisons: text '10' equals number 10, while two texts compare bytewise, so '10' is below '9'.
// A non-numeric text against a number fails instead of ordering. Exact integers compare exactly,
// so big (2**53 + 1) differs from 9007199254740992. Comparing big with a double fails because big
// has no exact double. NaN from 0/0 makes an ordering fail and an equality false.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Evaluation,
    ::testing::Values(
        EvalCase{"text ten equals number ten", [] { return bin(Op::Equal, name("t"), num(10)); }, B(true)},
        EvalCase{"texts compare bytewise", [] { return bin(Op::Less, text("10"), text("9")); }, B(true)},
        EvalCase{"text against number orders numerically", [] { return bin(Op::Less, text("abc"), num(1)); },
                 std::string("numeric value required, got 'abc'")},
        EvalCase{"exact integers", [] { return bin(Op::Equal, name("big"), integer(9007199254740992)); }, B(false)},
        EvalCase{"exact integers differ", [] { return bin(Op::NotEqual, name("big"), integer(9007199254740992)); },
                 B(true)},
        EvalCase{"inexact integer against a number",
                 [] { return bin(Op::Equal, name("big"), num(9007199254740992.0)); },
                 std::string("exact integer requires lossless numeric coercion during expression comparison: "
                             "Integer(9007199254740993) cannot be represented losslessly as f64")},
        EvalCase{"not-a-number orders nowhere",
                 [] { return bin(Op::Less, bin(Op::Divide, num(0), num(0)), num(1)); },
                 std::string("comparison failed")},
        EvalCase{"not-a-number equals nothing",
                 [] { return bin(Op::Equal, bin(Op::Divide, num(0), num(0)), num(1)); }, B(false)},
        EvalCase{"greater or equal", [] { return bin(Op::GreaterOrEqual, name("n"), num(1)); }, B(true)},
        EvalCase{"greater", [] { return bin(Op::Greater, name("n"), num(1)); }, B(false)},
        EvalCase{"less or equal", [] { return bin(Op::LessOrEqual, name("a"), name("b")); }, B(true)}));

// Logic: a computed right subtree is evaluated even when the left already decides And or Or, so
// its error wins. A bare name on the right that the left already decides is left unconverted, so
// the struct cell s raises nothing there. Otherwise the result is the truth of the right operand,
// and the Or case shows 1e-20 counting as false.
INSTANTIATE_TEST_SUITE_P(
    Logic, Evaluation,
    ::testing::Values(
        EvalCase{"and evaluates its right subtree first",
                 [] { return bin(Op::And, num(0), bin(Op::Divide, num(1), text("x"))); },
                 std::string("numeric value required, got 'x'")},
        EvalCase{"or evaluates its right subtree first",
                 [] { return bin(Op::Or, num(1), bin(Op::Divide, num(1), text("x"))); },
                 std::string("numeric value required, got 'x'")},
        EvalCase{"false and leaves a borrowed right unconverted", [] { return bin(Op::And, num(0), name("s")); },
                 B(false)},
        EvalCase{"true or leaves a borrowed right unconverted", [] { return bin(Op::Or, name("flag"), name("s")); },
                 B(true)},
        EvalCase{"and takes the right's truth", [] { return bin(Op::And, name("flag"), text("")); }, B(false)},
        EvalCase{"or takes the right's truth", [] { return bin(Op::Or, name("x"), num(2)); }, B(true)},
        EvalCase{"tiny numbers are false", [] { return bin(Op::Or, num(1e-20), num(0)); }, B(false)},
        EvalCase{"not of a text", [] { return not_(text("abc")); }, B(false)},
        EvalCase{"not of a subtree", [] { return not_(bin(Op::Equal, name("n"), num(1))); }, B(false)}));

// Struct cells: reading s alone fails with the nested message for scalar conversion. Used directly
// as an operand of a comparison, arithmetic, a condition, negation or not, it fails with the
// complex message naming the column and the operation's context, and the blank-padded name ' s '
// is reported as s. Inside Add with a subtree on the other side, the plain nested message appears
// instead.
INSTANTIATE_TEST_SUITE_P(
    NestedCells, Evaluation,
    ::testing::Values(
        EvalCase{"a struct cell is no value", [] { return name("s"); }, nested("scalar conversion")},
        EvalCase{"compared", [] { return bin(Op::Equal, name("s"), num(1)); },
                 complex("s", "expression comparison")},
        EvalCase{"in arithmetic", [] { return bin(Op::Add, num(1), name(" s ")); }, complex("s", "numeric expression")},
        EvalCase{"as a condition", [] { return bin(Op::And, name("s"), num(1)); }, complex("s", "boolean expression")},
        EvalCase{"negated", [] { return neg(name("s")); }, complex("s", "numeric expression")},
        EvalCase{"under not", [] { return not_(name("s")); }, complex("s", "boolean expression")},
        EvalCase{"in a subtree", [] { return bin(Op::Add, name("s"), neg(num(1))); }, nested("scalar conversion")}));

// Arrays: indexes are numbers truncated toward zero and checked against 1..3. A missing index
// reads as 0, and messages show the truncated index, so -1.5 appears as arr[-1]. Array names match
// exactly. A one-argument call named after an array reads an element, while a two-argument one is
// an unknown function. dim counts the elements of an array given by name, element or call form, in
// any case. vname gives the column behind an element, so arr[2] yields 'x', and takes exactly one
// element argument.
INSTANTIATE_TEST_SUITE_P(
    Arrays, Evaluation,
    ::testing::Values(
        EvalCase{"element", [] { return element("arr", num(1)); }, ScalarValue::integer(1)},
        EvalCase{"index truncates", [] { return element("arr", num(3.9)); }, T("a")},
        EvalCase{"missing element value", [] { return element("arr", num(2)); }, Null()},
        EvalCase{"index zero", [] { return element("arr", num(0)); }, std::string("array index out of bounds: arr[0]")},
        EvalCase{"missing index reads as zero", [] { return element("arr", missing()); },
                 std::string("array index out of bounds: arr[0]")},
        EvalCase{"index beyond", [] { return element("arr", num(4)); }, std::string("array index out of bounds: arr[4]")},
        EvalCase{"negative index", [] { return element("arr", num(-1.5)); },
                 std::string("array index out of bounds: arr[-1]")},
        EvalCase{"text index", [] { return element("arr", text("two")); },
                 std::string("numeric value required, got 'two'")},
        EvalCase{"array names are exact", [] { return element("ARR", num(1)); }, std::string("array is not defined: ARR")},
        EvalCase{"call form reads an element", [] { return call("arr", num(3)); }, T("a")},
        EvalCase{"call form with two arguments is a function", [] { return call("arr", num(1), num(2)); },
                 std::string("unsupported function: arr")},
        EvalCase{"dim", [] { return call("dim", name("arr")); }, N(3)},
        EvalCase{"DIM ignores case", [] { return call("DIM", element("arr", num(1))); }, N(3)},
        EvalCase{"dim of a call form", [] { return call("dim", call("arr")); }, N(3)},
        EvalCase{"dim of a number", [] { return call("dim", num(1)); }, std::string("dim() expects an array name")},
        EvalCase{"dim of nothing", [] { return call("dim"); }, std::string("dim() expects 1 argument")},
        EvalCase{"dim of an unknown array", [] { return call("dim", name("other")); },
                 std::string("array is not defined: other")},
        EvalCase{"vname", [] { return call("vname", element("arr", num(2))); }, T("x")},
        EvalCase{"vname of a call form", [] { return call("VName", call("arr", num(3))); }, T("a")},
        EvalCase{"vname of a name", [] { return call("vname", name("arr")); },
                 std::string("vname() expects an array element")},
        EvalCase{"vname of an unknown call", [] { return call("vname", call("other", num(1))); },
                 std::string("vname() expects an array element")},
        EvalCase{"vname with two arguments", [] { return call("vname", name("arr"), name("arr")); },
                 std::string("vname() expects 1 argument")},
        EvalCase{"vname out of bounds", [] { return call("vname", element("arr", num(9))); },
                 std::string("array index out of bounds: arr[9]")}));

// Calls: __dsl_concat__ joins values as text, so 'a', '-' and n's 1 give 'a-1', and cat of 'b' and
// the missing x gives 'b'. Function names ignore case. Arguments are evaluated left to right and
// the first error is returned. apply wraps errors of the arguments after its first, numbered from
// 0 and labelled by shape: expression, a call's result, an array name or a trimmed column name. An
// error in the first argument is returned bare.
INSTANTIATE_TEST_SUITE_P(
    Calls, Evaluation,
    ::testing::Values(
        EvalCase{"concatenation", [] { return call("__dsl_concat__", call("__dsl_concat__", name("a"), text("-")), name("n")); },
                 T("a-1")},
        EvalCase{"cat ignores case", [] { return call("CaT", name("b"), name("x")); }, T("b")},
        EvalCase{"unknown function", [] { return call("nosuch", num(1)); }, std::string("unsupported function: nosuch")},
        EvalCase{"first argument error wins", [] { return call("cat", deferred("first"), deferred("second")); },
                 std::string("first")},
        EvalCase{"apply name argument error is bare", [] { return call("apply", call("nosuch")); },
                 std::string("unsupported function: nosuch")},
        EvalCase{"apply argument errors name the argument",
                 [] { return call("apply", text("f"), name("n"), bin(Op::Add, name("a"), num(1))); },
                 std::string("apply() argument 1 (expression) evaluation failed: numeric value required, got 'a'")},
        EvalCase{"apply call argument", [] { return call("Apply", text("f"), call("nosuch")); },
                 std::string("apply() argument 0 (nosuch() result) evaluation failed: unsupported function: nosuch")},
        EvalCase{"apply element argument", [] { return call("apply", text("f"), element("arr", num(7))); },
                 std::string("apply() argument 0 (arr) evaluation failed: array index out of bounds: arr[7]")},
        EvalCase{"apply name argument", [] { return call("apply", text("f"), name(" s ")); },
                 std::string("apply() argument 0 (s) evaluation failed: ") + nested("scalar conversion")}));

// With a state holding no logical row, any name lookup fails with the same message, also inside a
// binary node, while a tree of literals alone still evaluates, here 1 + 2 giving 3.
TEST(EvaluationWithoutRow, NamesNeedALogicalRow) {
    runtime::EvalRuntimeState state;
    Expression by_name = name("x");
    EXPECT_EQ(expressions::eval_expression_tree(by_name, state).error(),
              "logical row view is required for native value resolution");
    Expression borrowed = bin(Op::Add, name("x"), num(1));
    EXPECT_EQ(expressions::eval_expression_tree(borrowed, state).error(),
              "logical row view is required for native value resolution");
    Expression literal_only = bin(Op::Add, num(1), num(2));
    EXPECT_EQ(expressions::eval_expression_tree(literal_only, state)->as_number(), 3);
}

// evaluate_typed_condition returns the truth of the value, with missing reading as false and
// non-empty text as true, and passes an evaluation error through with its message unchanged.
TEST(EvaluationConditions, TruthOfTheValueAndErrorsUnchanged) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    Expression missing_name = name("x");
    EXPECT_EQ(expressions::evaluate_typed_condition(missing_name, rows.state), false);
    Expression text_value = name("a");
    EXPECT_EQ(expressions::evaluate_typed_condition(text_value, rows.state), true);
    Expression failing = deferred("nope");
    EXPECT_EQ(expressions::evaluate_typed_condition(failing, rows.state).error(), "nope");
}

// Row 1 gives x 1.5 and n 2, so the sum is 3.5. Storing under "X" changes what name x reads, so
// names match regardless of case and the same tree now yields 12. The test expects _n_ to read 1
// after this single move_to_row. y is declared as an extra variable but never written, so it reads
// as null.
TEST(EvaluationRows, ValuesFollowTheCurrentRowAndWrittenValues) {
    RuntimeRows rows({kTable}, {"y"});
    rows.start_source(0);
    rows.move_to_row(1);
    Expression sum = bin(Op::Add, name("x"), name("n"));
    EXPECT_EQ(expressions::eval_expression_tree(sum, rows.state)->as_number(), 3.5);
    ASSERT_TRUE(runtime::store_runtime_scalar(rows.state, "X", ScalarValue::number(10)));
    EXPECT_EQ(expressions::eval_expression_tree(sum, rows.state)->as_number(), 12);
    Expression counter = name("_n_");
    EXPECT_EQ(expressions::eval_expression_tree(counter, rows.state)->as_number(), 1);
    Expression fresh = name("y");
    EXPECT_TRUE(expressions::eval_expression_tree(fresh, rows.state)->is_null());
}

// logical_value_to_scalar turns an absent value into success holding no value and a plain cell
// into its scalar (n's Integer 1). A struct cell gives the complex message built from the caller's
// column name and context, here WHERE.
TEST(LogicalValueToScalar, AbsentScalarAndNestedCases) {
    RuntimeRows rows({kTable});
    rows.start_source(0);
    rows.move_to_row(0);
    const auto& view = *rows.state.logical_row;
    auto absent = expressions::logical_value_to_scalar(std::nullopt, "q", "WHERE");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    auto number = expressions::logical_value_to_scalar(*view.resolve("n"), "n", "WHERE");
    ASSERT_TRUE(number && number->has_value());
    EXPECT_EQ((*number)->as_integer(), 1);
    auto cell = expressions::logical_value_to_scalar(*view.resolve("s"), "s", "WHERE");
    ASSERT_FALSE(cell);
    EXPECT_EQ(cell.error(), complex("s", "WHERE"));
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// Text addition checks the joined length against functions::kMaxTextResultBytes. A text one byte
// short plus 'b' reaches the bound exactly and passes, and one more byte is refused with a message
// quoting the bound. No logical row is needed because only literals are involved.
TEST(TextConcatenation, StopsAtTheTextResultBound) {
    runtime::EvalRuntimeState state;
    Expression at_bound = bin(Op::Add, lit(ScalarValue::text(std::string(functions::kMaxTextResultBytes - 1, 'a'))),
                              text("b"));
    auto joined = expressions::eval_expression_tree(at_bound, state);
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(joined->as_text().size(), functions::kMaxTextResultBytes);
    // at_bound is moved into the larger tree and not used after this line.
    Expression beyond = bin(Op::Add, std::move(at_bound), text("c"));
    auto refused = expressions::eval_expression_tree(beyond, state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "text concatenation result would exceed 268435456 bytes");
}

}  // namespace
}  // namespace vantrel::test
