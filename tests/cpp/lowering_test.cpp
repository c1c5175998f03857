// Lowering of literals, names, operators, concatenations, options and statements.

#include <gtest/gtest.h>

#include <string>

#include "expression_sexpr.hpp"
#include "lowering/lower_expression.hpp"
#include "lowering/lower_literal.hpp"
#include "lowering/lower_program.hpp"

namespace vantrel::lowering {
namespace {

using namespace typed_ast;
using testing::sexpr;

// Wraps a node with an empty span and nullopt in its last field, so each result depends only on
// the node.
TypedExpression typed(TypedExpressionNode node) { return TypedExpression{std::move(node), TypedSpan{}, std::nullopt}; }
TypedExpression lit(TypedLiteralKind kind, std::string lexeme) { return typed(TypedLiteral{kind, std::move(lexeme)}); }
// A numeric literal keeps its lexeme as written, sign included, so "-42" is one literal and not a
// negation.
TypedExpression num(std::string lexeme) { return lit(TypedLiteralKind::Numeric, std::move(lexeme)); }
TypedExpression name(std::string text) { return typed(TypedName{std::move(text)}); }
TypedExpression neg(TypedExpression operand) { return typed(TypedUnary{TypedUnaryOperator::Negate, std::move(operand)}); }

// Renders success as an s-expression and failure as "error: " followed by the message, so a table
// row can compare either outcome as one string.
std::string lowered(const TypedExpression& expression) {
    auto result = lower_expression(expression);
    return result ? sexpr(*result) : "error: " + result.error();
}

// A literal's kind and lexeme, with the exact rendering or error expected from lowering it.
struct LiteralCase {
    TypedLiteralKind kind;
    std::string lexeme;
    std::string expected;
};

class LiteralLowering : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralLowering, GivesValueOrMessage) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(lowered(lit(c.kind, c.lexeme)), c.expected);
}

using K = TypedLiteralKind;
// Missing accepts only a single dot. A quoted String lexeme loses its quotes: doubled quotes are
// shown as written, a double-quoted string is shown in single quotes, and an unbalanced quote
// fails. An unquoted String lexeme such as 8. is kept whole. Numeric integers lower to Integer up
// to 9223372036854775807 and to Unsigned up to 18446744073709551615, and fail beyond that;
// negative ones stop at -9223372036854775808. Decimals become Number, and a 401-digit one
// overflows to inf. Exponents, a leading plus and a bare dot or minus fail, and 1.2.3 fails with a
// different message. Format lexemes such as best12., $char8. and _f. become names, while 8.2 and
// the empty lexeme become text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralLowering,
    ::testing::Values(
        LiteralCase{K::Missing, ".", "(lit Null)"},
        LiteralCase{K::Missing, "..", "error: invalid missing-value lexeme: \"..\""},
        LiteralCase{K::String, "8.", "(lit Text '8.')"},
        LiteralCase{K::String, ".5.", "(lit Text '.5.')"},
        LiteralCase{K::String, "''", "(lit Text '')"},
        LiteralCase{K::String, "'it''s'", "(lit Text 'it''s')"},
        LiteralCase{K::String, "\"ab\"", "(lit Text 'ab')"},
        LiteralCase{K::String, "'", "error: invalid quoted string literal: \"'\""},
        LiteralCase{K::String, "'ab\"", "error: invalid quoted string literal: \"'ab\\\"\""},
        LiteralCase{K::String, "..", "error: invalid quoted string literal: \"..\""},
        LiteralCase{K::Numeric, "42", "(lit Integer 42)"},
        LiteralCase{K::Numeric, "-42", "(lit Integer -42)"},
        LiteralCase{K::Numeric, "9223372036854775807", "(lit Integer 9223372036854775807)"},
        LiteralCase{K::Numeric, "9223372036854775808", "(lit Unsigned 9223372036854775808)"},
        LiteralCase{K::Numeric, "18446744073709551615", "(lit Unsigned 18446744073709551615)"},
        LiteralCase{K::Numeric, "18446744073709551616", "error: invalid integer literal: 18446744073709551616"},
        LiteralCase{K::Numeric, "-9223372036854775808", "(lit Integer -9223372036854775808)"},
        LiteralCase{K::Numeric, "-9223372036854775809", "error: invalid integer literal: -9223372036854775809"},
        LiteralCase{K::Numeric, "1.5", "(lit Number 1.5)"},
        LiteralCase{K::Numeric, ".5", "(lit Number 0.5)"},
        LiteralCase{K::Numeric, "5.", "(lit Number 5)"},
        LiteralCase{K::Numeric, "-0.25", "(lit Number -0.25)"},
        LiteralCase{K::Numeric, "1e5", "error: invalid numeric literal: 1e5"},
        LiteralCase{K::Numeric, "1.2.3", "error: invalid number literal: 1.2.3"},
        LiteralCase{K::Numeric, ".", "error: invalid numeric literal: ."},
        LiteralCase{K::Numeric, "+1", "error: invalid numeric literal: +1"},
        LiteralCase{K::Numeric, "-", "error: invalid numeric literal: -"},
        LiteralCase{K::Numeric, "", "error: invalid numeric literal: "},
        LiteralCase{K::Numeric, "1" + std::string(400, '0') + ".0", "(lit Number inf)"},
        LiteralCase{K::Format, "best12.", "(name best12.)"},
        LiteralCase{K::Format, "$char8.", "(name $char8.)"},
        LiteralCase{K::Format, "_f.", "(name _f.)"},
        LiteralCase{K::Format, "8.2", "(lit Text '8.2')"},
        LiteralCase{K::Format, "", "(lit Text '')"}));

// These keyword names match in any case; any other name stays a name reference.
TEST(ExpressionLowering, NamesTrueFalseNoneNullBecomeLiterals) {
    EXPECT_EQ(lowered(name("True")), "(lit Bool true)");
    EXPECT_EQ(lowered(name("FALSE")), "(lit Bool false)");
    EXPECT_EQ(lowered(name("None")), "(lit Null)");
    EXPECT_EQ(lowered(name("null")), "(lit Null)");
    EXPECT_EQ(lowered(name("x")), "(name x)");
}

// written keeps the spacing, trimmed drops it, and normalized is the trimmed form in upper case.
TEST(ExpressionLowering, NameKeepsItsNormalisedForm) {
    auto result = lower_expression(name("  amount "));
    ASSERT_TRUE(result);
    const auto& ref = std::get<NameNode>(result->node).name;
    EXPECT_EQ(ref.written, "  amount ");
    EXPECT_EQ(ref.trimmed, "amount");
    EXPECT_EQ(ref.normalized, "AMOUNT");
}

// Only a non-negative integer literal is folded. 9223372036854775808 lowers as Unsigned, but its
// negation fits Integer exactly, while the negation of 9223372036854775809 would not fit, so that
// one stays a neg node. A lexeme that already has a minus is not folded again, and a Number
// literal stays under neg.
TEST(ExpressionLowering, NegationFoldsIntegerLiteralsOnly) {
    EXPECT_EQ(lowered(neg(num("5"))), "(lit Integer -5)");
    EXPECT_EQ(lowered(neg(num("9223372036854775808"))), "(lit Integer -9223372036854775808)");
    EXPECT_EQ(lowered(neg(num("9223372036854775809"))), "(neg (lit Unsigned 9223372036854775809))");
    EXPECT_EQ(lowered(neg(num("-9223372036854775808"))), "(neg (lit Integer -9223372036854775808))");
    EXPECT_EQ(lowered(neg(num("1.5"))), "(neg (lit Number 1.5))");
    EXPECT_EQ(lowered(neg(name("x"))), "(neg (name x))");
    EXPECT_EQ(lowered(typed(TypedUnary{TypedUnaryOperator::Not, name("x")})), "(not (name x))");
}

// Three parts nest as ((a, b), c) through the __DSL_CONCAT__ call; a concat with a single part is
// refused.
TEST(ExpressionLowering, ConcatFoldsFromTheLeft) {
    TypedConcat concat;
    concat.parts.push_back(name("a"));
    concat.parts.push_back(name("b"));
    concat.parts.push_back(name("c"));
    EXPECT_EQ(lowered(typed(std::move(concat))),
              "(call __DSL_CONCAT__ (call __DSL_CONCAT__ (name a) (name b)) (name c))");
    TypedConcat single;
    single.parts.push_back(name("a"));
    EXPECT_EQ(lowered(typed(std::move(single))), "error: typed concat requires at least two parts");
}

// true lowers to a Bool literal, not a name, so it is refused as a subscript base, while arr keeps
// its name form.
TEST(ExpressionLowering, SubscriptBaseMustStayAName) {
    EXPECT_EQ(lowered(typed(TypedSubscript{name("arr"), num("2")})), "(elem arr (lit Integer 2))");
    EXPECT_EQ(lowered(typed(TypedSubscript{name("true"), num("2")})), "error: typed subscript base must be a name");
}

// The s-expression shows the call name in upper case, but the node's name field keeps Sum as
// written.
TEST(ExpressionLowering, CallsKeepNameAndArgumentOrder) {
    TypedCall call{"Sum", {}};
    call.arguments.push_back(name("a"));
    call.arguments.push_back(typed(TypedBinary{TypedBinaryOperator::Mod, num("7"), num("2")}));
    auto result = lower_expression(typed(std::move(call)));
    ASSERT_TRUE(result);
    EXPECT_EQ(sexpr(*result), "(call SUM (name a) (mod (lit Integer 7) (lit Integer 2)))");
    EXPECT_EQ(std::get<CallNode>(result->node).name, "Sum");
}

// Both operands are invalid, and the left operand's message is the one reported.
TEST(ExpressionLowering, FirstErrorWins) {
    EXPECT_EQ(lowered(typed(TypedBinary{TypedBinaryOperator::Add, num("1e5"), num("1.2.3")})),
              "error: invalid numeric literal: 1e5");
}

// Builds a statement with the given kind and payload; lower_program checks that the two agree.
TypedStatement statement(std::string kind, TypedStatementPayload payload) {
    TypedStatement s;
    s.kind = std::move(kind);
    s.payload = std::move(payload);
    s.display_text = "text";
    return s;
}

// 0 and -1 both pass, so the only check is that the value fits i64. A u64 above i64's maximum is
// refused with the option's name and value, and when both FIRSTOBS and OBS are out of range,
// FIRSTOBS is reported.
TEST(ProgramLowering, WindowOptionsOutsideI64AreRefused) {
    TypedDatasetOptions options;
    options.firstobs = TypedInteger{std::int64_t{0}};
    options.obs = TypedInteger{std::int64_t{-1}};
    auto lowered_options = lower_dataset_options(TypedDatasetOptions(options));
    ASSERT_TRUE(lowered_options);
    EXPECT_EQ(lowered_options->firstobs, 0);
    EXPECT_EQ(lowered_options->obs, -1);

    options.obs = TypedInteger{std::uint64_t{9223372036854775808ULL}};
    EXPECT_EQ(lower_dataset_options(TypedDatasetOptions(options)).error(),
              "OBS value 9223372036854775808 is outside the native i64 range");
    options.firstobs = TypedInteger{std::uint64_t{18446744073709551615ULL}};
    EXPECT_EQ(lower_dataset_options(TypedDatasetOptions(options)).error(),
              "FIRSTOBS value 18446744073709551615 is outside the native i64 range");
}

// A u64 JSON value of 2^63 must come through as std::uint64_t, and the negated flag of the null
// test must come through inside the not. A JSON null is refused as a comparison value.
TEST(ProgramLowering, WhereValuesKeepTheirJsonKinds) {
    TypedWhereLogical logical{TypedWhereLogicalOperator::Or, {}};
    logical.operands.push_back(TypedWhereExpression{TypedWhereComparison{"a", TypedWhereComparisonOperator::Greater,
                                                                        TypedJsonValue{std::uint64_t{1} << 63}}});
    logical.operands.push_back(TypedWhereExpression{TypedWhereNot{TypedWhereExpression{TypedWhereNull{"b", true}}}});
    auto where = lower_where_expression(TypedWhereExpression{std::move(logical)});
    ASSERT_TRUE(where);
    const auto& operands = std::get<AstWhereLogical>(where->node).operands;
    ASSERT_EQ(operands.size(), 2u);
    EXPECT_EQ(std::get<std::uint64_t>(std::get<AstWhereComparison>(operands[0].node).value), std::uint64_t{1} << 63);
    EXPECT_TRUE(std::get<AstWhereNull>(std::get<AstWhereNot>(operands[1].node).operand->node).negated);

    auto bad = lower_where_expression(
        TypedWhereExpression{TypedWhereComparison{"a", TypedWhereComparisonOperator::Equal, TypedJsonValue{nullptr}}});
    EXPECT_EQ(bad.error(), "typed WHERE value must be a JSON scalar");
}

// The options key keeps its written case, Work.Out. A name in a RETAIN list stays a name, True
// included, instead of becoming a Bool literal. An ELSE IF statement carries an if payload with an
// inline DELETE action, and a deferred STOP keeps its native cause.
TEST(ProgramLowering, StatementsKeepKindsAndNameListsKeepWords) {
    TypedAstPayload program;
    program.version = 1;
    program.output_targets = {"work.out"};
    program.effective_output_options["Work.Out"] = TypedDatasetOptions{};
    TypedNameListPayload retain;
    retain.names.push_back(name("True"));
    program.statements.push_back(statement("RETAIN", std::move(retain)));
    TypedIfPayload if_payload{name("flag"), TypedInlineAction{TypedStatementAction{statement("DELETE", TypedDeletePayload{})}},
                              false, false};
    program.statements.push_back(statement("ELSE IF", std::move(if_payload)));
    program.statements.push_back(statement("STOP", TypedDeferredStatement{"e", "cause", "", TypedSpan{}, "stop x"}));

    auto result = lower_program(std::move(program));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->effective_output_options.begin()->first, "Work.Out");
    ASSERT_EQ(result->statements.size(), 3u);
    EXPECT_EQ(std::get<LoweredNameList>(result->statements[0].payload).names[0].name.written, "True");
    const auto& if_lowered = std::get<LoweredIf>(result->statements[1].payload);
    ASSERT_TRUE(if_lowered.then_action);
    EXPECT_EQ(std::get<LoweredStatementAction>(*if_lowered.then_action).statement->kind, "DELETE");
    EXPECT_EQ(std::get<DeferredStatementDescriptor>(result->statements[2].payload).native_cause, "cause");
}

// The kind must agree with the payload's type, so KEEP with a delete payload is refused; the kind
// text is compared case-sensitively, as the lower-case keep row shows.
TEST(ProgramLowering, KindPayloadMismatchIsRefused) {
    TypedAstPayload program;
    program.statements.push_back(statement("KEEP", TypedDeletePayload{}));
    EXPECT_EQ(lower_program(std::move(program)).error(), "typed statement kind \"KEEP\" does not match its payload");
    TypedAstPayload unknown;
    unknown.statements.push_back(statement("keep", TypedNameListPayload{}));
    EXPECT_EQ(lower_program(std::move(unknown)).error(), "typed statement kind \"keep\" does not match its payload");
}

// A numeric literal in a BY list is refused, because name lists take only name expressions.
TEST(ProgramLowering, NameListsAcceptOnlyNames) {
    TypedAstPayload program;
    TypedNameListPayload by;
    by.names.push_back(num("1"));
    program.statements.push_back(statement("BY", std::move(by)));
    EXPECT_EQ(lower_program(std::move(program)).error(), "name-list lowering requires typed name expressions");
}

}  // namespace
}  // namespace vantrel::lowering
