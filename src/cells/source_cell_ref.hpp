#pragma once
// A reference to one input cell by (source, row, slot). Cells of nested columns are never decoded;
// they travel through the row and the output collectors as such references and are gathered from
// their Arrow arrays when the output is built. The registry handle is weak: a reference never keeps
// an execution's sources alive.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "sources/execution_source_registry.hpp"
#include "sources/source_id.hpp"

namespace vantrel::arrow {
struct Field;
class Array;
}  // namespace vantrel::arrow

namespace vantrel::cells {

class SourceCellRef {
public:
    // Fails when the registry is gone, the id is unknown or the cell does not exist in the source.
    static Result<SourceCellRef> create(sources::RegistryWeakPtr registry, sources::SourceId source_id,
                                        std::size_t row, std::size_t slot);

    sources::SourceId source_id() const noexcept { return source_id_; }
    std::size_t row() const noexcept { return row_; }
    std::size_t slot() const noexcept { return slot_; }
    const sources::RegistryWeakPtr& registry() const noexcept { return registry_; }

    Result<sources::CursorPtr> cursor() const;
    Result<std::size_t> batch_index() const;
    Result<std::size_t> batch_local_row() const;
    // The slot's column of the row's batch (shared, never copied).
    Result<std::shared_ptr<const arrow::Array>> array() const;
    // The slot's field in the source's schema (shared, never copied).
    Result<std::shared_ptr<const arrow::Field>> field() const;

    // "nested source cell access is unsupported for {operation} (source_id=SourceId(n), row=r, slot=s)".
    std::string access_error(std::string_view operation) const;

    // Same cell of the same registry.
    bool refers_to_same_cell(const SourceCellRef& other) const noexcept;

private:
    SourceCellRef(sources::RegistryWeakPtr registry, sources::SourceId source_id, std::size_t row, std::size_t slot)
        : registry_(std::move(registry)), source_id_(source_id), row_(row), slot_(slot) {}

    sources::RegistryWeakPtr registry_;
    sources::SourceId source_id_;
    std::size_t row_ = 0;
    std::size_t slot_ = 0;
};

// Operation texts of access_error used by the engine.
inline constexpr std::string_view kScalarConversion = "scalar conversion";
inline constexpr std::string_view kRegistryLookup = "registry lookup";

}  // namespace vantrel::cells
