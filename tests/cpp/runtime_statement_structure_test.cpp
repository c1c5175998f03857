/*
 * Tests for structure helpers over lowered statement lists. find_typed_matching_end scans forward
 * from an opener to the END that closes it, within an exclusive limit, counting each nested block
 * opener. collect_typed_mutable_column_names walks statements and inline actions for the names
 * they write. typed_expression_display shows an expression's text, cut from its statement's text
 * by character offsets relative to the statement's start.
 */
#include <gtest/gtest.h>

#include "runtime/condition_diagnostic.hpp"
#include "runtime/statement_structure.hpp"
#include "support/program_builders.hpp"

namespace vantrel::test {
namespace {

using runtime::collect_typed_mutable_column_names;
using runtime::find_typed_matching_end;

// From index 0, the IF THEN DO, the ELSE DO and the deferred DO each take one END first, so the
// loop's END is the last one, at 7. Each inner opener matches the END right after it.
TEST(MatchingEnd, CountsEveryKindOfBlockOpener) {
    // 0 DO i=1 TO 2; 1 IF THEN DO; 2 END; 3 ELSE DO; 4 END; 5 deferred DO; 6 END; 7 END;
    auto statements = stmt::list(stmt::do_loop("i", num(1), num(2)), stmt::if_then_do(num(1)), stmt::end(),
                                 stmt::else_(stmt::action(stmt::plain_do())), stmt::end(),
                                 stmt::deferred_statement("DO", "cause"), stmt::end(), stmt::end());
    EXPECT_EQ(find_typed_matching_end(statements, 0, statements.size()), 7u);
    EXPECT_EQ(find_typed_matching_end(statements, 1, statements.size()), 2u);
    EXPECT_EQ(find_typed_matching_end(statements, 3, statements.size()), 4u);
    EXPECT_EQ(find_typed_matching_end(statements, 5, statements.size()), 6u);
}

// Only the plain DO at 0 opens a block, so the END at 4 closes it. A limit of 4 leaves that END
// out, giving nullopt. Starting at the END itself also gives nullopt.
TEST(MatchingEnd, StopsAtTheLimitAndIgnoresNonOpeners) {
    // An IF THEN action (not THEN DO), a deferred ASSIGN and an ELSE with a plain action open nothing.
    auto statements = stmt::list(stmt::plain_do(), stmt::if_then(num(1), stmt::action(stmt::delete_())),
                                 stmt::deferred_statement("ASSIGN", "x"), stmt::else_(stmt::action(stmt::stop())),
                                 stmt::end());
    EXPECT_EQ(find_typed_matching_end(statements, 0, statements.size()), 4u);
    EXPECT_EQ(find_typed_matching_end(statements, 0, 4), std::nullopt);
    EXPECT_EQ(find_typed_matching_end(statements, 4, statements.size()), std::nullopt);
}

// An IF THEN DO of kind "ELSE IF" counts as an opener, so the END at 2 is its own and the END at 4
// closes the DO.
TEST(MatchingEnd, ElseIfThenDoOpensButIfThenDoWithOtherKindDoesNot) {
    auto statements = stmt::list(stmt::plain_do(), stmt::if_then_do(num(1), "ELSE IF"), stmt::end(),
                                 stmt::if_then_do(num(1), "WHATEVER"), stmt::end());
    EXPECT_EQ(find_typed_matching_end(statements, 0, statements.size()), 4u);
    // The odd-kind opener is not counted, so the first END after the ELSE IF block closes the DO.
    auto second = stmt::list(stmt::plain_do(), stmt::if_then_do(num(1), "WHATEVER"), stmt::end(), stmt::end());
    EXPECT_EQ(find_typed_matching_end(second, 0, second.size()), 2u);
}

// " total " is trimmed, and "TOTAL" is then a duplicate. The blank retain name is skipped. Targets
// inside IF and ELSE actions and the DO variable i are collected. Array elements keep their
// spelling ("A2"), with the repeated a1 dropped. KEEP names, the array name and assign_element add
// nothing.
TEST(MutableColumns, CollectsTargetsInOrderUniqueByNormalisedName) {
    auto statements = stmt::list(
        stmt::assign(" total ", num(1)), stmt::sum("TOTAL", num(1)), stmt::retain({"keep_me", "  "}),
        stmt::if_then(num(1), stmt::action(stmt::assign("inner", num(1)))),
        stmt::else_(stmt::action(stmt::sum("other", num(1)))), stmt::do_loop("i", num(1), num(2)),
        stmt::array("arr", {"a1", "A2", "a1"}), stmt::assign_element("arr", num(1), num(2)),
        stmt::make("KEEP", lowering::LoweredNameList{{{NameRef::from_written("kept_only"), {}, std::nullopt}}}));
    EXPECT_EQ(collect_typed_mutable_column_names(statements),
              (std::vector<std::string>{"total", "keep_me", "inner", "other", "i", "a1", "A2"}));
}

TEST(MutableColumns, NestedRetainInsideAnActionCounts) {
    auto statements = stmt::list(stmt::if_then(num(1), stmt::action(stmt::retain({"r"}))));
    EXPECT_EQ(collect_typed_mutable_column_names(statements), (std::vector<std::string>{"r"}));
}

// Full upper-casing turns "straße" into "STRASSE", so the second assignment is a duplicate and the
// first spelling is kept.
TEST(MutableColumns, UnicodeNamesCompareByFullUpperCase) {
    auto statements = stmt::list(stmt::assign("straße", num(1)), stmt::assign("STRASSE", num(2)));
    EXPECT_EQ(collect_typed_mutable_column_names(statements), (std::vector<std::string>{"straße"}));
}

// The expression's span and the statement's start share one coordinate system; the slice taken is
// from start - statement_start to end - statement_start.
struct DisplayCase {
    const char* label;
    std::uint64_t statement_start;
    std::uint64_t start;
    std::uint64_t end;
    const char* expected;
};

class ExpressionDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The node is a TypedBinary, so the display comes from the span. In the first case, 14 - 10 = 4
// and 21 - 10 = 11 select characters 4 to 11 of the 12-character text, "«a» + b", even though «
// and » take more than one byte each.
TEST_P(ExpressionDisplay, SlicesTheStatementTextByCharacters) {
    const DisplayCase& c = GetParam();
    lowering::LoweredStatement statement = stmt::make("ASSIGN", lowering::LoweredEnd{}, "y = «a» + b;");
    statement.span.start = c.statement_start;
    typed_ast::TypedExpression expression;
    expression.node = typed_ast::TypedBinary{};
    expression.span.start = c.start;
    expression.span.end = c.end;
    EXPECT_EQ(runtime::typed_expression_display(expression, statement), c.expected) << c.label;
}

// A start of 3 before the statement start of 10 counts as 0, and with end 11 - 10 = 1 the slice is
// "y". An end of 12 reaches the ';'. An end past the text, or an end before the start, shows the
// whole statement. Equal offsets show nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionDisplay,
    ::testing::Values(DisplayCase{"relative to the statement", 10, 14, 21, "«a» + b"},
                      DisplayCase{"at the statement start", 0, 4, 11, "«a» + b"},
                      DisplayCase{"start before the statement counts as 0", 10, 3, 11, "y"},
                      DisplayCase{"end at the text end", 0, 4, 12, "«a» + b;"},
                      DisplayCase{"end beyond the text", 0, 4, 13, "y = «a» + b;"},
                      DisplayCase{"out of order", 0, 8, 4, "y = «a» + b;"},
                      DisplayCase{"empty slice", 0, 5, 5, ""}),
    [](const auto& info) { return std::to_string(info.index); });

// Leaves ignore spans: the literal shows "'x'" although its span 100..200 lies outside the
// statement, and the name shows "Abc" as written.
TEST(ExpressionDisplayLeaves, LiteralsAndNamesShowTheirOwnText) {
    lowering::LoweredStatement statement = stmt::make("ASSIGN", lowering::LoweredEnd{}, "y = 'x';");
    typed_ast::TypedExpression literal;
    literal.node = typed_ast::TypedLiteral{typed_ast::TypedLiteralKind::String, "'x'"};
    literal.span = {100, 200};
    EXPECT_EQ(runtime::typed_expression_display(literal, statement), "'x'");
    typed_ast::TypedExpression name_expression;
    name_expression.node = typed_ast::TypedName{"Abc"};
    EXPECT_EQ(runtime::typed_expression_display(name_expression, statement), "Abc");
}

}  // namespace
}  // namespace vantrel::test
