/*
 * Holds two passes over the lowered statement list. One finds the END that closes a block by
 * counting nested openers; the other gathers the names of variables the program may write. The END
 * search treats IF THEN DO, ELSE IF THEN DO, ELSE DO and every DO statement, typed or deferred, as
 * openers, so nested blocks pair correctly. The name pass visits each statement once, descends
 * into THEN and ELSE actions, and keeps names in first-seen order without case-insensitive
 * duplicates.
 */
#include "runtime/statement_structure.hpp"

#include <string_view>
#include <unordered_set>

#include "common/normalized_name.hpp"

namespace vantrel::runtime {

using lowering::LoweredStatement;

// True only when the action wraps a non-null statement whose payload is a DO. Assignments and
// other actions after THEN or ELSE are not blocks.
bool inline_action_is_do(const std::optional<lowering::LoweredInlineAction>& action) {
    if (!action) return false;
    const auto* nested = std::get_if<lowering::LoweredStatementAction>(&*action);
    return nested != nullptr && nested->statement != nullptr &&
           std::holds_alternative<lowering::LoweredDo>(nested->statement->payload);
}

namespace {

bool opens_block(const LoweredStatement& statement) {
    if (const auto* if_payload = std::get_if<lowering::LoweredIf>(&statement.payload)) {
        return if_payload->is_then_do && (statement.kind == "IF" || statement.kind == "ELSE IF");
    }
    if (const auto* else_payload = std::get_if<lowering::LoweredElse>(&statement.payload)) {
        return inline_action_is_do(else_payload->action);
    }
    // A deferred DO is still counted, so that its END pairs with it and not with an outer block.
    if (std::holds_alternative<lowering::LoweredDo>(statement.payload) ||
        std::holds_alternative<lowering::DeferredStatementDescriptor>(statement.payload)) {
        return statement.kind == "DO";
    }
    return false;
}

}  // namespace

std::optional<std::size_t> find_typed_matching_end(std::span<const LoweredStatement> statements, std::size_t opening,
                                                   std::size_t limit) {
    if (limit > statements.size()) limit = statements.size();
    // The opening statement counts as depth 1 and is not inspected. Example: DO at 0, IF THEN DO
    // at 1, END at 2 and END at 3 give depth 2 at index 1, back to 1 at index 2, and a return of
    // 3. If no END appears before the clamped limit, the result is nullopt.
    std::size_t depth = 1;
    for (std::size_t index = opening + 1; index < limit; ++index) {
        const LoweredStatement& statement = statements[index];
        if (opens_block(statement)) {
            ++depth;
        } else if (std::holds_alternative<lowering::LoweredEnd>(statement.payload) && statement.kind == "END") {
            if (depth == 1) return index;
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

class MutableNameCollector {
public:
    void add(std::string_view written) {
        std::string_view trimmed = common::trim_white_space(written);
        if (trimmed.empty()) return;
        // Duplicates are detected by upper-cased text, but the first spelling is kept, trimmed: "x
        // " followed by "X" yields one entry, "x".
        if (seen_.insert(common::to_upper(trimmed)).second) names_.emplace_back(trimmed);
    }

    void visit(const LoweredStatement& statement) {
        if (const auto* names = std::get_if<lowering::LoweredNameList>(&statement.payload)) {
            if (statement.kind == "RETAIN") {
                for (const lowering::LoweredName& name : names->names) add(name.name.written);
            }
            return;
        }
        if (const auto* array = std::get_if<lowering::LoweredArray>(&statement.payload)) {
            if (statement.kind == "ARRAY") {
                for (const std::string& variable : array->variables) add(variable);
            }
            return;
        }
        // RETAIN and ARRAY lists are handled above, and a name list or array payload of another
        // kind adds nothing. Every other payload goes to the matching visit_payload overload.
        std::visit([this](const auto& payload) { visit_payload(payload); }, statement.payload);
    }

    std::vector<std::string> take() && { return std::move(names_); }

private:
    // Only plain name targets count. An array element target adds nothing, since its variable is
    // resolved from the index at run time.
    void add_target(const lowering::LoweredAssignmentTarget& target) {
        if (const auto* name = std::get_if<lowering::LoweredNameTarget>(&target)) add(name->name.written);
    }

    void visit_action(const std::optional<lowering::LoweredInlineAction>& action) {
        if (!action) return;
        if (const auto* nested = std::get_if<lowering::LoweredStatementAction>(&*action)) {
            if (nested->statement) visit(*nested->statement);
        }
    }

    void visit_payload(const lowering::LoweredAssign& payload) { add_target(payload.target); }
    void visit_payload(const lowering::LoweredSum& payload) { add_target(payload.target); }
    void visit_payload(const lowering::LoweredIf& payload) { visit_action(payload.then_action); }
    void visit_payload(const lowering::LoweredElse& payload) { visit_action(payload.action); }
    void visit_payload(const lowering::LoweredDo& payload) {
        if (payload.loop_var) add(*payload.loop_var);
    }
    template <class Other>
    void visit_payload(const Other&) {}

    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> collect_typed_mutable_column_names(std::span<const LoweredStatement> statements) {
    MutableNameCollector collector;
    for (const LoweredStatement& statement : statements) {
        collector.visit(statement);
    }
    return std::move(collector).take();
}

}  // namespace vantrel::runtime
