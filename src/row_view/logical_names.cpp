/*
 * Applies the logical row's name rules. It turns a written name into its normalised key, checks
 * binding names, builds the column index for a column list and rekeys value lists. Each check
 * returns the first LogicalRowError it meets and stops there.
 */
#include "row_view/logical_names.hpp"

#include "common/normalized_name.hpp"

namespace vantrel::row_view {

// A name made only of white space normalises to empty and is refused; the error keeps the name as
// written.
RowResult<std::string> normalize_logical_name(std::string_view name) {
    std::string normalized = common::normalize_name(name);
    if (normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_alias(std::string(name), "logical name must not be empty"));
    }
    return normalized;
}

// Example: "QTY" passes, while "qty" and " QTY" both normalise to "QTY", differ from their own
// text and are refused.
RowResult<void> validate_binding_name(std::string_view column_name, std::string_view binding_name) {
    std::string normalized = common::normalize_name(binding_name);
    if (normalized.empty()) {
        return std::unexpected(LogicalRowError::invalid_binding_name(std::string(column_name), std::string(binding_name),
                                                                     "binding name must not be empty"));
    }
    if (normalized != binding_name) {
        return std::unexpected(LogicalRowError::invalid_binding_name(std::string(column_name), std::string(binding_name),
                                                                     "binding name must already be normalized"));
    }
    return {};
}

namespace {

// Source bindings carry no name, so validate_columns checks no binding for them.
const std::string* binding_name_of(const ColumnBinding& binding) {
    if (auto* owned = std::get_if<OwnedBinding>(&binding)) return &owned->binding_name;
    if (auto* automatic = std::get_if<AutomaticBinding>(&binding)) return &automatic->binding_name;
    return nullptr;
}

}  // namespace

RowResult<NameMap<std::size_t>> validate_columns(std::span<const LogicalColumn> columns) {
    NameMap<std::size_t> index;
    index.reserve(columns.size());
    for (std::size_t position = 0; position < columns.size(); ++position) {
        const LogicalColumn& column = columns[position];
        auto normalized = normalize_logical_name(column.name);
        if (!normalized) return std::unexpected(std::move(normalized.error()));
        // try_emplace leaves the earlier entry in place, so a collision reports the first column's
        // written name and then the current one, e.g. 'qty' and ' QTY ' under "QTY".
        auto [it, inserted] = index.try_emplace(std::move(*normalized), position);
        if (!inserted) {
            return std::unexpected(
                LogicalRowError::name_collision(it->first, columns[it->second].name, column.name));
        }
        if (const std::string* binding_name = binding_name_of(column.binding)) {
            if (auto valid = validate_binding_name(column.name, *binding_name); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
        }
    }
    return index;
}

RowResult<NamedValues> normalize_value_map(const NamedValues& values, std::string_view label) {
    NamedValues normalized_values;
    normalized_values.reserve(values.size());
    NameMap<std::size_t> written_keys;  // normalised key -> position of the key as written
    for (std::size_t position = 0; position < values.size(); ++position) {
        const auto& [key, value] = values[position];
        auto normalized = normalize_logical_name(key);
        if (!normalized) return std::unexpected(std::move(normalized.error()));
        // The key is copied, not moved, because the normalised name is still needed for
        // emplace_back below.
        auto [it, inserted] = written_keys.try_emplace(*normalized, position);
        if (!inserted) {
            // Example with label "owned": keys "a" and " A" both give "A" and are reported as
            // "owned:a" and "owned: A".
            std::string prefix = std::string(label) + ":";
            return std::unexpected(
                LogicalRowError::name_collision(*normalized, prefix + values[it->second].first, prefix + key));
        }
        normalized_values.emplace_back(std::move(*normalized), value);
    }
    return normalized_values;
}

}  // namespace vantrel::row_view
