/*
 * Checks a whole typed program for rules the JSON reader does not enforce, and stops at the first
 * one broken. validate_program first requires the output option names and the output targets to
 * normalize, through dataset_key, to the same set of keys. It then walks each option's WHERE tree
 * and each statement in order. For a statement, it checks the spans, then looks up the keyword in
 * kStatementKinds to find the payload alternative the statement needs, then checks the payload's
 * contents, recursing into expressions, WHERE trees, dataset references and nested inline
 * statements. Each step extends a NodePath with child(), so a failure names the exact node, and
 * VANTREL_VALIDATE_TRY passes the first failing Status straight back up.
 */
#include "typed_ast/validate.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "typed_ast/dataset_key.hpp"
#include "typed_ast/node_path.hpp"
#include "common/quoted_text.hpp"
#include "typed_ast/tag_names.hpp"

namespace vantrel::typed_ast {
namespace {

// Merges several lambdas into one visitor for std::visit; the using-declaration brings every
// lambda's call operator into one overload set, so the alternative's type selects the lambda.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Evaluates the expression once and returns that same failing Status, so the first error ends the
// whole walk. The do/while(false) wrapper makes it a single statement that is safe under an
// unbraced if. It is undefined again before validate_program, which writes the same check out by
// hand.
#define VANTREL_VALIDATE_TRY(expression)                             \
    do {                                                             \
        if (auto validate_status_ = (expression); !validate_status_) { \
            return validate_status_;                                 \
        }                                                            \
    } while (false)

// "{path}{before}{path}{after}": the span messages name the same path twice.
std::unexpected<std::string> fail_twice(const NodePath& path, std::string_view before, std::string_view after) {
    // Renders the path once and uses it twice; a path rendering as "p" with ".line and " and
    // ".column are 1-based" gives "p.line and p.column are 1-based".
    const std::string rendered = path.render();
    std::string message = rendered;
    message.append(before).append(rendered).append(after);
    return fail(std::move(message));
}

// The suffix is appended with no separator, so every caller starts it with "." to continue the
// path, as in ".payload DO loop variable…".
std::unexpected<std::string> fail_at_path(const NodePath& path, std::string_view suffix) {
    return fail(path.render().append(suffix));
}

// ---- statement kinds ----------------------------------------------------------------------------

struct StatementKind {
    // Compared exactly with statement.kind, so case and spacing must match; "ELSE IF" has a single
    // space.
    std::string_view keyword;
    std::size_t payload_tag;  // index into kStatementPayloadTags
};

// The value that payload.index() must equal for the statement kind; it is also used to index
// kStatementPayloadTags for the message.
template <class Payload>
constexpr std::size_t tag_of = alternative_index_v<Payload, TypedStatementPayload>;

// Several keywords share one payload type (SET and MERGE; BY, KEEP, DROP and RETAIN; IF and ELSE
// IF). The declared size must equal the number of entries: too many will not compile, and too few
// leave value-initialized entries in the table.
inline constexpr std::array<StatementKind, 23> kStatementKinds = {{
    {"DATA", tag_of<TypedDataPayload>},       {"SET", tag_of<TypedSourcePayload>},
    {"MERGE", tag_of<TypedSourcePayload>},    {"WHERE", tag_of<TypedWherePayload>},
    {"ASSIGN", tag_of<TypedAssignPayload>},   {"SUM", tag_of<TypedSumPayload>},
    {"BY", tag_of<TypedNameListPayload>},     {"KEEP", tag_of<TypedNameListPayload>},
    {"DROP", tag_of<TypedNameListPayload>},   {"RETAIN", tag_of<TypedNameListPayload>},
    {"LABEL", tag_of<TypedLabelPayload>},     {"SKIPPED", tag_of<TypedSkippedPayload>},
    {"RENAME", tag_of<TypedRenamePayload>},   {"OUTPUT", tag_of<TypedOutputPayload>},
    {"IF", tag_of<TypedIfPayload>},           {"ELSE IF", tag_of<TypedIfPayload>},
    {"ELSE", tag_of<TypedElsePayload>},       {"DO", tag_of<TypedDoPayload>},
    {"ARRAY", tag_of<TypedArrayPayload>},     {"DELETE", tag_of<TypedDeletePayload>},
    {"STOP", tag_of<TypedStopPayload>},       {"END", tag_of<TypedEndPayload>},
    {"RUN", tag_of<TypedRunPayload>},
}};

// A linear scan where the first match wins; an unlisted keyword gives nullopt, which
// validate_statement reports as an unknown kind.
std::optional<std::size_t> required_payload_tag(std::string_view keyword) {
    for (const StatementKind& kind : kStatementKinds) {
        if (kind.keyword == keyword) {
            return kind.payload_tag;
        }
    }
    return std::nullopt;
}

// ---- leaves ---------------------------------------------------------------------------------------

Status validate_span(const TypedSpan& span, const NodePath& path) {
    // The end-before-start test runs first, so a span with several faults reports that one. The
    // start and end positions are not compared with line or column.
    if (span.end < span.start) {
        return fail_twice(path, ".end must not precede ", ".start");
    }
    // Line and column are 1-based, so zero means the value was never set or was written 0-based.
    if (span.line == 0 || span.column == 0) {
        return fail_twice(path, ".line and ", ".column are 1-based");
    }
    // The end position is optional, and each part is checked only when present; a span with no
    // end_line passes this test.
    if ((span.end_line && *span.end_line == 0) || (span.end_column && *span.end_column == 0)) {
        return fail_twice(path, ".end_line and ", ".end_column are 1-based");
    }
    return {};
}

Status validate_optional_span(const std::optional<TypedSpan>& span, const NodePath& path) {
    // An absent span is valid; only a present one is checked.
    return span ? validate_span(*span, path) : Status{};
}

Status validate_apply_reference(const TypedApplyReference& reference, const NodePath& path) {
    // call_span is checked before owner_span, and each failure names which of the two is wrong.
    VANTREL_VALIDATE_TRY(validate_span(reference.call_span, path.child(".call_span")));
    return validate_span(reference.owner_span, path.child(".owner_span"));
}

Status validate_apply_references(const std::vector<TypedApplyReference>& references, const NodePath& path) {
    // Each reference's path carries the ".apply_references" step and its index, so an error points
    // at one reference.
    for (std::size_t index = 0; index < references.size(); ++index) {
        VANTREL_VALIDATE_TRY(validate_apply_reference(references[index], path.child(".apply_references", index)));
    }
    return {};
}

// ---- WHERE= conditions and dataset options ---------------------------------------------------------

bool is_json_scalar(const TypedJsonValue& value) {
    // Anything other than null, array or object counts as a scalar. A JSON null comparison value
    // is therefore refused, because a null test has its own node, TypedWhereNull.
    return !std::holds_alternative<std::nullptr_t>(value.value) &&
           !std::holds_alternative<TypedJsonArray>(value.value) &&
           !std::holds_alternative<TypedJsonObject>(value.value);
}

Status validate_where(const TypedWhereExpression& where, const NodePath& path) {
    return std::visit(
        Overloaded{
            [&](const TypedWhereComparison& comparison) -> Status {
                // Only the comparison's value is checked; the column name and operator are left to
                // the reader.
                if (!is_json_scalar(comparison.value)) {
                    return fail_at_path(path, ".value must be a JSON scalar");
                }
                return {};
            },
            [&](const TypedWhereNull&) -> Status { return {}; },
            [&](const TypedWhereLogical& logical) -> Status {
                // An AND or OR node with no operands has no defined result, so it is refused
                // before the operands are walked.
                if (logical.operands.empty()) {
                    return fail_at_path(path, ".operands must not be empty for a logical WHERE expression");
                }
                for (std::size_t index = 0; index < logical.operands.size(); ++index) {
                    // Operands are checked in order with their indices in the path, and the first
                    // bad one ends the walk.
                    VANTREL_VALIDATE_TRY(validate_where(logical.operands[index], path.child(".operands", index)));
                }
                return {};
            },
            [&](const TypedWhereNot& negation) -> Status {
                // Recurses through the owned operand, extending the path by ".operand" for each
                // level of NOT.
                return validate_where(*negation.operand, path.child(".operand"));
            },
        },
        where.node);
}

Status validate_dataset_options(const TypedDatasetOptions& options, const NodePath& path) {
    // Only the WHERE tree inside the options is checked; options without one always pass.
    if (options.where_expr) {
        return validate_where(*options.where_expr, path.child(".where_expr"));
    }
    return {};
}

Status validate_dataset_references(const std::vector<TypedDatasetReference>& references, const NodePath& path) {
    for (std::size_t index = 0; index < references.size(); ++index) {
        // The empty step adds only an index to the caller's path, so the caller's step (such as
        // ".payload.refs") names the list.
        const NodePath reference = path.child("", index);
        // Options are checked before the span, so a reference with both faults reports its WHERE
        // tree.
        VANTREL_VALIDATE_TRY(validate_dataset_options(references[index].options, reference.child(".options")));
        VANTREL_VALIDATE_TRY(validate_span(references[index].span, reference.child(".span")));
    }
    return {};
}

// ---- expressions and assignment targets --------------------------------------------------------------

Status validate_expression(const TypedExpression& expression, const NodePath& path);

Status validate_expression_list(const std::vector<TypedExpression>& expressions, const NodePath& path,
                                std::string_view step) {
    // step names the list field, so element 2 of call arguments is reported under ".arguments"
    // with index 2.
    for (std::size_t index = 0; index < expressions.size(); ++index) {
        VANTREL_VALIDATE_TRY(validate_expression(expressions[index], path.child(step, index)));
    }
    return {};
}

// The node's own span is required, and its origin span is optional.
Status validate_expression_spans(const TypedExpression& expression, const NodePath& path) {
    VANTREL_VALIDATE_TRY(validate_span(expression.span, path.child(".span")));
    return validate_optional_span(expression.origin, path.child(".origin"));
}

Status validate_expression(const TypedExpression& expression, const NodePath& path) {
    // The node's own spans are checked before its children, so errors are reported from the top of
    // the tree down.
    VANTREL_VALIDATE_TRY(validate_expression_spans(expression, path));
    return std::visit(
        Overloaded{
            [&](const TypedLiteral&) -> Status { return {}; },
            [&](const TypedName&) -> Status { return {}; },
            [&](const TypedUnary& unary) -> Status { return validate_expression(*unary.operand, path.child(".operand")); },
            [&](const TypedBinary& binary) -> Status {
                VANTREL_VALIDATE_TRY(validate_expression(*binary.left, path.child(".left")));
                return validate_expression(*binary.right, path.child(".right"));
            },
            [&](const TypedCall& call) -> Status { return validate_expression_list(call.arguments, path, ".arguments"); },
            [&](const TypedSubscript& subscript) -> Status {
                VANTREL_VALIDATE_TRY(validate_expression(*subscript.base, path.child(".base")));
                return validate_expression(*subscript.index, path.child(".index"));
            },
            [&](const TypedConcat& concat) -> Status {
                // A concatenation needs two or more parts, so a single-part concat is refused
                // before that part is checked.
                if (concat.parts.size() < 2) {
                    return fail_at_path(path, ".parts must contain at least two expressions");
                }
                return validate_expression_list(concat.parts, path, ".parts");
            },
            [&](const TypedDeferredExpression& deferred) -> Status {
                // A deferred expression has no subtree; only its apply references are checked,
                // under the expression's own path.
                return validate_apply_references(deferred.apply_references, path);
            },
        },
        expression.node);
}

// A name target carries only a span; an array element target checks its index expression first and
// then its span.
Status validate_assignment_target(const TypedAssignmentTarget& target, const NodePath& path) {
    return std::visit(Overloaded{
                          [&](const TypedNameTarget& name) -> Status {
                              return validate_span(name.span, path.child(".span"));
                          },
                          [&](const TypedArrayElementTarget& element) -> Status {
                              VANTREL_VALIDATE_TRY(validate_expression(element.index, path.child(".index")));
                              return validate_span(element.span, path.child(".span"));
                          },
                      },
                      target);
}

// ---- statements -------------------------------------------------------------------------------------

Status validate_statement(const TypedStatement& statement, const NodePath& path);

Status validate_inline_action(const TypedInlineAction& action, const NodePath& path) {
    return std::visit(Overloaded{
                          [&](const TypedStatementAction& nested) -> Status {
                              // The nested action is checked as a full statement, including its
                              // kind and payload match, so an IF's then-action meets the same
                              // rules as a top-level statement.
                              return validate_statement(*nested.statement, path.child(".statement"));
                          },
                          [&](const TypedDeferredStatement& deferred) -> Status {
                              return validate_span(deferred.span, path.child(".span"));
                          },
                      },
                      action);
}

Status validate_optional_action(const std::optional<TypedInlineAction>& action, const NodePath& path) {
    return action ? validate_inline_action(*action, path) : Status{};
}

// Each lambda adds its own ".payload…" step. DATA and OUTPUT use ".payload" alone, so their
// references are reported as an index directly under the payload.
Status validate_payload(const TypedStatementPayload& payload, const NodePath& path) {
    return std::visit(
        Overloaded{
            [&](const TypedDataPayload& data) -> Status {
                return validate_dataset_references(data.outputs, path.child(".payload"));
            },
            [&](const TypedOutputPayload& output) -> Status {
                return validate_dataset_references(output.targets, path.child(".payload"));
            },
            [&](const TypedSourcePayload& source) -> Status {
                return validate_dataset_references(source.refs, path.child(".payload.refs"));
            },
            [&](const TypedWherePayload& where) -> Status {
                return validate_expression(where.condition, path.child(".payload.condition"));
            },
            [&](const TypedAssignPayload& assign) -> Status {
                VANTREL_VALIDATE_TRY(validate_assignment_target(assign.target, path.child(".payload.target")));
                return validate_expression(assign.value, path.child(".payload.value"));
            },
            [&](const TypedSumPayload& sum) -> Status {
                // The target is validated before its variant is tested, so a SUM on an array
                // element with a bad index reports the index first.
                VANTREL_VALIDATE_TRY(validate_assignment_target(sum.target, path.child(".payload.target")));
                if (!std::holds_alternative<TypedNameTarget>(sum.target)) {
                    return fail_at_path(path, ".payload.target must use the name variant for SUM");
                }
                return validate_expression(sum.increment, path.child(".payload.increment"));
            },
            [&](const TypedNameListPayload& list) -> Status {
                for (std::size_t index = 0; index < list.names.size(); ++index) {
                    // The variant is tested before the spans, and the message is built by hand in
                    // the same form child() gives ("…names[2]…").
                    if (!std::holds_alternative<TypedName>(list.names[index].node)) {
                        return fail(path.render() + ".payload.names[" + std::to_string(index) +
                                    "] must use the name expression variant");
                    }
                    VANTREL_VALIDATE_TRY(validate_expression(list.names[index], path.child(".payload.names", index)));
                }
                return {};
            },
            [&](const TypedIfPayload& branch) -> Status {
                VANTREL_VALIDATE_TRY(validate_expression(branch.condition, path.child(".payload.condition")));
                return validate_optional_action(branch.then_action, path.child(".payload.then_action"));
            },
            [&](const TypedElsePayload& branch) -> Status {
                return validate_optional_action(branch.action, path.child(".payload.action"));
            },
            [&](const TypedDoPayload& loop) -> Status {
                const bool has_var = loop.loop_var.has_value();
                // Loop variable, start and end must be all present or all absent; for example, a
                // variable with a start but no end is refused.
                if (loop.start.has_value() != has_var || loop.end.has_value() != has_var) {
                    return fail_at_path(path, ".payload DO loop variable and bounds must be all present or all null");
                }
                // Only start is tested here, because the check above already ensures end is
                // present whenever start is.
                if (loop.start) {
                    VANTREL_VALIDATE_TRY(validate_expression(*loop.start, path.child(".payload.start")));
                    return validate_expression(*loop.end, path.child(".payload.end"));
                }
                return {};
            },
            [&](const TypedArrayPayload& array) -> Status {
                return validate_span(array.span, path.child(".payload.span"));
            },
            [&](const TypedDeferredStatement& deferred) -> Status {
                return validate_span(deferred.span, path.child(".payload.span"));
            },
            // LABEL, RENAME, DELETE, STOP, END, RUN and skipped statements have nothing to check.
            [&](const auto&) -> Status { return {}; },
        },
        payload);
}

// The order is spans, origin, apply references, kind lookup, payload-tag match, and then the
// payload's contents; the first failure is returned.
Status validate_statement(const TypedStatement& statement, const NodePath& path) {
    VANTREL_VALIDATE_TRY(validate_span(statement.span, path.child(".span")));
    VANTREL_VALIDATE_TRY(validate_optional_span(statement.origin, path.child(".origin")));
    VANTREL_VALIDATE_TRY(validate_apply_references(statement.apply_references, path));

    const std::optional<std::size_t> required_tag = required_payload_tag(statement.kind);
    if (!required_tag) {
        return fail(path.render() + ".kind has unknown statement kind " + common::quoted(statement.kind));
    }
    // A deferred payload stands in for any kind of statement.
    if (!std::holds_alternative<TypedDeferredStatement>(statement.payload) &&
        statement.payload.index() != *required_tag) {
        // The message has the form "{path}.payload.tag is {tag}; statement kind {kind} requires
        // {tag}", naming both the tag found and the tag required.
        return fail(path.render() + ".payload.tag is " + common::quoted(tag_name(statement.payload)) +
                    "; statement kind " + common::quoted(statement.kind) + " requires " +
                    common::quoted(kStatementPayloadTags[*required_tag]));
    }
    return validate_payload(statement.payload, path);
}

// ---- program ------------------------------------------------------------------------------------------

Status validate_output_option_keys(const TypedAstPayload& program) {
    // Targets go into a set, so two targets with the same normalized key count as one key.
    std::set<std::string> target_keys;
    for (const std::string& target : program.output_targets) {
        target_keys.insert(dataset_key(target));
    }
    std::set<std::string> option_keys;
    for (const auto& [name, options] : program.effective_output_options) {
        // A second option name that normalizes to a key already seen is refused, because both
        // would configure the same output.
        if (!option_keys.insert(dataset_key(name)).second) {
            return fail("effective output option keys contain a normalized duplicate: " + common::quoted(name));
        }
    }
    // Equal sets mean every normalized target has options and no options exist without a target.
    if (option_keys != target_keys) {
        return fail(std::string("normalized output option keys must match normalized output targets"));
    }
    return {};
}

#undef VANTREL_VALIDATE_TRY

}  // namespace

Status validate_program(const TypedAstPayload& program) {
    // The key check runs before any option is walked, so a mismatched key set is reported even if
    // an option's WHERE tree is also bad.
    if (auto status = validate_output_option_keys(program); !status) {
        return status;
    }
    for (const auto& [name, options] : program.effective_output_options) {
        // The path is rooted at the option's name, not at an index.
        if (auto status = validate_dataset_options(options, NodePath::keyed_root("effective_output_options", name));
            !status) {
            return status;
        }
    }
    for (std::size_t index = 0; index < program.statements.size(); ++index) {
        // Statements are checked in program order, each under its index.
        if (auto status = validate_statement(program.statements[index], NodePath::indexed_root("statements", index));
            !status) {
            return status;
        }
    }
    return {};
}

}  // namespace vantrel::typed_ast
