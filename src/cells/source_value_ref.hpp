#pragma once
// What a cursor hands out for one cell: a value borrowed from the source view's decode cache, or a
// reference to a nested cell that is never decoded.

#include <variant>

#include "cells/source_cell_ref.hpp"
#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::cells {

class SourceValueRef {
public:
    // The value must outlive this reference (it lives in a source view's decode cache).
    explicit SourceValueRef(const ScalarValue& value) noexcept : value_(&value) {}
    explicit SourceValueRef(SourceCellRef cell) noexcept : value_(std::move(cell)) {}

    bool is_cell() const noexcept { return value_.index() == 1; }
    // Null when the reference is a cell.
    const ScalarValue* value() const noexcept {
        auto* value = std::get_if<0>(&value_);
        return value ? *value : nullptr;
    }
    const SourceCellRef* cell() const noexcept { return std::get_if<1>(&value_); }

    // The borrowed value; a nested cell cannot be read as a value.
    Result<const ScalarValue*> as_scalar() const {
        if (const ScalarValue* scalar = value()) return scalar;
        return fail(cell()->access_error(kScalarConversion));
    }

private:
    std::variant<const ScalarValue*, SourceCellRef> value_;
};

}  // namespace vantrel::cells
