/*
 * Hands out dense ids by appending each cursor to handles_, so an id is also its index, and lookup
 * resolves an id back to its cursor. The prepared MERGE source goes through the same path, and its
 * slot can be filled only once.
 */
#include "sources/execution_source_registry.hpp"

#include <utility>

namespace vantrel::sources {

SourceId ExecutionSourceRegistry::register_source(CursorPtr cursor) {
    SourceId id(handles_.size());
    handles_.push_back(SourceHandle{std::move(cursor), id});
    return id;
}

std::expected<SourceId, SourceRegistryError> ExecutionSourceRegistry::register_prepared_merge(CursorPtr cursor) {
    if (prepared_merge_source_) {
        return std::unexpected(SourceRegistryError::prepared_merge_already_registered());
    }
    // The duplicate check above runs before anything is appended, so a refused second MERGE source
    // leaves handles_ unchanged.
    SourceId id = register_source(std::move(cursor));
    prepared_merge_source_ = id;
    return id;
}

std::expected<CursorPtr, SourceRegistryError> ExecutionSourceRegistry::lookup(SourceId id) const {
    if (const CursorPtr* cursor = find(id)) return *cursor;
    return std::unexpected(SourceRegistryError::unknown_source_id(id));
}

}  // namespace vantrel::sources
