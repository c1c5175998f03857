#pragma once
// One side of a binary operator. Names and literals are borrowed (a comparison of two text columns
// copies no text); only subtrees are evaluated into owned values. A borrowed name keeps its trimmed
// spelling as the column label of messages.

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "expressions/scalar_value.hpp"
#include "row_view/resolved_value.hpp"

namespace vantrel::expressions {

class Operand {
public:
    static Operand owned(ScalarValue value) noexcept {
        Operand operand;
        operand.owned_ = std::move(value);
        operand.kind_ = Kind::Owned;
        return operand;
    }
    // `value` must outlive the operand.
    static Operand literal(const ScalarValue& value) noexcept {
        Operand operand;
        operand.borrowed_ = &value;
        operand.kind_ = Kind::Literal;
        return operand;
    }
    // What a name resolved to in the logical row (nothing reads as missing); `name` must outlive it.
    static Operand row_value(const NameRef& name, std::optional<row_view::ResolvedValue> resolved) noexcept {
        Operand operand;
        operand.label_ = &name;
        operand.resolved_ = std::move(resolved);
        operand.kind_ = Kind::RowValue;
        return operand;
    }

    Operand(Operand&&) noexcept = default;
    Operand& operator=(Operand&&) noexcept = default;
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    // The operand as a value for the operation named by `context`. A nested cell cannot be used:
    // "complex access is unsupported for column '{}' during {}: {}".
    Result<const ScalarValue*> scalar(std::string_view context) const;

private:
    enum class Kind : unsigned char { Owned, Literal, RowValue };
    Operand() noexcept = default;

    Kind kind_ = Kind::Owned;
    ScalarValue owned_;
    const ScalarValue* borrowed_ = nullptr;  // the literal
    std::optional<row_view::ResolvedValue> resolved_;
    const NameRef* label_ = nullptr;
};

// "complex access is unsupported for column '{column}' during {context}: {inner}".
std::string complex_access_message(std::string_view column, std::string_view context, std::string_view inner);

}  // namespace vantrel::expressions
