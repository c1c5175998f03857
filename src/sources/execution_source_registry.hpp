#pragma once
// Numbers the input cursors of one execution. The driver, the logical rows and the output collectors
// share the registry; the registry shares the cursors; cursors and cell references point back to it
// only weakly, so dropping the driver's handle releases the whole graph.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "sources/source_id.hpp"
#include "sources/source_registry_error.hpp"

namespace vantrel::row_cursor {
class NativeArrowRowCursor;
}

namespace vantrel::sources {

using CursorPtr = std::shared_ptr<row_cursor::NativeArrowRowCursor>;

struct SourceHandle {
    CursorPtr cursor;
    SourceId source_id;
};

class ExecutionSourceRegistry {
public:
    // Appends the cursor; its id is the number of sources registered before it. Never fails.
    SourceId register_source(CursorPtr cursor);
    // Like register_source, and remembers the id as the prepared MERGE source; a second one is refused
    // and leaves the registry unchanged.
    std::expected<SourceId, SourceRegistryError> register_prepared_merge(CursorPtr cursor);

    std::expected<CursorPtr, SourceRegistryError> lookup(SourceId id) const;
    // The registered cursor without touching its reference count, or null for an unknown id.
    const CursorPtr* find(SourceId id) const noexcept {
        return id.index() < handles_.size() ? &handles_[id.index()].cursor : nullptr;
    }

    std::size_t size() const noexcept { return handles_.size(); }
    const std::vector<SourceHandle>& handles() const noexcept { return handles_; }
    std::optional<SourceId> prepared_merge_source() const noexcept { return prepared_merge_source_; }

private:
    std::optional<SourceId> prepared_merge_source_;
    std::vector<SourceHandle> handles_;
};

using RegistryPtr = std::shared_ptr<ExecutionSourceRegistry>;
using RegistryWeakPtr = std::weak_ptr<ExecutionSourceRegistry>;

}  // namespace vantrel::sources
