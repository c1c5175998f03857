/*
 * Consumes a validated typed program and rebuilds it as the executable program, statement by
 * statement. Each statement's keyword is first checked against the payload alternative it carries,
 * using a fixed table. A visitor then converts the payload: typed expressions become executable
 * trees, dataset references become option records and WHERE= conditions become small trees. Inline
 * actions of IF and ELSE recurse back into statement lowering. Conversion stops at the first
 * failure and returns that error; by then the typed input has been partly moved from, and the
 * partial program is dropped.
 */
#include "lowering/lower_program.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "common/quoted_text.hpp"
#include "lowering/lower_expression.hpp"

namespace vantrel::lowering {

namespace {

using namespace typed_ast;

// Pairs a statement keyword with the position, in the typed payload variant, of the payload that
// keyword must carry.
struct KindTag {
    std::string_view kind;
    std::size_t payload_index;
};

// The payload each statement keyword requires.
const std::array<KindTag, 23>& kind_table() {
    // Built once on first use. Several keywords share a payload: SET and MERGE take the source
    // payload (1), BY, KEEP, DROP and RETAIN the name list (5), and IF and ELSE IF the if payload
    // (9). Adding a keyword means growing the array size as well.
    static const std::array<KindTag, 23> table = {{
        {"DATA", 0}, {"SET", 1},      {"MERGE", 1},   {"WHERE", 2}, {"ASSIGN", 3}, {"SUM", 4},
        {"BY", 5},   {"KEEP", 5},     {"DROP", 5},    {"RETAIN", 5}, {"LABEL", 6}, {"RENAME", 7},
        {"OUTPUT", 8}, {"IF", 9},     {"ELSE IF", 9}, {"ELSE", 10}, {"DO", 11},    {"ARRAY", 12},
        {"DELETE", 13}, {"STOP", 14}, {"END", 15},    {"RUN", 16},  {"SKIPPED", 17},
    }};
    return table;
}

// Position of the deferred-statement alternative, one past the last table index. Any listed
// keyword may carry it in place of its own payload.
constexpr std::size_t kDeferredPayloadIndex = 18;

// Linear search by exact keyword. For example "SET" matches index 1 or 18, while a keyword missing
// from the table is rejected whatever its payload.
bool kind_matches_payload(std::string_view kind, std::size_t index) {
    for (const KindTag& entry : kind_table()) {
        if (entry.kind == kind) return index == kDeferredPayloadIndex || entry.payload_index == index;
    }
    return false;
}

// Narrows an optional FIRSTOBS or OBS count to int64. An absent value stays absent and a signed
// value passes unchanged. An unsigned value up to INT64_MAX is converted, while
// 9223372036854775808 fails with the label in the message.
Result<std::optional<std::int64_t>> lower_window_value(const std::optional<TypedInteger>& value, std::string_view label) {
    if (!value) return std::optional<std::int64_t>{};
    if (const auto* signed_value = std::get_if<std::int64_t>(&*value)) return std::optional<std::int64_t>{*signed_value};
    const std::uint64_t unsigned_value = std::get<std::uint64_t>(*value);
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(std::string(label) + " value " + std::to_string(unsigned_value) + " is outside the native i64 range");
    }
    return std::optional<std::int64_t>{static_cast<std::int64_t>(unsigned_value)};
}

Result<WhereLiteral> lower_where_value(const TypedJsonValue& value) {
    return std::visit(
        [](const auto& v) -> Result<WhereLiteral> {
            using T = std::decay_t<decltype(v)>;
            // Only the five scalar alternatives carry over into the WHERE literal; any other
            // alternative of the JSON value ends in failure.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                          std::is_same_v<T, std::uint64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, std::string>) {
                return WhereLiteral{v};
            } else {
                return fail("typed WHERE value must be a JSON scalar");
            }
        },
        value.value);
}

// Consumes refs. The first reference whose options fail to lower ends the call with that error and
// discards the references lowered so far.
Result<std::vector<LoweredDatasetReference>> lower_dataset_references(std::vector<TypedDatasetReference>&& refs) {
    std::vector<LoweredDatasetReference> lowered;
    lowered.reserve(refs.size());
    for (TypedDatasetReference& ref : refs) {
        auto options = lower_dataset_options(std::move(ref.options));
        if (!options) return std::unexpected(std::move(options.error()));
        lowered.push_back(LoweredDatasetReference{std::move(ref.name), std::move(*options), std::move(ref.span)});
    }
    return lowered;
}

Result<LoweredAssignmentTarget> lower_assignment_target(TypedAssignmentTarget&& target) {
    // A plain name becomes a NameRef built from the written name. An array element instead keeps
    // its array name as an exact string and lowers its index, with the typed index kept beside it.
    if (auto* name = std::get_if<TypedNameTarget>(&target)) {
        return LoweredAssignmentTarget{LoweredNameTarget{NameRef::from_written(std::move(name->name)), std::move(name->span)}};
    }
    auto& element = std::get<TypedArrayElementTarget>(target);
    auto index = lower_typed_expression(std::move(element.index));
    if (!index) return std::unexpected(std::move(index.error()));
    return LoweredAssignmentTarget{LoweredArrayElementTarget{std::move(element.name), element.delimiter,
                                                             std::move(*index), std::move(element.span)}};
}

Result<LoweredName> lower_name(TypedExpression&& expression) {
    auto* name = std::get_if<TypedName>(&expression.node);
    // Every entry of a name-list payload must be a bare typed name; any other expression fails the
    // whole statement.
    if (name == nullptr) return fail("name-list lowering requires typed name expressions");
    return LoweredName{NameRef::from_written(std::move(name->name)), std::move(expression.span),
                       std::move(expression.origin)};
}

// Keeps only the deferral's span, error kind, native cause, WHERE syntax summary and display text.
DeferredStatementDescriptor describe_deferred(TypedDeferredStatement&& deferred) {
    return DeferredStatementDescriptor{std::move(deferred.span), std::move(deferred.error_kind),
                                       std::move(deferred.native_cause), std::move(deferred.where_syntax_summary),
                                       std::move(deferred.display_text)};
}

// Declared ahead because inline actions recurse into statement lowering.
Result<LoweredStatement> lower_statement(TypedStatement&& statement);

Result<std::optional<LoweredInlineAction>> lower_inline_action(std::optional<TypedInlineAction>&& action) {
    // An absent action is a valid result, not an error.
    if (!action) return std::optional<LoweredInlineAction>{};
    if (auto* deferred = std::get_if<TypedDeferredStatement>(&*action)) {
        return std::optional<LoweredInlineAction>{describe_deferred(std::move(*deferred))};
    }
    // The nested statement goes through the full statement path, including its own
    // keyword-to-payload check, and is then owned through a unique_ptr.
    auto nested = lower_statement(std::move(*std::get<TypedStatementAction>(*action).statement));
    if (!nested) return std::unexpected(std::move(nested.error()));
    return std::optional<LoweredInlineAction>{
        LoweredStatementAction{std::make_unique<LoweredStatement>(std::move(*nested))}};
}

Result<std::optional<LoweredExpression>> lower_optional_expression(std::optional<TypedExpression>&& expression) {
    if (!expression) return std::optional<LoweredExpression>{};
    auto lowered = lower_typed_expression(std::move(*expression));
    if (!lowered) return std::unexpected(std::move(lowered.error()));
    return std::optional<LoweredExpression>{std::move(*lowered)};
}

// Declares var from expr and, if it failed, returns its error from the enclosing function or
// lambda, whose declared Result type accepts the unexpected value. Being a macro it ignores
// namespaces, so the functions after the anonymous namespace use it too, until it is undefined at
// the end of the file.
#define VANTREL_TRY_ASSIGN(var, expr)                                   \
    auto var = (expr);                                                  \
    if (!var) return std::unexpected(std::move(var.error()))

Result<LoweredStatementPayload> lower_payload(TypedStatementPayload&& payload) {
    // Consumes the payload. Each branch builds the matching lowered alternative by type and lowers
    // its parts in the order written, so the first failing part is the error reported; for
    // example, an ASSIGN target is lowered before its value.
    return std::visit(
        [](auto&& typed) -> Result<LoweredStatementPayload> {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, TypedDataPayload>) {
                VANTREL_TRY_ASSIGN(outputs, lower_dataset_references(std::move(typed.outputs)));
                return LoweredStatementPayload{LoweredData{std::move(*outputs)}};
            } else if constexpr (std::is_same_v<T, TypedSourcePayload>) {
                VANTREL_TRY_ASSIGN(refs, lower_dataset_references(std::move(typed.refs)));
                return LoweredStatementPayload{LoweredSource{
                    std::move(*refs),
                    AstStatementOptions{std::move(typed.options.indsname_var), std::move(typed.options.end_var)}}};
            } else if constexpr (std::is_same_v<T, TypedWherePayload>) {
                VANTREL_TRY_ASSIGN(condition, lower_typed_expression(std::move(typed.condition)));
                return LoweredStatementPayload{LoweredWhere{std::move(*condition)}};
            } else if constexpr (std::is_same_v<T, TypedAssignPayload>) {
                VANTREL_TRY_ASSIGN(target, lower_assignment_target(std::move(typed.target)));
                VANTREL_TRY_ASSIGN(value, lower_typed_expression(std::move(typed.value)));
                return LoweredStatementPayload{LoweredAssign{std::move(*target), std::move(*value)}};
            } else if constexpr (std::is_same_v<T, TypedSumPayload>) {
                VANTREL_TRY_ASSIGN(target, lower_assignment_target(std::move(typed.target)));
                VANTREL_TRY_ASSIGN(increment, lower_typed_expression(std::move(typed.increment)));
                return LoweredStatementPayload{LoweredSum{std::move(*target), std::move(*increment)}};
            } else if constexpr (std::is_same_v<T, TypedNameListPayload>) {
                LoweredNameList list;
                list.names.reserve(typed.names.size());
                for (TypedExpression& name : typed.names) {
                    VANTREL_TRY_ASSIGN(lowered, lower_name(std::move(name)));
                    list.names.push_back(std::move(*lowered));
                }
                return LoweredStatementPayload{std::move(list)};
            } else if constexpr (std::is_same_v<T, TypedLabelPayload>) {
                // Nothing from the typed label payload is carried into LoweredLabel.
                return LoweredStatementPayload{LoweredLabel{}};
            } else if constexpr (std::is_same_v<T, TypedRenamePayload>) {
                // Built by range construction from moved pairs. If the same old name appears
                // twice, the unordered map keeps the first entry.
                return LoweredStatementPayload{
                    LoweredRename{RenameMap(std::make_move_iterator(typed.rename_map.begin()),
                                            std::make_move_iterator(typed.rename_map.end()))}};
            } else if constexpr (std::is_same_v<T, TypedOutputPayload>) {
                VANTREL_TRY_ASSIGN(targets, lower_dataset_references(std::move(typed.targets)));
                return LoweredStatementPayload{LoweredOutput{std::move(*targets)}};
            } else if constexpr (std::is_same_v<T, TypedIfPayload>) {
                VANTREL_TRY_ASSIGN(condition, lower_typed_expression(std::move(typed.condition)));
                VANTREL_TRY_ASSIGN(action, lower_inline_action(std::move(typed.then_action)));
                return LoweredStatementPayload{
                    LoweredIf{std::move(*condition), std::move(*action), typed.is_subset, typed.is_then_do}};
            } else if constexpr (std::is_same_v<T, TypedElsePayload>) {
                VANTREL_TRY_ASSIGN(action, lower_inline_action(std::move(typed.action)));
                return LoweredStatementPayload{LoweredElse{std::move(*action)}};
            } else if constexpr (std::is_same_v<T, TypedDoPayload>) {
                // Each DO bound is lowered only when present, start before end.
                VANTREL_TRY_ASSIGN(start, lower_optional_expression(std::move(typed.start)));
                VANTREL_TRY_ASSIGN(end, lower_optional_expression(std::move(typed.end)));
                return LoweredStatementPayload{LoweredDo{std::move(typed.loop_var), std::move(*start), std::move(*end)}};
            } else if constexpr (std::is_same_v<T, TypedArrayPayload>) {
                // Passed through without narrowing, so declared_size stays a typed integer that
                // may be unsigned.
                return LoweredStatementPayload{LoweredArray{std::move(typed.array_name), std::move(typed.variables),
                                                            std::move(typed.span), typed.declared_size,
                                                            typed.wildcard_size, typed.character_array}};
            } else if constexpr (std::is_same_v<T, TypedDeletePayload>) {
                return LoweredStatementPayload{LoweredDelete{}};
            } else if constexpr (std::is_same_v<T, TypedStopPayload>) {
                return LoweredStatementPayload{LoweredStop{}};
            } else if constexpr (std::is_same_v<T, TypedEndPayload>) {
                return LoweredStatementPayload{LoweredEnd{}};
            } else if constexpr (std::is_same_v<T, TypedRunPayload>) {
                return LoweredStatementPayload{LoweredRun{}};
            } else if constexpr (std::is_same_v<T, TypedSkippedPayload>) {
                return LoweredStatementPayload{LoweredSkipped{}};
            } else {
                // Makes the visitor exhaustive: a payload alternative not handled above fails to
                // compile here instead of being dropped.
                static_assert(std::is_same_v<T, TypedDeferredStatement>);
                return LoweredStatementPayload{describe_deferred(std::move(typed))};
            }
        },
        std::move(payload));
}

Result<LoweredStatement> lower_statement(TypedStatement&& statement) {
    // The check runs before anything is moved, so a mismatched statement fails with its payload
    // untouched.
    if (!kind_matches_payload(statement.kind, statement.payload.index())) {
        return fail("typed statement kind " + common::quoted(statement.kind) + " does not match its payload");
    }
    auto payload = lower_payload(std::move(statement.payload));
    if (!payload) return std::unexpected(std::move(payload.error()));
    return LoweredStatement{std::move(statement.kind), std::move(statement.display_text), std::move(statement.span),
                            std::move(statement.origin), std::move(statement.apply_references), std::move(*payload)};
}

}  // namespace

// Copies from the const typed tree rather than moving, recursing through logical operands and
// negation. The first operand that fails aborts the whole condition.
Result<AstWhereExpression> lower_where_expression(const TypedWhereExpression& where) {
    return std::visit(
        [](const auto& typed) -> Result<AstWhereExpression> {
            using T = std::decay_t<decltype(typed)>;
            if constexpr (std::is_same_v<T, TypedWhereComparison>) {
                VANTREL_TRY_ASSIGN(value, lower_where_value(typed.value));
                return AstWhereExpression{AstWhereComparison{typed.column, typed.op, std::move(*value)}};
            } else if constexpr (std::is_same_v<T, TypedWhereNull>) {
                return AstWhereExpression{AstWhereNull{typed.column, typed.negated}};
            } else if constexpr (std::is_same_v<T, TypedWhereLogical>) {
                AstWhereLogical logical{typed.op, {}};
                logical.operands.reserve(typed.operands.size());
                for (const TypedWhereExpression& operand : typed.operands) {
                    VANTREL_TRY_ASSIGN(lowered, lower_where_expression(operand));
                    logical.operands.push_back(std::move(*lowered));
                }
                return AstWhereExpression{std::move(logical)};
            } else {
                // Whatever remains after the comparison, null-test and logical forms is the
                // negation node. Its single operand is lowered and boxed again.
                VANTREL_TRY_ASSIGN(operand, lower_where_expression(*typed.operand));
                return AstWhereExpression{AstWhereNot{Box<AstWhereExpression>(std::move(*operand))}};
            }
        },
        where.node);
}

Result<AstDatasetRefOptions> lower_dataset_options(TypedDatasetOptions&& options) {
    AstDatasetRefOptions lowered;
    lowered.in_var = std::move(options.in_var);
    lowered.keep_vars = std::move(options.keep_vars);
    lowered.drop_vars = std::move(options.drop_vars);
    // The WHERE= tree is copied out of the typed options, since lower_where_expression takes it by
    // const reference.
    if (options.where_expr) {
        VANTREL_TRY_ASSIGN(where, lower_where_expression(*options.where_expr));
        lowered.where_expr = std::move(*where);
    }
    lowered.rename_map = RenameMap(std::make_move_iterator(options.rename_map.begin()),
                                   std::make_move_iterator(options.rename_map.end()));
    // FIRSTOBS is narrowed before OBS, so when both are out of range the FIRSTOBS error is the one
    // reported.
    VANTREL_TRY_ASSIGN(firstobs, lower_window_value(options.firstobs, "FIRSTOBS"));
    lowered.firstobs = *firstobs;
    VANTREL_TRY_ASSIGN(obs, lower_window_value(options.obs, "OBS"));
    lowered.obs = *obs;
    return lowered;
}

Result<LoweredProgram> lower_program(TypedAstPayload&& typed) {
    LoweredProgram program;
    program.output_targets = std::move(typed.output_targets);
    // Output options are lowered before any statement. The map orders keys ascending, and emplace
    // leaves an existing key alone, so a repeated key keeps its first options.
    for (auto& [key, options] : typed.effective_output_options) {
        VANTREL_TRY_ASSIGN(lowered, lower_dataset_options(std::move(options)));
        program.effective_output_options.emplace(key, std::move(*lowered));
    }
    program.statements.reserve(typed.statements.size());
    for (TypedStatement& statement : typed.statements) {
        VANTREL_TRY_ASSIGN(lowered, lower_statement(std::move(statement)));
        program.statements.push_back(std::move(*lowered));
    }
    // These fields are filled only after all lowering has succeeded; an earlier failure returns
    // before reaching them.
    program.default_target = std::move(typed.default_target);
    program.version = typed.version;
    program.suppress_implicit_output = typed.suppress_implicit_output;
    return program;
}

#undef VANTREL_TRY_ASSIGN

}  // namespace vantrel::lowering
