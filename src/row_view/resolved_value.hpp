#pragma once
// The answer of a name resolution on the logical row. Every case borrows: a source value from the
// source view's decode cache, owned and automatic values from the row's tables. A borrowed value stays
// valid until the row is changed (a write, a clear, a move to another row).

#include <cstdint>
#include <variant>

#include "cells/owned_value.hpp"
#include "cells/source_cell_ref.hpp"
#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::row_view {

class ResolvedValue {
public:
    enum class Kind : std::uint8_t { Source, SourceCell, Owned, Automatic };

    static ResolvedValue source(const ScalarValue& value) noexcept { return ResolvedValue(Kind::Source, &value); }
    static ResolvedValue source_cell(cells::SourceCellRef cell) noexcept {
        return ResolvedValue(Kind::SourceCell, std::move(cell));
    }
    static ResolvedValue owned(const cells::OwnedValue& value) noexcept { return ResolvedValue(Kind::Owned, &value); }
    static ResolvedValue automatic(const cells::OwnedValue& value) noexcept {
        return ResolvedValue(Kind::Automatic, &value);
    }

    Kind kind() const noexcept { return kind_; }

    // Kind::Source: the decoded cell value of the current row; null otherwise.
    const ScalarValue* source_value() const noexcept {
        auto* value = std::get_if<const ScalarValue*>(&value_);
        return value ? *value : nullptr;
    }
    // Kind::SourceCell: the nested cell of the current row; null otherwise.
    const cells::SourceCellRef* source_cell() const noexcept { return std::get_if<cells::SourceCellRef>(&value_); }
    // Kind::Owned and Kind::Automatic: the stored entry; null otherwise.
    const cells::OwnedValue* stored_value() const noexcept {
        auto* value = std::get_if<const cells::OwnedValue*>(&value_);
        return value ? *value : nullptr;
    }

    // The value as a scalar, whatever the case. A nested cell (read from the source, or stored as a
    // reference) fails with the cell's access message for "scalar conversion".
    Result<const ScalarValue*> as_scalar() const {
        if (const ScalarValue* value = source_value()) return value;
        if (const cells::OwnedValue* value = stored_value()) return value->as_scalar();
        return fail(source_cell()->access_error(cells::kScalarConversion));
    }

    // The nested cell behind the value, when there is one (a source cell or a stored reference).
    const cells::SourceCellRef* cell_reference() const noexcept {
        if (const cells::SourceCellRef* cell = source_cell()) return cell;
        if (const cells::OwnedValue* value = stored_value()) return value->cell();
        return nullptr;
    }

    // An owned copy: scalars are copied, cells stay references.
    cells::OwnedValue to_owned() const {
        if (const ScalarValue* value = source_value()) return cells::OwnedValue(*value);
        if (const cells::OwnedValue* value = stored_value()) return *value;
        return cells::OwnedValue(*source_cell());
    }

private:
    ResolvedValue(Kind kind, const ScalarValue* value) noexcept : kind_(kind), value_(value) {}
    ResolvedValue(Kind kind, cells::SourceCellRef cell) noexcept : kind_(kind), value_(std::move(cell)) {}
    ResolvedValue(Kind kind, const cells::OwnedValue* value) noexcept : kind_(kind), value_(value) {}

    Kind kind_;
    std::variant<const ScalarValue*, cells::SourceCellRef, const cells::OwnedValue*> value_;
};

}  // namespace vantrel::row_view
