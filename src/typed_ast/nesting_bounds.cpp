/*
 * Checks a typed program against two limits before it is accepted: how many DO blocks are open at
 * once and how deep any expression nests once lowered. check_nesting_bounds walks the statement
 * list once. It keeps a counter that block openers raise and END statements lower, and it asks
 * statement_depth for each statement's deepest expression. statement_depth visits the payload and
 * passes expressions to lowered_depth, targets to target_depth and inline actions to action_depth,
 * which recurses back into statement_depth. The first statement past either limit stops the walk,
 * with its index in the message.
 */
#include "typed_ast/nesting_bounds.hpp"

#include <algorithm>
#include <string>
#include <variant>

namespace vantrel::typed_ast {
namespace {

// Merges the lambdas below into one visitor, so std::visit calls the one matching the held
// alternative and the generic lambda takes the rest.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Depth of the expression after lowering. The recursion here follows the JSON nesting, which the
// reader has already bounded; a concatenation adds one level per part beyond the first.
std::size_t lowered_depth(const TypedExpression& expression) {
    // A node counts one level plus its deepest child: (a + b) + c gives 1 + max(1 + max(1, 1), 1)
    // = 3.
    return std::visit(
        Overloaded{
            [](const TypedUnary& unary) { return 1 + lowered_depth(*unary.operand); },
            [](const TypedBinary& binary) {
                return 1 + std::max(lowered_depth(*binary.left), lowered_depth(*binary.right));
            },
            [](const TypedCall& call) {
                std::size_t deepest = 0;
                for (const TypedExpression& argument : call.arguments) {
                    deepest = std::max(deepest, lowered_depth(argument));
                }
                // A call with no arguments counts 1, like a leaf.
                return 1 + deepest;
            },
            [](const TypedSubscript& subscript) {
                return 1 + std::max(lowered_depth(*subscript.base), lowered_depth(*subscript.index));
            },
            [](const TypedConcat& concat) {
                std::size_t deepest = 0;
                for (const TypedExpression& part : concat.parts) {
                    deepest = std::max(deepest, lowered_depth(part));
                }
                // Three parts with deepest 2 give 3 - 1 + 2 = 4. Zero or one part still counts one
                // level, because the size is raised to at least 2.
                return std::max<std::size_t>(concat.parts.size(), 2) - 1 + deepest;
            },
            [](const auto&) -> std::size_t { return 1; },
        },
        expression.node);
}

std::size_t target_depth(const TypedAssignmentTarget& target) {
    const auto* element = std::get_if<TypedArrayElementTarget>(&target);
    // Only an array element target holds an expression, and its index sits one level below the
    // target. A name target adds 0.
    return element == nullptr ? 0 : 1 + lowered_depth(element->index);
}

std::size_t statement_depth(const TypedStatement& statement);

std::size_t action_depth(const std::optional<TypedInlineAction>& action) {
    if (!action) return 0;
    const auto* nested = std::get_if<TypedStatementAction>(&*action);
    // An absent action or a deferred action holds no expression and counts 0.
    return nested == nullptr ? 0 : statement_depth(*nested->statement);
}

// The deepest expression a statement holds, nested inline actions included.
std::size_t statement_depth(const TypedStatement& statement) {
    return std::visit(
        Overloaded{
            [](const TypedWherePayload& where) { return lowered_depth(where.condition); },
            [](const TypedAssignPayload& assign) {
                return std::max(target_depth(assign.target), lowered_depth(assign.value));
            },
            [](const TypedSumPayload& sum) { return std::max(target_depth(sum.target), lowered_depth(sum.increment)); },
            [](const TypedNameListPayload& list) {
                std::size_t deepest = 0;
                for (const TypedExpression& name : list.names) deepest = std::max(deepest, lowered_depth(name));
                return deepest;
            },
            [](const TypedIfPayload& branch) {
                return std::max(lowered_depth(branch.condition), action_depth(branch.then_action));
            },
            [](const TypedElsePayload& otherwise) { return action_depth(otherwise.action); },
            [](const TypedDoPayload& loop) {
                // An absent loop bound counts 0.
                return std::max(loop.start ? lowered_depth(*loop.start) : 0, loop.end ? lowered_depth(*loop.end) : 0);
            },
            [](const auto&) -> std::size_t { return 0; },
        },
        statement.payload);
}

bool action_is_do(const std::optional<TypedInlineAction>& action) {
    if (!action) return false;
    const auto* nested = std::get_if<TypedStatementAction>(&*action);
    // True only for an ELSE whose inline action is a DO statement.
    return nested != nullptr && std::holds_alternative<TypedDoPayload>(nested->statement->payload);
}

// The statements that the statement walker counts as opening and closing a block.
bool opens_block(const TypedStatement& statement) {
    if (const auto* branch = std::get_if<TypedIfPayload>(&statement.payload)) {
        // An IF payload opens a block only under the kinds "IF" or "ELSE IF", and only with THEN
        // DO.
        return branch->is_then_do && (statement.kind == "IF" || statement.kind == "ELSE IF");
    }
    if (const auto* otherwise = std::get_if<TypedElsePayload>(&statement.payload)) {
        return action_is_do(otherwise->action);
    }
    if (std::holds_alternative<TypedDoPayload>(statement.payload) ||
        std::holds_alternative<TypedDeferredStatement>(statement.payload)) {
        // A deferred statement of kind "DO" opens a block just as a typed DO does.
        return statement.kind == "DO";
    }
    return false;
}

bool closes_block(const TypedStatement& statement) {
    // Both the END payload and the kind "END" are required.
    return std::holds_alternative<TypedEndPayload>(statement.payload) && statement.kind == "END";
}

}  // namespace

Status check_nesting_bounds(const TypedAstPayload& program) {
    std::size_t open_blocks = 0;
    for (std::size_t index = 0; index < program.statements.size(); ++index) {
        const TypedStatement& statement = program.statements[index];
        if (opens_block(statement)) {
            // The increment comes before the test, so with a limit of 512 the 513th block open at
            // once fails.
            if (++open_blocks > kMaxBlockNesting) {
                return fail("statements[" + std::to_string(index) + "] opens DO blocks nested deeper than " +
                            std::to_string(kMaxBlockNesting) + " levels");
            }
        } else if (closes_block(statement) && open_blocks > 0) {
            // An END with no open block is ignored, so the counter never wraps below zero.
            --open_blocks;
        }
        // Every statement is checked, block openers included.
        if (statement_depth(statement) > kMaxExpressionDepth) {
            return fail("statements[" + std::to_string(index) + "] holds an expression nested deeper than " +
                        std::to_string(kMaxExpressionDepth) + " levels");
        }
    }
    return {};
}

}  // namespace vantrel::typed_ast
