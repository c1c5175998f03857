#pragma once
// The typed program as the front end hands it over: one record per JSON object kind, read strictly
// by parse_typed_program. Variant alternatives keep the order of the JSON tags, so `index()` of a
// union is its tag number (see tag_names.hpp for the spellings).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "typed_ast/box.hpp"

namespace vantrel::typed_ast {

// ---- shared leaves --------------------------------------------------------------------------------

// Signed when the JSON integer fits 64 signed bits, unsigned (always above INT64_MAX) otherwise.
using TypedInteger = std::variant<std::int64_t, std::uint64_t>;

// Keys unique, in ascending byte order; a repeated JSON key keeps its last value.
using TypedTextMap = std::map<std::string, std::string>;

struct TypedSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::optional<std::uint64_t> end_line;
    std::optional<std::uint64_t> end_column;
    std::string source_id;
};

struct TypedApplyReference {
    std::string target;
    TypedSpan call_span;
    TypedSpan owner_span;
};

// Any JSON value, held as written. Integers follow TypedInteger's rule (int64 when it fits, else
// uint64); other numbers, and integers beyond 64 bits, are doubles. Objects keep their members in
// document order, repeats included.
struct TypedJsonValue;
using TypedJsonArray = std::vector<TypedJsonValue>;
using TypedJsonObject = std::vector<std::pair<std::string, TypedJsonValue>>;
struct TypedJsonValue {
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, TypedJsonArray,
                 TypedJsonObject>
        value;
};

// ---- enumerations (order = order of their JSON spellings) -----------------------------------------

enum class TypedLiteralKind : std::uint8_t { Missing, String, Numeric, Format };

enum class TypedUnaryOperator : std::uint8_t { Not, Negate };

enum class TypedBinaryOperator : std::uint8_t {
    Or,
    And,
    Equal,
    NotEqual,
    Greater,
    GreaterEqual,
    Less,
    LessEqual,
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Mod,
};

// "=" and "==" are distinct values that compare the same way.
enum class TypedWhereComparisonOperator : std::uint8_t {
    Assign,
    Equal,
    NotEqual,
    Greater,
    GreaterEqual,
    Less,
    LessEqual,
};

enum class TypedWhereLogicalOperator : std::uint8_t { And, Or };

enum class TypedArrayDelimiter : std::uint8_t { Paren, Bracket, Brace };

// ---- expressions (discriminator "tag") ------------------------------------------------------------

struct TypedExpression;

struct TypedLiteral {
    TypedLiteralKind kind = TypedLiteralKind::Missing;
    std::string lexeme;
};

struct TypedName {
    std::string name;
};

struct TypedUnary {
    TypedUnaryOperator op = TypedUnaryOperator::Not;  // JSON key "operator"
    Box<TypedExpression> operand;
};

struct TypedBinary {
    TypedBinaryOperator op = TypedBinaryOperator::Or;  // JSON key "operator"
    Box<TypedExpression> left;
    Box<TypedExpression> right;
};

struct TypedCall {
    std::string name;
    std::vector<TypedExpression> arguments;
};

struct TypedSubscript {
    Box<TypedExpression> base;
    Box<TypedExpression> index;
};

struct TypedConcat {
    std::vector<TypedExpression> parts;
};

struct TypedDeferredExpression {
    std::string error_kind;
    std::string native_cause;
    std::string where_syntax_summary;
    std::string display_text;
    std::vector<TypedApplyReference> apply_references;
};

using TypedExpressionNode = std::variant<TypedLiteral, TypedName, TypedUnary, TypedBinary, TypedCall, TypedSubscript,
                                         TypedConcat, TypedDeferredExpression>;

// Every variant carries `span` and `origin`; they live here rather than in each alternative.
struct TypedExpression {
    TypedExpressionNode node;
    TypedSpan span;
    std::optional<TypedSpan> origin;
};

// ---- WHERE= conditions (discriminator "kind"; no spans) -------------------------------------------

struct TypedWhereExpression;

struct TypedWhereComparison {
    std::string column;
    TypedWhereComparisonOperator op = TypedWhereComparisonOperator::Assign;  // JSON key "operator"
    TypedJsonValue value;
};

struct TypedWhereNull {
    std::string column;
    bool negated = false;
};

struct TypedWhereLogical {
    TypedWhereLogicalOperator op = TypedWhereLogicalOperator::And;  // JSON key "operator"
    std::vector<TypedWhereExpression> operands;
};

struct TypedWhereNot {
    Box<TypedWhereExpression> operand;
};

struct TypedWhereExpression {
    std::variant<TypedWhereComparison, TypedWhereNull, TypedWhereLogical, TypedWhereNot> node;
};

// ---- dataset references and options ----------------------------------------------------------------

struct TypedDatasetOptions {
    std::optional<std::string> in_var;
    std::vector<std::string> keep_vars;
    std::vector<std::string> drop_vars;
    std::optional<TypedWhereExpression> where_expr;
    TypedTextMap rename_map;
    std::optional<TypedInteger> firstobs;
    std::optional<TypedInteger> obs;
};

struct TypedDatasetReference {
    std::string name;
    TypedDatasetOptions options;
    TypedSpan span;
};

struct TypedStatementOptions {
    std::optional<std::string> indsname_var;
    std::optional<std::string> end_var;
};

// ---- assignment targets (discriminator "tag") -------------------------------------------------------

struct TypedNameTarget {
    std::string name;
    TypedSpan span;
};

struct TypedArrayElementTarget {
    std::string name;  // the array
    TypedArrayDelimiter delimiter = TypedArrayDelimiter::Paren;
    TypedExpression index;
    TypedSpan span;
};

using TypedAssignmentTarget = std::variant<TypedNameTarget, TypedArrayElementTarget>;

// ---- statements -----------------------------------------------------------------------------------

struct TypedStatement;

// A statement (or inline action) the front end passed on without a typed form; the texts say why.
// Shared by the "deferred" statement payload and the "deferred" inline action, which have the same keys.
struct TypedDeferredStatement {
    std::string error_kind;
    std::string native_cause;
    std::string where_syntax_summary;
    TypedSpan span;
    std::string display_text;
};

// Inline actions of IF ... THEN and ELSE (discriminator "tag").
struct TypedStatementAction {
    Box<TypedStatement> statement;
};

using TypedInlineAction = std::variant<TypedStatementAction, TypedDeferredStatement>;

struct TypedDataPayload {
    std::vector<TypedDatasetReference> outputs;
};

struct TypedSourcePayload {
    std::vector<TypedDatasetReference> refs;
    TypedStatementOptions options;
};

struct TypedWherePayload {
    TypedExpression condition;
};

struct TypedAssignPayload {
    TypedAssignmentTarget target;
    TypedExpression value;
};

struct TypedSumPayload {
    TypedAssignmentTarget target;
    TypedExpression increment;
};

struct TypedNameListPayload {
    std::vector<TypedExpression> names;
};

struct TypedLabelPayload {};

struct TypedRenamePayload {
    TypedTextMap rename_map;
};

struct TypedOutputPayload {
    std::vector<TypedDatasetReference> targets;
};

struct TypedIfPayload {
    TypedExpression condition;
    std::optional<TypedInlineAction> then_action;
    bool is_subset = false;
    bool is_then_do = false;
};

struct TypedElsePayload {
    std::optional<TypedInlineAction> action;
};

struct TypedDoPayload {
    std::optional<std::string> loop_var;
    std::optional<TypedExpression> start;
    std::optional<TypedExpression> end;
};

struct TypedArrayPayload {
    std::string array_name;
    std::vector<std::string> variables;
    TypedSpan span;
    std::optional<TypedInteger> declared_size;
    bool wildcard_size = false;
    bool character_array = false;
};

struct TypedDeletePayload {};
struct TypedStopPayload {};
struct TypedEndPayload {};
struct TypedRunPayload {};
struct TypedSkippedPayload {};

// Discriminator "tag"; nineteen variants in tag order.
using TypedStatementPayload =
    std::variant<TypedDataPayload, TypedSourcePayload, TypedWherePayload, TypedAssignPayload, TypedSumPayload,
                 TypedNameListPayload, TypedLabelPayload, TypedRenamePayload, TypedOutputPayload, TypedIfPayload,
                 TypedElsePayload, TypedDoPayload, TypedArrayPayload, TypedDeletePayload, TypedStopPayload,
                 TypedEndPayload, TypedRunPayload, TypedSkippedPayload, TypedDeferredStatement>;

struct TypedStatement {
    std::string kind;  // upper-case keyword, e.g. "SET", "ELSE IF"
    TypedStatementPayload payload;
    std::string display_text;
    TypedSpan span;
    std::optional<TypedSpan> origin;
    std::vector<TypedApplyReference> apply_references;
};

// ---- the program ------------------------------------------------------------------------------------

struct TypedAstPayload {
    std::uint32_t version = 0;
    std::vector<std::string> output_targets;
    std::optional<std::string> default_target;
    bool suppress_implicit_output = false;
    std::map<std::string, TypedDatasetOptions> effective_output_options;  // ascending byte order
    std::vector<TypedStatement> statements;
};

}  // namespace vantrel::typed_ast
