/*
 * Turns builder-owned buffers into an immutable Array. The buffers move into one shared storage
 * block, and the array records raw pointers into them. That block becomes the array's keepalive,
 * so the pointers stay valid as long as anyone holds the array.
 */
#include "arrow/buffer.hpp"

namespace vantrel::arrow {
namespace {

struct OwnedStorage {
    std::vector<Buffer> buffers;
    std::vector<std::shared_ptr<const void>> also_keep;
};

alignas(64) const std::uint8_t kEmptyArea[64] = {};

}  // namespace

const std::uint8_t* empty_buffer_area() { return kEmptyArea; }

ArrayPtr make_owned_array(DataTypePtr type, std::int64_t length, std::int64_t null_count, std::vector<Buffer> buffers,
                          std::vector<ArrayPtr> children, ArrayPtr dictionary,
                          std::vector<std::shared_ptr<const void>> also_keep) {
    auto storage = std::make_shared<OwnedStorage>();
    storage->buffers = std::move(buffers);
    storage->also_keep = std::move(also_keep);
    ArrayParts parts;
    parts.type = std::move(type);
    parts.length = length;
    parts.null_count = null_count;
    parts.offset = 0;
    const bool first_is_validity = has_validity_buffer(parts.type->id);
    for (size_t i = 0; i < storage->buffers.size(); ++i) {
        auto& buffer = storage->buffers[i];
        if (!buffer.empty()) {
            parts.buffers.push_back(buffer.data());
        } else {
            // Only slot 0 of a type with a validity buffer becomes null, which means no bitmap.
            // For example, an all-valid Int64 column gives {nullptr, values}, while an empty
            // values buffer gets the zeroed area.
            parts.buffers.push_back(i == 0 && first_is_validity ? nullptr : kEmptyArea);
        }
    }
    parts.children = std::move(children);
    parts.dictionary = std::move(dictionary);
    parts.keepalive = std::move(storage);
    return std::make_shared<const Array>(std::move(parts));
}

}  // namespace vantrel::arrow
