#pragma once
// Random access by (row index, slot) to one imported source. The cursor does not move: the logical
// row passes the row index on every read. Several cursors may share one source view (a dataset read
// twice in one SET statement is imported once).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cells/source_value_ref.hpp"
#include "common/result.hpp"
#include "python/ref.hpp"
#include "source_view/native_source_view.hpp"
#include "sources/execution_source_registry.hpp"
#include "sources/source_id.hpp"

namespace vantrel::row_cursor {

class NativeArrowRowCursor {
public:
    explicit NativeArrowRowCursor(source_view::SourceViewPtr view);

    // Imports the stream into a fresh view; the cursor has no id and no registry yet.
    static Result<std::shared_ptr<NativeArrowRowCursor>> from_arrow_stream(PyObject* object);

    // Refused when the cursor already carries a different id; the same id again is accepted.
    Status assign_source_id(sources::SourceId id);
    // Refused when the handle is empty or its registry is gone; otherwise replaces the held handle.
    Status assign_source_registry(const sources::RegistryWeakPtr& registry);
    // The declared columns must appear in the declared relative order (names compared normalised).
    Status validate_source_slot_order(std::span<const std::string> declared_order) const;

    // A borrowed decoded value, or a cell reference for a nested column.
    Result<cells::SourceValueRef> source_value_at_slot(std::size_t row, std::size_t slot) const;
    // The row loop's path: the borrowed decoded value of a plain cell of a registered cursor, or null
    // when source_value_at_slot must answer (a nested cell, an error).
    const ScalarValue* plain_value_or_null(std::size_t row, std::size_t slot) const {
        return source_id_ ? view_->plain_value_or_null(row, slot) : nullptr;
    }

    const std::vector<std::string>& column_names() const noexcept { return column_names_; }
    const source_view::NativeSourceView& view() const noexcept { return *view_; }
    const source_view::SourceViewPtr& shared_view() const noexcept { return view_; }
    std::size_t row_count() const noexcept { return row_count_; }
    std::optional<sources::SourceId> source_id() const noexcept { return source_id_; }
    const std::optional<sources::RegistryWeakPtr>& registry() const noexcept { return registry_; }

private:
    std::vector<std::string> column_names_;
    source_view::SourceViewPtr view_;
    std::size_t row_count_ = 0;
    std::optional<sources::SourceId> source_id_;
    std::optional<sources::RegistryWeakPtr> registry_;
};

}  // namespace vantrel::row_cursor
