#pragma once
// One Arrow array, imported or built here, addressed through its logical window (offset, length) over
// raw buffers. The memory behind the buffers is kept alive by `keepalive`: the imported root structure
// (released exactly once, when the last array sharing it goes) or the buffers a builder allocated.
// Arrays are immutable and shared through ArrayPtr; slicing shares the buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "arrow/bitmap.hpp"
#include "arrow/data_type.hpp"
#include "common/result.hpp"

namespace vantrel::arrow {

class Array;
using ArrayPtr = std::shared_ptr<const Array>;

struct ArrayParts {
    DataTypePtr type;
    std::int64_t length = 0;
    // -1 when not known yet; computed on first request.
    std::int64_t null_count = -1;
    std::int64_t offset = 0;
    // In C data interface order (validity first for the types that have one); may hold nulls.
    std::vector<const void*> buffers;
    // Children keep their own offsets: element i of a struct is element offset + i of each child.
    std::vector<ArrayPtr> children;
    ArrayPtr dictionary;
    std::shared_ptr<const void> keepalive;
};

class Array {
public:
    explicit Array(ArrayParts parts);

    const DataTypePtr& type() const { return parts_.type; }
    TypeId type_id() const { return parts_.type->id; }
    std::int64_t length() const { return parts_.length; }
    std::int64_t offset() const { return parts_.offset; }
    std::int64_t null_count() const;

    // The validity bitmap (bit offset() is element 0), or null when every element is valid.
    const std::uint8_t* validity() const { return validity_; }
    bool is_valid(std::int64_t index) const {
        return !all_null_ && (validity_ == nullptr || get_bit(validity_, parts_.offset + index));
    }
    bool is_null(std::int64_t index) const { return !is_valid(index); }

    std::size_t buffer_count() const { return parts_.buffers.size(); }
    const void* buffer(std::size_t index) const { return index < parts_.buffers.size() ? parts_.buffers[index] : nullptr; }
    const std::vector<const void*>& buffers() const { return parts_.buffers; }
    const std::vector<ArrayPtr>& children() const { return parts_.children; }
    const ArrayPtr& dictionary() const { return parts_.dictionary; }
    const std::shared_ptr<const void>& keepalive() const { return parts_.keepalive; }

    // The elements [offset, offset + length) of this array as a new array sharing the buffers.
    Result<ArrayPtr> slice(std::int64_t offset, std::int64_t length) const;

private:
    ArrayParts parts_;
    const std::uint8_t* validity_ = nullptr;
    bool all_null_ = false;
    mutable std::int64_t null_count_ = -1;
};

// Whether arrays of this type carry a validity bitmap as their first buffer.
bool has_validity_buffer(TypeId id);

}  // namespace vantrel::arrow
