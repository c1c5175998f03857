#pragma once
// The registry's own error: an id it never handed out, or a second prepared MERGE source.

#include <string>

#include "sources/source_id.hpp"

namespace vantrel::sources {

struct SourceRegistryError {
    enum class Kind { UnknownSourceId, PreparedMergeAlreadyRegistered };

    Kind kind = Kind::UnknownSourceId;
    SourceId source_id;  // UnknownSourceId only

    static SourceRegistryError unknown_source_id(SourceId id) { return {Kind::UnknownSourceId, id}; }
    static SourceRegistryError prepared_merge_already_registered() { return {Kind::PreparedMergeAlreadyRegistered, {}}; }

    std::string message() const {
        if (kind == Kind::UnknownSourceId) return "invalid source id: " + source_id.diagnostic();
        return "prepared MERGE source is already registered";
    }
};

}  // namespace vantrel::sources
