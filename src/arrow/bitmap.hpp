#pragma once
// Bit and unaligned-load helpers for Arrow buffers. Producers are only advised to align buffers, so
// values are loaded through memcpy, which compiles to a plain load where alignment allows.

#include <bit>
#include <cstdint>
#include <cstring>

namespace vantrel::arrow {

inline bool get_bit(const std::uint8_t* bits, std::int64_t index) {
    return (bits[index >> 3] >> (index & 7)) & 1;
}

inline void set_bit(std::uint8_t* bits, std::int64_t index) { bits[index >> 3] |= std::uint8_t(1u << (index & 7)); }

inline void clear_bit(std::uint8_t* bits, std::int64_t index) {
    bits[index >> 3] &= std::uint8_t(~(1u << (index & 7)));
}

inline void write_bit(std::uint8_t* bits, std::int64_t index, bool value) {
    value ? set_bit(bits, index) : clear_bit(bits, index);
}

template <class T>
inline T load(const void* base, std::int64_t index) {
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(base) + index * static_cast<std::int64_t>(sizeof(T)),
                sizeof(T));
    return value;
}

// Number of set bits among `length` bits starting at bit `offset`.
inline std::int64_t count_set_bits(const std::uint8_t* bits, std::int64_t offset, std::int64_t length) {
    std::int64_t count = 0;
    std::int64_t index = offset;
    const std::int64_t end = offset + length;
    while (index < end && (index & 63) != 0) {
        count += get_bit(bits, index++);
    }
    for (; index + 64 <= end; index += 64) {
        count += std::popcount(load<std::uint64_t>(bits + (index >> 3), 0));
    }
    while (index < end) {
        count += get_bit(bits, index++);
    }
    return count;
}

inline std::int64_t bitmap_bytes(std::int64_t bits) { return (bits + 7) / 8; }

}  // namespace vantrel::arrow
