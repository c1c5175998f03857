/*
 * Produces the scalar behind an operand. Owned and literal values come back directly, and row
 * values come from their resolution. Nested cells are rejected with complex_access_message.
 */
#include "expressions/operand.hpp"

#include <string>

namespace vantrel::expressions {

namespace {

const ScalarValue& missing_value() {
    static const ScalarValue value;
    return value;
}

}  // namespace

std::string complex_access_message(std::string_view column, std::string_view context, std::string_view inner) {
    std::string message = "complex access is unsupported for column '";
    message.append(column).append("' during ").append(context).append(": ").append(inner);
    return message;
}

Result<const ScalarValue*> Operand::scalar(std::string_view context) const {
    if (kind_ == Kind::Owned) return &owned_;
    if (kind_ == Kind::Literal) return borrowed_;
    // An unresolved name reads as the static default value, whose address stays valid after
    // return.
    if (!resolved_) return &missing_value();
    const row_view::ResolvedValue& resolved = *resolved_;
    if (const ScalarValue* value = resolved.source_value()) return value;
    if (const cells::SourceCellRef* cell = resolved.source_cell()) {
        return fail(complex_access_message(label_->trimmed, context, cell->access_error(context)));
    }
    // Neither source form applies, so the value is taken to be one stored by the program.
    const cells::OwnedValue* stored = resolved.stored_value();
    if (const ScalarValue* value = stored->scalar()) return value;
    return fail(complex_access_message(label_->trimmed, context, stored->cell()->access_error(cells::kScalarConversion)));
}

}  // namespace vantrel::expressions
