// The strict typed program reader: what lands in the records, the messages and positions of
// refused documents, and hostile input.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "typed_ast/parse_typed_program.hpp"
#include "typed_ast/typed_json_reader.hpp"

namespace vantrel::typed_ast {
namespace {

// A span with every required key present and both end fields null; each generated node reuses it
// so that documents differ only in the part a test is about.
constexpr std::string_view kSpan = R"({"start":0,"end":1,"line":1,"column":1,"end_line":null,"end_column":null,"source_id":"s"})";

std::string span_json() { return std::string(kSpan); }

// A name expression with null origin; the strict reader requires origin to be present even when it
// is null.
std::string name_expr(std::string_view name) {
    return R"({"tag":"name","name":")" + std::string(name) + R"(","span":)" + span_json() + R"(,"origin":null})";
}

// Wraps a payload in a complete statement record: empty display text, the shared span, null origin
// and no apply references, which are all the keys the reader demands.
std::string statement_json(std::string_view kind, std::string_view payload) {
    return R"({"kind":")" + std::string(kind) + R"(","payload":)" + std::string(payload) +
           R"(,"display_text":"","span":)" + span_json() + R"(,"origin":null,"apply_references":[]})";
}

// The program up to the opening bracket of the statements array: version 1, one output target
// "out" with all-default options; program_with appends statements and closes both the array and
// the object.
constexpr std::string_view kProgramHead =
    R"({"version":1,"output_targets":["out"],"default_target":null,"suppress_implicit_output":false,)"
    R"("effective_output_options":{"out":{"in_var":null,"keep_vars":[],"drop_vars":[],"where_expr":null,)"
    R"("rename_map":{},"firstobs":null,"obs":null}},"statements":[)";

std::string program_with(std::string_view statements) {
    return std::string(kProgramHead) + std::string(statements) + "]}";
}

// Options whose rename_map repeats key "b", so MapsEveryRecordKind can check that the last value
// wins and that keys come back sorted.
std::string options_json(std::string_view where, std::string_view firstobs = "null") {
    return R"({"in_var":"flag","keep_vars":["a","b"],"drop_vars":[],"where_expr":)" + std::string(where) +
           R"(,"rename_map":{"b":"x","a":"y","b":"z"},"firstobs":)" + std::string(firstobs) + R"(,"obs":null})";
}

// ---- what lands in the records ---------------------------------------------------------------------

TEST(TypedAstReader, MapsEveryRecordKind) {
    // The where comparison value is 2^63, one past the largest int64, and firstobs is -5, so the
    // record must keep both an unsigned and a signed integer.
    const std::string set = statement_json(
        "SET", R"({"options":{"indsname_var":"src","end_var":null},"refs":[{"name":"a","options":)" +
                   options_json(R"({"operator":">=","value":9223372036854775808,"column":"x","kind":"comparison"})",
                                "-5") +
                   R"(,"span":)" + span_json() + R"(}],"tag":"source"})");
    // Keys are written in a different order from the declaration, with the discriminator last, and
    // the span uses end values plus escaped text in source_id.
    const std::string binary = R"({"right":)" + name_expr("b") + R"(,"left":)" + name_expr("a") +
                               R"(,"operator":"**","span":{"start":3,"end":9,"line":2,"column":4,"end_line":2,)"
                               R"("end_column":10,"source_id":"caf\u00e9 \ud83d\ude00"},"origin":)" +
                               span_json() + R"(,"tag":"binary"})";
    const std::string assign = statement_json(
        "ASSIGN", R"({"tag":"assign","target":{"tag":"array_element","name":"arr","delimiter":"{","index":)" +
                      name_expr("i") + R"(,"span":)" + span_json() + R"(},"value":)" + binary + "}");
    const std::string if_then = statement_json(
        "IF", R"({"tag":"if","condition":)" + name_expr("c") + R"(,"then_action":{"tag":"statement","statement":)" +
                  statement_json("STOP", R"({"tag":"stop"})") + R"(},"is_subset":true,"is_then_do":false})");
    // declared_size is 2^64 - 1, the largest value a u64 holds, so TypedInteger must take its
    // unsigned alternative.
    const std::string array = statement_json(
        "ARRAY", R"({"tag":"array","array_name":"arr","variables":["v1","v2"],"span":)" + span_json() +
                     R"(,"declared_size":18446744073709551615,"wildcard_size":false,"character_array":true})");

    auto program = read_typed_ast_payload(program_with(set + "," + assign + "," + if_then + "," + array));
    ASSERT_TRUE(program) << program.error();
    ASSERT_EQ(program->statements.size(), 4u);

    const auto& source = std::get<TypedSourcePayload>(program->statements[0].payload);
    EXPECT_EQ(source.options.indsname_var, "src");
    EXPECT_FALSE(source.options.end_var.has_value());
    const TypedDatasetOptions& options = source.refs.at(0).options;
    EXPECT_EQ(options.in_var, "flag");
    EXPECT_EQ(options.keep_vars, (std::vector<std::string>{"a", "b"}));
    // A repeated map key keeps its last value; keys come in byte order.
    EXPECT_EQ(options.rename_map, (TypedTextMap{{"a", "y"}, {"b", "z"}}));
    // A negative count is read as the signed alternative of TypedInteger.
    EXPECT_EQ(options.firstobs, TypedInteger(std::int64_t{-5}));
    const auto& comparison = std::get<TypedWhereComparison>(options.where_expr->node);
    EXPECT_EQ(comparison.op, TypedWhereComparisonOperator::GreaterEqual);
    // 2^63 does not fit int64, so the JSON value keeps it as uint64 rather than turning it into a
    // double.
    EXPECT_EQ(std::get<std::uint64_t>(comparison.value.value), 9223372036854775808ull);

    const auto& assignment = std::get<TypedAssignPayload>(program->statements[1].payload);
    const auto& element = std::get<TypedArrayElementTarget>(assignment.target);
    EXPECT_EQ(element.delimiter, TypedArrayDelimiter::Brace);
    EXPECT_EQ(std::get<TypedName>(element.index.node).name, "i");
    const auto& power = std::get<TypedBinary>(assignment.value.node);
    EXPECT_EQ(power.op, TypedBinaryOperator::Power);
    EXPECT_EQ(std::get<TypedName>(power.left->node).name, "a");
    EXPECT_EQ(std::get<TypedName>(power.right->node).name, "b");
    // A non-null end_column is read as a number, here 10.
    EXPECT_EQ(assignment.value.span.end_column, 10u);
    EXPECT_EQ(assignment.value.span.source_id, "caf\xc3\xa9 \xf0\x9f\x98\x80");
    // origin was a span object in the input, so it is present rather than null.
    EXPECT_TRUE(assignment.value.origin.has_value());

    const auto& branch = std::get<TypedIfPayload>(program->statements[2].payload);
    EXPECT_TRUE(branch.is_subset);
    const auto& nested = std::get<TypedStatementAction>(*branch.then_action);
    EXPECT_EQ(nested.statement->kind, "STOP");
    EXPECT_TRUE(std::holds_alternative<TypedStopPayload>(nested.statement->payload));

    const auto& declared = std::get<TypedArrayPayload>(program->statements[3].payload);
    EXPECT_EQ(declared.declared_size, TypedInteger(std::uint64_t{18446744073709551615ull}));
    EXPECT_TRUE(declared.character_array);

    // Records are copyable values: a copy owns its own subtree.
    TypedStatement copy = program->statements[1];
    // Changes the copy's nested left operand; the original still reading "a" below shows the copy
    // did not share the heap node.
    std::get<TypedName>(std::get<TypedBinary>(std::get<TypedAssignPayload>(copy.payload).value.node).left->node).name =
        "changed";
    EXPECT_EQ(std::get<TypedName>(power.left->node).name, "a");
}

// read_json_value picks the alternative from the text alone: 0 null, 1 boolean, 2 int64, 3 uint64,
// 4 double, 5 string, 6 array, 7 object.
TEST(TypedAstReader, JsonValuesKeepTheirKind) {
    struct Case {
        std::string_view text;
        std::size_t alternative;  // index in TypedJsonValue::value
    };
    // Boundaries: both int64 limits stay at 2, 2^63 moves to 3, and anything past uint64 or below
    // int64 falls to double, as does any exponent or fraction even when the value is integral.
    const Case cases[] = {
        {"null", 0},
        {"true", 1},
        {"-9223372036854775808", 2},
        {"9223372036854775807", 2},
        {"9223372036854775808", 3},
        {"18446744073709551616", 4},  // beyond 64 bits: a double
        {"-9223372036854775809", 4},
        {"1e5", 4},
        {"-0.0", 4},
        {"1e-400", 4},  // underflow reads as zero
        {R"("a\"b")", 5},
        {"[1, [2], {}]", 6},
        {R"({"k": 1, "k": 2})", 7},
    };
    for (const Case& c : cases) {
        auto value = read_json_value(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(value->value.index(), c.alternative) << c.text;
    }
    // A raw JSON object keeps both entries of a repeated key, unlike typed records, which refuse a
    // duplicate field.
    EXPECT_EQ(std::get<TypedJsonObject>(read_json_value(R"({"k": 1, "k": 2})")->value).size(), 2u);
    // Overflow is refused although underflow is accepted; column 1 is the first byte of the
    // number.
    EXPECT_EQ(read_json_value("1e400").error(), "number out of range at line 1 column 1");
}

// ---- refused documents ------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::string statement;          // one statement's JSON, placed in a one-line program
    std::string message;            // without the position
    std::string marker;             // the error points at the first byte of the last occurrence of this
    std::size_t marker_offset = 0;  // ... plus this many bytes
};

// Columns count from 1, so a marker at byte 10 with offset 2 is expected at column 13; rfind picks
// the last occurrence because the shared head may contain the same text earlier.
std::string expected_message(const std::string& document, const Refusal& refusal) {
    const std::size_t at = document.rfind(refusal.marker);
    // A marker that never appears means the case itself is miswritten, so it is reported under the
    // case name.
    EXPECT_NE(at, std::string::npos) << refusal.name;
    return refusal.message + " at line 1 column " + std::to_string(at + refusal.marker_offset + 1);
}

// A RUN statement carrying an arbitrary payload, for faults inside the payload union.
std::string run_payload(std::string_view payload) { return statement_json("RUN", payload); }

const Refusal kRefusals[] = {
    {"missing nullable key", R"({"kind":"RUN","payload":{"tag":"run"},"display_text":"","span":)" + span_json() +
                                 R"(,"apply_references":[]})",
     "missing field `origin`", "[]}", 2},
    {"null for a record", R"({"kind":"RUN","payload":{"tag":"run"},"display_text":"","span":null,"origin":null,)"
                          R"("apply_references":[]})",
     "invalid type: null, expected struct TypedSpan", "\"span\":null", 7},
    {"duplicate key", R"({"kind":"RUN","kind":"RUN","payload":{"tag":"run"}})", "duplicate field `kind`", "\"kind\""},
    {"unknown key", R"({"kind":"RUN","note":1})",
     "unknown field `note`, expected one of `kind`, `payload`, `display_text`, `span`, `origin`, `apply_references`",
     "\"note\""},
    {"key on a variant without keys", run_payload(R"({"tag":"run","x":null})"),
     "unknown field `x`, there are no fields", "\"x\""},
    {"duplicate discriminator", run_payload(R"({"tag":"run","tag":"run"})"), "duplicate field `tag`", "\"tag\""},
    {"missing discriminator", run_payload("{}"), "missing field `tag`", "{}", 1},
    {"discriminator not a variant", run_payload(R"({"tag":"Run"})"),
     "unknown variant `Run`, expected one of `data`, `source`, `where`, `assign`, `sum`, `name_list`, `label`, "
     "`rename`, `output`, `if`, `else`, `do`, `array`, `delete`, `stop`, `end`, `run`, `skipped`, `deferred`",
     "\"Run\""},
    {"discriminator not a string", run_payload(R"({"tag":7})"),
     "invalid type: integer `7`, expected variant identifier", "7"},
    {"payload not an object", run_payload("[]"),
     "invalid type: sequence, expected internally tagged enum TypedStatementPayload", "[],\"display"},
    {"enumeration value", statement_json("WHERE", R"({"tag":"where","condition":{"tag":"unary","operator":"+",)"
                                                  R"("operand":null,"span":null,"origin":null}})"),
     "unknown variant `+`, expected `not` or `-`", "\"+\""},
    {"operand null", statement_json("WHERE", R"({"tag":"where","condition":{"tag":"unary","operator":"-",)"
                                             R"("operand":null,"span":null,"origin":null}})"),
     "invalid type: null, expected internally tagged enum TypedExpression", "null,\"span\""},
    {"boolean as text", statement_json("IF", R"({"tag":"if","is_subset":"true"})"),
     "invalid type: string \"true\", expected a boolean", "\"true\""},
    {"list as map", statement_json("DATA", R"({"tag":"data","outputs":{}})"), "invalid type: map, expected a sequence",
     "{}"},
    {"map as list", statement_json("RENAME", R"({"tag":"rename","rename_map":[]})"),
     "invalid type: sequence, expected a map", "[]},\"display"},
    {"where union uses kind", statement_json("SET", R"({"tag":"source","refs":[{"name":"a","options":)" +
                                                        options_json(R"({"tag":"not"})") + "}]}"),
     "missing field `kind`", "\"not\"}", 5},
    {"where variant key", statement_json("SET", R"({"tag":"source","refs":[{"name":"a","options":)" +
                                                    options_json(R"({"kind":"null","column":"x","negated":false,"value":1})") +
                                                    "}]}"),
     "unknown field `value`, expected `column` or `negated`", "\"value\""},
    {"fraction as integer", statement_json("ARRAY", R"({"tag":"array","declared_size":5.0})"),
     "data did not match any variant of untagged enum TypedInteger", "5.0"},
    {"text as integer", statement_json("ARRAY", R"({"tag":"array","declared_size":"5"})"),
     "data did not match any variant of untagged enum TypedInteger", "\"5\""},
    {"integer above 64 bits", statement_json("ARRAY", R"({"tag":"array","declared_size":18446744073709551616})"),
     "data did not match any variant of untagged enum TypedInteger", "18446744073709551616"},
    {"integer below 64 bits", statement_json("ARRAY", R"({"tag":"array","declared_size":-9223372036854775809})"),
     "data did not match any variant of untagged enum TypedInteger", "-9223372036854775809"},
    {"negative count", R"({"kind":"RUN","span":{"start":-1}})", "invalid value: integer `-1`, expected u64", "-1"},
    {"exponent count", R"({"kind":"RUN","span":{"start":1e2}})", "invalid type: floating point `1e2`, expected u64",
     "1e2"},
    {"statement as list", "[]", "invalid type: sequence, expected struct TypedStatement", "[]"},
    {"invalid UTF-8", R"({"kind":"R)" "\xff" R"("})", "invalid UTF-8 in string", "\xff"},
    {"overlong UTF-8", R"({"kind":"R)" "\xc0\xaf" R"("})", "invalid UTF-8 in string", "\xc0"},
    {"UTF-8 surrogate", R"({"kind":"R)" "\xed\xa0\x80" R"("})", "invalid UTF-8 in string", "\xed"},
    {"lone trailing surrogate", R"({"kind":"\udc00"})", "lone trailing surrogate in hex escape", "\\udc00"},
    {"bad hex escape", R"({"kind":"\u12x4"})", "invalid escape", "x4"},
    {"byte outside strings", "{\x01}", "key must be a string", "\x01"},
    {"missing colon", R"({"kind" "RUN"})", "expected `:`", "\"RUN\""},
    {"missing comma", R"({"kind":"RUN" "span":1})", "expected `,` or `}`", "\"span\""},
    {"trailing comma in list", R"({"kind":"RUN","payload":{"tag":"array","variables":["a",]}})", "trailing comma",
     ",]", 1},
};

// Runs every refusal case as its own test, so each failing case shows up under its own name.
class TypedAstRefusal : public testing::TestWithParam<Refusal> {};

// Parsing must fail, and the message must name the fault and the expected line and column.
TEST_P(TypedAstRefusal, NamesTheFaultAndItsPosition) {
    const Refusal& refusal = GetParam();
    const std::string document = program_with(refusal.statement);
    auto program = parse_typed_program(document);
    ASSERT_FALSE(program) << refusal.name;
    EXPECT_EQ(program.error(), expected_message(document, refusal)) << refusal.name;
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of a case name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, TypedAstRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(TypedAstReader, PositionsCountLinesAndColumnsFromOne) {
    const std::string document = "{\n  \"version\": 1,\n\t\"version\": 1\n}";
    EXPECT_EQ(parse_typed_program(document).error(), "duplicate field `version` at line 3 column 2");
    EXPECT_EQ(parse_typed_program("{\"version\": 1\n").error(), "EOF while parsing an object at line 2 column 0");
    EXPECT_EQ(parse_typed_program(program_with("") + "  \n  {}").error(), "trailing characters at line 2 column 3");
    // A raw newline inside a string is refused at that byte: `{"ver` is five bytes, so the newline
    // is column 6.
    EXPECT_EQ(parse_typed_program("{\"ver\nsion\": 1}").error(),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 6");
    EXPECT_EQ(parse_typed_program("").error(), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(parse_typed_program("\n[").error(),
              "invalid type: sequence, expected struct TypedAstPayload at line 2 column 1");
}

// The version value is compared only after the whole document is read, so that message has no
// position; a value too large for u32 still fails during reading, with a position.
TEST(TypedAstReader, VersionIsCheckedAfterReadingWithoutPosition) {
    std::string document = program_with("");
    // 11 is the length of `"version":1`; the replacement keeps the document the same length.
    document.replace(document.find("\"version\":1"), 11, "\"version\":7");
    EXPECT_EQ(parse_typed_program(document).error(), "unsupported typed payload version 7; expected 1");
    document.replace(document.find("\"version\":7"), 11, "\"version\":4294967296");
    // Column 12 is the first digit, right after the eleven bytes of `{"version":`.
    EXPECT_EQ(parse_typed_program(document).error(), "invalid value: integer `4294967296`, expected u32 at line 1 column 12");
}

// ---- hostile documents -------------------------------------------------------------------------------

std::string nested_expression(std::size_t depth) {
    // Builds `depth` nested unary negations around a name, with operand as the last key of each
    // level, then closes every level.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"tag":"unary","operator":"-","span":)" + span_json() + R"(,"origin":null,"operand":)";
    }
    text += name_expr("x");
    for (std::size_t i = 0; i < depth; ++i) {
        text += "}";
    }
    return program_with(statement_json("WHERE", R"({"tag":"where","condition":)" + text + "}"));
}

TEST(TypedAstReader, NestingIsBounded) {
    // 400 levels are accepted and 600 are refused, so the reader's depth limit lies between these
    // two depths.
    EXPECT_TRUE(parse_typed_program(nested_expression(400)));
    auto too_deep = parse_typed_program(nested_expression(600));
    ASSERT_FALSE(too_deep);
    EXPECT_TRUE(too_deep.error().starts_with("recursion limit exceeded")) << too_deep.error();

    // Plain JSON nesting 100000 levels deep, both arrays and objects, must also stop at the limit
    // instead of recursing without bound.
    for (std::string_view open : {"[", "{\"a\":"}) {
        std::string value;
        for (int i = 0; i < 100000; ++i) value += open;
        auto result = read_json_value(value);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with("recursion limit exceeded")) << result.error();
    }
}

// Every union holds its discriminator last, so each level looks past everything below it before
// reading it; the large values below are looked past once and then jumped over.
TEST(TypedAstReader, DiscriminatorsAfterLargeNestedValues) {
    // A 100000-character lexeme makes a wrong reread at each level expensive; this is the large
    // value the comment above refers to.
    const std::string lexeme = "'" + std::string(100000, 'x') + "'";
    std::string expression = R"({"kind":"string","lexeme":")" + lexeme + R"(","span":)" + span_json() +
                             R"(,"origin":null,"tag":"literal"})";
    // 300 levels stays under the 400 that NestingIsBounded shows is accepted.
    constexpr int kDepth = 300;
    for (int i = 0; i < kDepth; ++i) {
        expression = R"({"operator":"-","operand":)" + expression + R"(,"span":)" + span_json() +
                     R"(,"origin":null,"tag":"unary"})";
    }
    auto program = parse_typed_program(
        program_with(statement_json("WHERE", R"({"condition":)" + expression + R"(,"tag":"where"})")));
    ASSERT_TRUE(program) << program.error();
    // Walks the parsed chain back down, checking that every level kept its negation and that the
    // innermost literal kept its full lexeme.
    const TypedExpression* node = &std::get<TypedWherePayload>(program->statements[0].payload).condition;
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(std::get<TypedUnary>(node->node).op, TypedUnaryOperator::Negate);
        node = std::get<TypedUnary>(node->node).operand.get();
    }
    EXPECT_EQ(std::get<TypedLiteral>(node->node).lexeme, lexeme);
}

TEST(TypedAstReader, EveryTruncationIsRefusedCleanly) {
    const std::string document = program_with(statement_json("IF", R"({"tag":"if","condition":)" + name_expr("c") +
                                                                       R"(,"then_action":null,"is_subset":false,)"
                                                                       R"("is_then_do":false})"));
    ASSERT_TRUE(parse_typed_program(document));
    // Every strict prefix, down to the empty string, must be refused with a positioned message.
    for (std::size_t length = 0; length < document.size(); ++length) {
        auto result = parse_typed_program(std::string_view(document).substr(0, length));
        ASSERT_FALSE(result) << length;
        EXPECT_NE(result.error().find(" at line 1 column "), std::string::npos) << result.error();
    }
}

// Applies 1 to 3 random byte edits, 20000 times, to a document rich in nested where expressions;
// the run must not crash, and any refusal must carry a message.
TEST(TypedAstReader, MutatedDocumentsNeverCrash) {
    const std::string original = program_with(
        statement_json("SET", R"({"tag":"source","refs":[{"name":"a","options":)" +
                                  options_json(R"({"kind":"logical","operator":"and","operands":[{"kind":"not",)"
                                               R"("operand":{"kind":"comparison","column":"x","operator":"=",)"
                                               R"("value":[1.5,"\u00e9",{"k":null}]}}]})") +
                                  R"(,"span":)" + span_json() +
                                  R"(}],"options":{"indsname_var":null,"end_var":null}})"));
    ASSERT_TRUE(read_typed_ast_payload(original));
    // Structural characters, digits, letters of the JSON literals, an escape starter and a few raw
    // bytes outside printable ASCII, so edits mostly produce plausible near-JSON.
    const std::string_view alphabet = "{}[]\":,\\-0123456789.eEtruefalsn \x80\xff\x01u";
    // A fixed seed and a shift-xor generator make every run apply the same edits, so a failure can
    // be reproduced.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string document = original;
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % document.size();
            const char replacement = alphabet[next() % alphabet.size()];
            // Three edit kinds: overwrite one byte, insert one byte, or erase 1 to 8 bytes.
            switch (next() % 3) {
                case 0: document[at] = replacement; break;
                case 1: document.insert(document.begin() + static_cast<std::ptrdiff_t>(at), replacement); break;
                default: document.erase(at, 1 + next() % 8); break;
            }
        }
        auto result = parse_typed_program(document);
        // A mutated document may still parse; only a refusal is checked, and it must carry a
        // message.
        if (!result) {
            EXPECT_FALSE(result.error().empty());
        }
    }
}

}  // namespace
}  // namespace vantrel::typed_ast
