/*
 * Builds LogicalRowError values, one factory per kind, and renders each as text. Each factory
 * fills only the fields its kind uses and leaves the others at their defaults. message() reads
 * only those same fields, so a field outside its kind carries nothing.
 */
#include "row_view/logical_row_error.hpp"

#include <utility>

namespace vantrel::row_view {

LogicalRowError LogicalRowError::invalid_alias(std::string name, std::string reason) {
    LogicalRowError error;
    error.kind = Kind::InvalidAlias;
    error.name = std::move(name);
    error.reason = std::move(reason);
    return error;
}

// name holds the column, and binding_name holds the binding exactly as it was written.
LogicalRowError LogicalRowError::invalid_binding_name(std::string column_name, std::string binding_name,
                                                      std::string reason) {
    LogicalRowError error;
    error.kind = Kind::InvalidBindingName;
    error.name = std::move(column_name);
    error.binding_name = std::move(binding_name);
    error.reason = std::move(reason);
    return error;
}

// Leaves name empty: the collision is told through the normalised key and both written names.
LogicalRowError LogicalRowError::name_collision(std::string normalized_name, std::string first_name,
                                                std::string second_name) {
    LogicalRowError error;
    error.kind = Kind::NameCollision;
    error.normalized_name = std::move(normalized_name);
    error.first_name = std::move(first_name);
    error.second_name = std::move(second_name);
    return error;
}

LogicalRowError LogicalRowError::invalid_source(std::string column_name, sources::SourceId source_id, std::size_t slot,
                                                std::string reason) {
    LogicalRowError error;
    error.kind = Kind::InvalidSource;
    error.name = std::move(column_name);
    error.source_id = source_id;
    error.slot = slot;
    error.reason = std::move(reason);
    return error;
}

// Carries only the column name; its message says the column cannot be written.
LogicalRowError LogicalRowError::not_visible(std::string column_name) {
    LogicalRowError error;
    error.kind = Kind::NotVisible;
    error.name = std::move(column_name);
    return error;
}

// Fills the same fields as missing_automatic_value; only the kind and its message differ.
LogicalRowError LogicalRowError::missing_owned_value(std::string column_name, std::string binding_name) {
    LogicalRowError error;
    error.kind = Kind::MissingOwnedValue;
    error.name = std::move(column_name);
    error.binding_name = std::move(binding_name);
    return error;
}

LogicalRowError LogicalRowError::missing_automatic_value(std::string column_name, std::string binding_name) {
    LogicalRowError error;
    error.kind = Kind::MissingAutomaticValue;
    error.name = std::move(column_name);
    error.binding_name = std::move(binding_name);
    return error;
}

// Example: a NameCollision of "QTY" between 'qty' and ' QTY ' reads: logical column name collision
// for 'QTY': 'qty' and ' QTY '.
std::string LogicalRowError::message() const {
    switch (kind) {
        case Kind::InvalidAlias:
            return "invalid logical column alias '" + name + "': " + reason;
        case Kind::InvalidBindingName:
            return "invalid binding name '" + binding_name + "' for logical column '" + name + "': " + reason;
        case Kind::NameCollision:
            return "logical column name collision for '" + normalized_name + "': '" + first_name + "' and '" +
                   second_name + "'";
        case Kind::InvalidSource:
            // source_id is shown through its diagnostic() text, and slot is shown as a decimal
            // number.
            return "invalid source binding for logical column '" + name + "' (source_id=" + source_id.diagnostic() +
                   ", slot=" + std::to_string(slot) + "): " + reason;
        case Kind::NotVisible:
            return "logical column '" + name + "' is not visible and cannot be written";
        case Kind::MissingOwnedValue:
            return "owned value for logical column '" + name + "' is missing (binding=" + binding_name + ")";
        case Kind::MissingAutomaticValue:
            return "automatic value for logical column '" + name + "' is missing (binding=" + binding_name + ")";
    }
    // Every enumerator returns inside the switch; this line is reached only by a kind value
    // outside them, and it gives an empty string.
    return {};
}

}  // namespace vantrel::row_view
