#pragma once
// Growable byte buffers for arrays built here: 64-byte aligned (what Arrow recommends, so consumers may
// use aligned vector loads), geometric growth. Capacity beyond the size is left untouched (so pages a
// column never reaches are never faulted in); growing by resize zeroes the new bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "arrow/array.hpp"

namespace vantrel::arrow {

class Buffer {
public:
    static constexpr std::size_t kAlignment = 64;

    Buffer() = default;
    Buffer(Buffer&&) noexcept = default;
    Buffer& operator=(Buffer&&) noexcept = default;

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) {
            return;
        }
        grow(capacity);
    }
    // Grows with zero bytes, or shrinks.
    void resize(std::size_t size) {
        reserve(size);
        if (size > size_) {
            std::memset(data_.get() + size_, 0, size - size_);
        }
        size_ = size;
    }
    void append_bytes(const void* bytes, std::size_t count) {
        if (count == 0) {
            return;
        }
        reserve(size_ + count);
        std::memcpy(data_.get() + size_, bytes, count);
        size_ += count;
    }
    // Inline for the common case (room left): collectors append one value per row and column.
    template <class T>
    [[gnu::always_inline]] void append(const T& value) {
        if (capacity_ - size_ < sizeof value) [[unlikely]] {
            reserve(size_ + sizeof value);
        }
        std::memcpy(data_.get() + size_, &value, sizeof value);
        size_ += sizeof value;
    }

private:
    [[gnu::noinline]] void grow(std::size_t capacity) {
        std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
        grown = (grown + kAlignment - 1) / kAlignment * kAlignment;
        Storage fresh(static_cast<std::uint8_t*>(::operator new(grown, std::align_val_t{kAlignment})));
        if (size_ > 0) {
            std::memcpy(fresh.get(), data_.get(), size_);
        }
        data_ = std::move(fresh);
        capacity_ = grown;
    }

    struct AlignedFree {
        void operator()(std::uint8_t* bytes) const { ::operator delete(bytes, std::align_val_t{kAlignment}); }
    };
    using Storage = std::unique_ptr<std::uint8_t[], AlignedFree>;
    Storage data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A validity bitmap written element by element; stays unallocated until the first null, since most
// columns have none.
class ValidityBuilder {
public:
    void reserve(std::int64_t length) { reserved_ = length; }
    void append(bool valid) {
        if (!valid && !materialized_) {
            materialize();
        }
        if (materialized_) {
            ensure(length_ + 1);
            if (valid) {
                set_bit(bits_.data(), length_);
            }
        }
        null_count_ += valid ? 0 : 1;
        ++length_;
    }
    std::int64_t length() const { return length_; }
    std::int64_t null_count() const { return null_count_; }
    // The bitmap, or an empty buffer when every element is valid; the builder starts over.
    Buffer finish() {
        Buffer out = std::move(bits_);
        *this = ValidityBuilder();
        return out;
    }

private:
    void ensure(std::int64_t bits) {
        auto bytes = static_cast<std::size_t>(bitmap_bytes(bits));
        if (bytes > bits_.size()) {
            bits_.reserve(static_cast<std::size_t>(bitmap_bytes(reserved_ > bits ? reserved_ : bits)));
            bits_.resize(bytes);
        }
    }
    void materialize() {
        materialized_ = true;
        ensure(length_ + 1);
        for (std::int64_t i = 0; i < length_; ++i) {
            set_bit(bits_.data(), i);
        }
    }
    Buffer bits_;
    std::int64_t length_ = 0;
    std::int64_t null_count_ = 0;
    std::int64_t reserved_ = 0;
    bool materialized_ = false;
};

// A shared zeroed block that stands in for empty data buffers.
const std::uint8_t* empty_buffer_area();

// An array over buffers built here. `buffers` follow the C data interface order. An empty validity
// buffer means no bitmap; other empty buffers point at a shared zeroed block, since some consumers
// refuse a null data pointer even where no byte is read.
ArrayPtr make_owned_array(DataTypePtr type, std::int64_t length, std::int64_t null_count, std::vector<Buffer> buffers,
                          std::vector<ArrayPtr> children = {}, ArrayPtr dictionary = nullptr,
                          std::vector<std::shared_ptr<const void>> also_keep = {});

}  // namespace vantrel::arrow
