#pragma once
// Name rules of the logical row: columns are found by their normalised name (surrounding White_Space
// removed, then upper-cased), bindings must already be in that form.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells/owned_value.hpp"
#include "row_view/column_binding.hpp"
#include "row_view/logical_row_error.hpp"
#include "row_view/name_table.hpp"

namespace vantrel::row_view {

template <class T>
using RowResult = std::expected<T, LogicalRowError>;

// The normalised name; InvalidAlias ("logical name must not be empty") when nothing is left.
RowResult<std::string> normalize_logical_name(std::string_view name);

// A binding name must be non-empty and equal to its own normalised form.
RowResult<void> validate_binding_name(std::string_view column_name, std::string_view binding_name);

// The map normalised name -> position, or the first bad name, collision or binding.
RowResult<NameMap<std::size_t>> validate_columns(std::span<const LogicalColumn> columns);

using NamedValues = std::vector<std::pair<std::string, cells::OwnedValue>>;

// The same values keyed by normalised name, in the given order; a collision names both keys as
// "{label}:{key}".
RowResult<NamedValues> normalize_value_map(const NamedValues& values, std::string_view label);

inline LogicalRowError invalid_source(std::string column_name, sources::SourceId source_id, std::size_t slot,
                                      std::string reason) {
    return LogicalRowError::invalid_source(std::move(column_name), source_id, slot, std::move(reason));
}

}  // namespace vantrel::row_view
