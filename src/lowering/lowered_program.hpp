/*
 * Declares the records that lowering fills and the executor reads. A program holds statements, and
 * each statement holds exactly one payload alternative. Each expression is a LoweredExpression,
 * which pairs an executable tree with the typed expression it came from. Recursion goes through
 * indirection: a negated WHERE= condition boxes its operand, and an inline statement action owns
 * its nested statement through a unique_ptr. That pointer makes statements, and whole programs,
 * movable but not copyable.
 */
#pragma once
// The executable program: what the driver, the statement executor and the output machinery run.
// Statements keep their keyword, display text and spans; each expression is an executable tree with
// the typed expression it came from kept beside it for messages; dataset options are option records
// and WHERE= conditions small trees.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "expressions/expression.hpp"
#include "typed_ast/box.hpp"
#include "typed_ast/records.hpp"

namespace vantrel::lowering {

using typed_ast::TypedApplyReference;
using typed_ast::TypedArrayDelimiter;
using typed_ast::TypedExpression;
using typed_ast::TypedInteger;
using typed_ast::TypedSpan;
using typed_ast::TypedWhereComparisonOperator;
using typed_ast::TypedWhereLogicalOperator;

using RenameMap = std::unordered_map<std::string, std::string>;

// ---- WHERE= conditions -----------------------------------------------------------------------------

using WhereLiteral = std::variant<std::int64_t, std::uint64_t, double, bool, std::string>;

// Declared ahead so that AstWhereLogical can hold a vector of it and AstWhereNot a box of it
// before the full type exists.
struct AstWhereExpression;

struct AstWhereComparison {
    std::string column;
    TypedWhereComparisonOperator op = TypedWhereComparisonOperator::Equal;
    // Any of the scalar forms that lowering accepts from the typed JSON value, unsigned integers
    // included.
    WhereLiteral value;
};

struct AstWhereNull {
    std::string column;
    bool negated = false;
};

struct AstWhereLogical {
    TypedWhereLogicalOperator op = TypedWhereLogicalOperator::And;
    // Kept in typed order; lowering fails as a whole if any operand fails.
    std::vector<AstWhereExpression> operands;
};

struct AstWhereNot {
    // Boxed because a variant cannot hold its own incomplete type directly.
    typed_ast::Box<AstWhereExpression> operand;
};

struct AstWhereExpression {
    std::variant<AstWhereComparison, AstWhereNull, AstWhereLogical, AstWhereNot> node;
};

// ---- options ------------------------------------------------------------------------------------------

struct AstDatasetRefOptions {
    std::optional<std::string> in_var;
    std::vector<std::string> keep_vars;
    std::vector<std::string> drop_vars;
    // Absent when the dataset reference has no WHERE= option.
    std::optional<AstWhereExpression> where_expr;
    RenameMap rename_map;  // old name to new name
    // Narrowed to int64 during lowering, so an unsigned typed value above INT64_MAX never reaches
    // this field.
    std::optional<std::int64_t> firstobs;
    std::optional<std::int64_t> obs;
};

struct AstStatementOptions {
    std::optional<std::string> indsname_var;
    std::optional<std::string> end_var;
};

// ---- pieces of statements -----------------------------------------------------------------------------

struct LoweredExpression {
    Expression expression;
    // Moved in whole from the typed program, so each lowered expression owns its source.
    TypedExpression typed_expression;  // kept for messages
};

struct LoweredName {
    NameRef name;
    TypedSpan span;
    std::optional<TypedSpan> origin;
};

struct LoweredNameTarget {
    NameRef name;
    TypedSpan span;
};

struct LoweredArrayElementTarget {
    std::string name;  // the array; array names are exact
    TypedArrayDelimiter delimiter = TypedArrayDelimiter::Paren;
    // The index is lowered like any other expression, with its typed source kept beside it.
    LoweredExpression index;
    TypedSpan span;
};

using LoweredAssignmentTarget = std::variant<LoweredNameTarget, LoweredArrayElementTarget>;

struct LoweredDatasetReference {
    std::string name;  // as written
    AstDatasetRefOptions options;
    TypedSpan span;
};

// What is kept of a deferred statement or inline action.
struct DeferredStatementDescriptor {
    TypedSpan span;
    std::string error_kind;
    std::string native_cause;
    std::string where_syntax_summary;
    std::string display_text;
};

struct LoweredStatement;

struct LoweredStatementAction {
    // Sole owner of the nested statement. A pointer is needed because LoweredStatement is still
    // incomplete here, and it makes every enclosing type move-only.
    std::unique_ptr<LoweredStatement> statement;
};

using LoweredInlineAction = std::variant<LoweredStatementAction, DeferredStatementDescriptor>;

// ---- statement payloads, in the order of the typed payload tags ----------------------------------------

struct LoweredData {
    std::vector<LoweredDatasetReference> outputs;
};
struct LoweredSource {
    std::vector<LoweredDatasetReference> refs;
    AstStatementOptions options;
};
struct LoweredWhere {
    LoweredExpression condition;
};
struct LoweredAssign {
    LoweredAssignmentTarget target;
    LoweredExpression value;
};
struct LoweredSum {
    LoweredAssignmentTarget target;
    LoweredExpression increment;
};
struct LoweredNameList {
    std::vector<LoweredName> names;
};
struct LoweredLabel {};
struct LoweredRename {
    RenameMap rename_map;
};
struct LoweredOutput {
    std::vector<LoweredDatasetReference> targets;
};
struct LoweredIf {
    LoweredExpression condition;
    // Absent when the typed IF had no inline action.
    std::optional<LoweredInlineAction> then_action;
    bool is_subset = false;
    bool is_then_do = false;
};
struct LoweredElse {
    std::optional<LoweredInlineAction> action;
};
struct LoweredDo {
    std::optional<std::string> loop_var;
    // Each bound is present only when the typed DO statement had it.
    std::optional<LoweredExpression> start;
    std::optional<LoweredExpression> end;
};
struct LoweredArray {
    std::string array_name;
    std::vector<std::string> variables;
    TypedSpan span;
    // Kept as the typed integer, signed or unsigned, unlike firstobs and obs, which are narrowed.
    std::optional<TypedInteger> declared_size;
    bool wildcard_size = false;
    bool character_array = false;
};
struct LoweredDelete {};
struct LoweredStop {};
struct LoweredEnd {};
struct LoweredRun {};
struct LoweredSkipped {};

using LoweredStatementPayload =
    std::variant<LoweredData, LoweredSource, LoweredWhere, LoweredAssign, LoweredSum, LoweredNameList, LoweredLabel,
                 LoweredRename, LoweredOutput, LoweredIf, LoweredElse, LoweredDo, LoweredArray, LoweredDelete,
                 LoweredStop, LoweredEnd, LoweredRun, LoweredSkipped, DeferredStatementDescriptor>;

struct LoweredStatement {
    std::string kind;  // upper-case keyword as the typed program gives it
    std::string display_text;
    TypedSpan span;
    std::optional<TypedSpan> origin;
    // Carried over unchanged from the typed statement.
    std::vector<TypedApplyReference> apply_references;
    LoweredStatementPayload payload;
};

struct LoweredProgram {
    std::vector<std::string> output_targets;
    std::vector<LoweredStatement> statements;
    std::optional<std::string> default_target;
    std::map<std::string, AstDatasetRefOptions> effective_output_options;  // ascending by key
    // Copied unchanged from the typed program.
    std::uint32_t version = 0;
    bool suppress_implicit_output = false;
};

}  // namespace vantrel::lowering
