// Dataset WHERE= conditions evaluated against a logical row.

#include <gtest/gtest.h>

#include "expressions/where_eval.hpp"
#include "output_row_support.hpp"

namespace vantrel::expressions {
namespace {

using lowering::AstWhereComparison;
using lowering::AstWhereExpression;
using lowering::AstWhereLogical;
using lowering::AstWhereNot;
using lowering::AstWhereNull;
using lowering::TypedWhereComparisonOperator;
using lowering::TypedWhereLogicalOperator;
using lowering::WhereLiteral;
using Op = TypedWhereComparisonOperator;

// Builds a comparison of a column with a literal, wrapped as a WHERE expression.
AstWhereExpression cmp(const char* column, Op op, WhereLiteral value) {
    return {AstWhereComparison{column, op, std::move(value)}};
}
// Builds a missing-value test; negated turns it into a not-missing test.
AstWhereExpression missing(const char* column, bool negated = false) { return {AstWhereNull{column, negated}}; }
// And over the operands, evaluated in order; Or below is built the same way.
AstWhereExpression all_of(std::vector<AstWhereExpression> operands) {
    return {AstWhereLogical{TypedWhereLogicalOperator::And, std::move(operands)}};
}
AstWhereExpression any_of(std::vector<AstWhereExpression> operands) {
    return {AstWhereLogical{TypedWhereLogicalOperator::Or, std::move(operands)}};
}
AstWhereExpression negate(AstWhereExpression operand) { return {AstWhereNot{std::move(operand)}}; }

// The label only names the case in failure output.
struct WhereCase {
    const char* label;
    AstWhereExpression condition;
    const char* expected;  // "true", "false" or the error message
};

class WhereEvaluationTest : public testing_support::OutputRowTest {
protected:
    void SetUp() override {
        OutputRowTest::SetUp();
        // Row 0 holds a null int64, the text '10', 'abc', an empty text, 2.0 and a struct, which
        // is a nested cell at slot 5.
        auto source = add_source(
            "pa.table({'num': pa.array([None], pa.int64()), 'ten': ['10'], 'word': ['abc'], 'empty': [''],"
            " 'two': [2.0], 's': pa.array([{'f': 1}])})");
        view_.emplace(view_of(source));
        // Writes 3.0 under TWO, so comparisons on two see the written value instead of the input
        // 2.0.
        view_->owned_values().set("TWO", ScalarValue::number(3.0));
        // _N_ exists only as an automatic value, not as an input column.
        view_->automatic_values().set("_N_", ScalarValue::integer(1));
    }
    // Gives the error text or "true"/"false", so each case compares one string.
    std::string evaluate(const AstWhereExpression& condition) {
        auto result = evaluate_structured_where_expression(condition, *view_);
        if (!result) return result.error();
        return *result ? "true" : "false";
    }
    // Filled in SetUp, once the source is registered.
    std::optional<row_view::LogicalRowView> view_;
};

TEST_F(WhereEvaluationTest, ComparisonsMissingTestsAndConnectives) {
    const char* not_visible = "column 'nope' is not visible during dataset WHERE=";
    // A missing number compares as 0 against numbers, yet is neither missing-as-text nor equal to
    // ''. Text '10' compares as a number against 10 but as text against '10.0', Assign compares
    // like Equal, and names match ignoring case. Empty And is true and empty Or false, and both
    // stop at the first deciding operand, so a later invisible column is not reported. Struct
    // columns are refused with their source id, row and slot.
    const WhereCase cases[] = {
        {"missing equals zero", cmp("num", Op::Equal, std::int64_t{0}), "true"},
        {"missing above minus one", cmp("num", Op::Greater, std::int64_t{-1}), "true"},
        {"missing test", missing("num"), "true"},
        {"negated missing test", missing("num", true), "false"},
        {"empty text is not missing", missing("empty"), "false"},
        {"missing is not a text", cmp("num", Op::Equal, std::string("")), "false"},
        {"text ten equals number ten", cmp("ten", Op::Assign, std::int64_t{10}), "true"},
        {"text ten is not text 10.0", cmp("ten", Op::Equal, std::string("10.0")), "false"},
        {"text ten differs from text 10.0", cmp("ten", Op::NotEqual, std::string("10.0")), "true"},
        {"non-numeric text against a number", cmp("word", Op::Less, std::int64_t{5}),
         "numeric value required, got 'abc'"},
        {"written value overrides the input", cmp("TWO", Op::Equal, 3.0), "true"},
        {"greater or equal", cmp("two", Op::GreaterEqual, std::int64_t{3}), "true"},
        {"less or equal", cmp("two", Op::LessEqual, 2.5), "false"},
        {"less", cmp("two", Op::Less, std::uint64_t{4}), "true"},
        {"automatic value", cmp("_n_", Op::Equal, std::int64_t{1}), "true"},
        {"empty and", all_of({}), "true"},
        {"empty or", any_of({}), "false"},
        {"or stops at the first true", any_of({missing("num"), missing("nope")}), "true"},
        {"or reaches an invisible column", any_of({missing("nope"), missing("num")}), not_visible},
        {"and stops at the first false", all_of({missing("word"), missing("nope")}), "false"},
        {"and of trues", all_of({missing("num"), cmp("ten", Op::Equal, std::int64_t{10})}), "true"},
        {"not", negate(missing("num")), "false"},
        {"not passes errors", negate(missing("nope")), not_visible},
        {"invisible column", cmp("nope", Op::Equal, std::int64_t{1}), not_visible},
        {"nested cell", missing("s"),
         "complex access is unsupported for column 's' during dataset WHERE=: nested source cell access is "
         "unsupported for dataset WHERE= (source_id=SourceId(0), row=0, slot=5)"},
        {"blank name", missing("  "), "invalid logical column alias '  ': logical name must not be empty"},
    };
    for (const WhereCase& c : cases) {
        EXPECT_EQ(evaluate(c.condition), c.expected) << c.label;
    }
}

TEST_F(WhereEvaluationTest, WrittenNestedReferenceIsRefusedToo) {
    auto cell = view_->resolve("s");
    ASSERT_TRUE(cell && cell->has_value());
    // Copies the nested source cell reference into an owned value COPY.
    view_->owned_values().set("COPY", cells::OwnedValue(*(*cell)->source_cell()));
    // Makes the written COPY a visible column of the row, so the WHERE lookup finds it.
    ASSERT_TRUE(view_->ensure_owned_column("copy"));
    EXPECT_EQ(evaluate(missing("copy")),
              "complex access is unsupported for column 'copy' during dataset WHERE=: nested source cell access is "
              "unsupported for dataset WHERE= (source_id=SourceId(0), row=0, slot=5)");
}

TEST_F(WhereEvaluationTest, OptionalValuesEqual) {
    auto text = view_->resolve("ten");
    auto number = view_->resolve("two");
    auto missing_value = view_->resolve("num");
    auto nested = view_->resolve("s");
    ASSERT_TRUE(text && number && missing_value && nested);
    const std::optional<row_view::ResolvedValue> absent;

    // Two absent values count as equal.
    auto both_absent = optional_logical_values_equal(absent, absent, "a", "b", "BY");
    ASSERT_TRUE(both_absent);
    EXPECT_TRUE(*both_absent);
    // An absent value differs from a present null.
    auto one_absent = optional_logical_values_equal(absent, *missing_value, "a", "num", "BY");
    ASSERT_TRUE(one_absent);
    EXPECT_FALSE(*one_absent);
    auto same = optional_logical_values_equal(*number, *number, "two", "two", "BY");
    ASSERT_TRUE(same);
    EXPECT_TRUE(*same);
    // Text against a number with a different value is unequal without an error.
    auto text_against_number = optional_logical_values_equal(*text, *number, "ten", "two", "BY");
    ASSERT_TRUE(text_against_number);
    EXPECT_FALSE(*text_against_number);
    // A nested cell is refused, and the message names the column and the context passed in, BY.
    auto refused = optional_logical_values_equal(*nested, *number, "s", "two", "BY");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "complex access is unsupported for column 's' during BY: nested source cell access is unsupported for "
              "BY (source_id=SourceId(0), row=0, slot=5)");
}

}  // namespace
}  // namespace vantrel::expressions
