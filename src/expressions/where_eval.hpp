#pragma once
// Dataset WHERE= conditions: small trees of column-against-literal comparisons, missing-value tests
// and logical connectives, evaluated against the output's projected view of the current row.
//
// A condition is compiled once (literals turned into values, column names normalised) so that
// evaluating it per row only resolves names and compares.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"
#include "lowering/lowered_program.hpp"
#include "row_view/logical_row_view.hpp"

namespace vantrel::expressions {

// The context phrase of every conversion and comparison of a WHERE= condition.
inline constexpr std::string_view kDatasetWhereContext = "dataset WHERE=";

struct WhereColumnRef {
    std::string name;        // as written, for messages
    std::string normalized;  // lookup key; empty when the name is blank (resolution then reports it)
};

enum class WhereComparison : unsigned char { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual };

struct CompiledWhere;

struct CompiledWhereComparison {
    WhereColumnRef column;
    WhereComparison op = WhereComparison::Equal;
    ScalarValue literal;
};

struct CompiledWhereMissing {
    WhereColumnRef column;
    bool negated = false;
};

struct CompiledWhereLogical {
    bool is_and = true;
    std::vector<CompiledWhere> operands;
};

struct CompiledWhereNot {
    std::unique_ptr<CompiledWhere> operand;
};

struct CompiledWhere {
    std::variant<CompiledWhereComparison, CompiledWhereMissing, CompiledWhereLogical, CompiledWhereNot> node;
};

CompiledWhere compile_where(const lowering::AstWhereExpression& expression);

// True when the row passes; comparison, conversion and lookup failures end the evaluation.
Result<bool> evaluate_where(const CompiledWhere& condition, const row_view::LogicalRowView& view);

// Compiles and evaluates in one go (for one-off evaluations; routing keeps the compiled form).
Result<bool> evaluate_structured_where_expression(const lowering::AstWhereExpression& expression,
                                                  const row_view::LogicalRowView& view);

// Equality of two possibly absent row values (BY-group boundaries): both absent are equal, one
// absent is not, otherwise the `=` operator decides with `context` in its messages.
Result<bool> optional_logical_values_equal(const std::optional<row_view::ResolvedValue>& left,
                                           const std::optional<row_view::ResolvedValue>& right,
                                           std::string_view left_name, std::string_view right_name,
                                           std::string_view context);

}  // namespace vantrel::expressions
