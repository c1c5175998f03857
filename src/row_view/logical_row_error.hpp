#pragma once
// The logical row's error. Callers embed message() in their own diagnostics and errors.

#include <cstddef>
#include <string>

#include "sources/source_id.hpp"

namespace vantrel::row_view {

struct LogicalRowError {
    enum class Kind {
        InvalidAlias,           // name, reason
        InvalidBindingName,     // name (column), binding_name, reason
        NameCollision,          // normalized_name, first_name, second_name
        InvalidSource,          // name (column), source_id, slot, reason
        NotVisible,             // name
        MissingOwnedValue,      // name (column), binding_name
        MissingAutomaticValue,  // name (column), binding_name
    };

    Kind kind = Kind::InvalidAlias;
    std::string name;
    std::string binding_name;
    std::string normalized_name;
    std::string first_name;
    std::string second_name;
    sources::SourceId source_id;
    std::size_t slot = 0;
    std::string reason;

    static LogicalRowError invalid_alias(std::string name, std::string reason);
    static LogicalRowError invalid_binding_name(std::string column_name, std::string binding_name, std::string reason);
    static LogicalRowError name_collision(std::string normalized_name, std::string first_name, std::string second_name);
    static LogicalRowError invalid_source(std::string column_name, sources::SourceId source_id, std::size_t slot,
                                          std::string reason);
    static LogicalRowError not_visible(std::string column_name);
    static LogicalRowError missing_owned_value(std::string column_name, std::string binding_name);
    static LogicalRowError missing_automatic_value(std::string column_name, std::string binding_name);

    std::string message() const;
};

}  // namespace vantrel::row_view
