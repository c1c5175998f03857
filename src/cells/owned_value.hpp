#pragma once
// A value held by the logical row or an output collector: a scalar it owns, or a reference to a
// nested input cell. Copying deep-copies the scalar or copies the reference.

#include <utility>
#include <variant>

#include "cells/source_cell_ref.hpp"
#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::cells {

class OwnedValue {
public:
    OwnedValue() noexcept = default;  // Null
    OwnedValue(ScalarValue value) noexcept : value_(std::move(value)) {}
    OwnedValue(SourceCellRef cell) noexcept : value_(std::in_place_index<1>, std::move(cell)) {}

    bool is_scalar() const noexcept { return value_.index() == 0; }
    bool is_cell() const noexcept { return value_.index() == 1; }
    // Null when the value is a cell reference.
    const ScalarValue* scalar() const noexcept { return std::get_if<0>(&value_); }
    ScalarValue* scalar() noexcept { return std::get_if<0>(&value_); }
    const SourceCellRef* cell() const noexcept { return std::get_if<1>(&value_); }

    // The borrowed scalar; a cell reference cannot be read as a value.
    Result<const ScalarValue*> as_scalar() const {
        if (const ScalarValue* value = scalar()) return value;
        return fail(cell()->access_error(kScalarConversion));
    }

    // Replaces the content; assigning a scalar over a scalar reuses its storage where the kind allows.
    OwnedValue& operator=(ScalarValue value) {
        if (ScalarValue* current = scalar()) {
            *current = std::move(value);
        } else {
            value_.emplace<0>(std::move(value));
        }
        return *this;
    }

private:
    std::variant<ScalarValue, SourceCellRef> value_;
};

}  // namespace vantrel::cells
