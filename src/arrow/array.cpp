/*
 * Array derives, from its ArrayParts, the validity bitmap it actually consults and a null count
 * that may be computed lazily. slice copies the parts with a narrower window over the same
 * buffers.
 */
#include "arrow/array.hpp"

#include <string>

namespace vantrel::arrow {

bool has_validity_buffer(TypeId id) {
    return id != TypeId::Null && id != TypeId::Union && id != TypeId::RunEndEncoded;
}

Array::Array(ArrayParts parts) : parts_(std::move(parts)) {
    all_null_ = parts_.type->id == TypeId::Null;
    if (has_validity_buffer(parts_.type->id) && !parts_.buffers.empty()) {
        validity_ = static_cast<const std::uint8_t*>(parts_.buffers[0]);
    }
    if (all_null_) {
        null_count_ = parts_.length;
    } else if (validity_ == nullptr || parts_.null_count == 0) {
        // A bitmap next to a zero null count is not consulted: every element is valid.
        validity_ = nullptr;
        null_count_ = 0;
    } else {
        // This may be -1; the bitmap is then counted over the window on the first null_count()
        // call.
        null_count_ = parts_.null_count;
    }
}

std::int64_t Array::null_count() const {
    if (null_count_ < 0) {
        null_count_ = parts_.length - count_set_bits(validity_, parts_.offset, parts_.length);
    }
    return null_count_;
}

Result<ArrayPtr> Array::slice(std::int64_t offset, std::int64_t length) const {
    // The subtraction keeps offset + length from overflowing: for an array of length 10, offset 4
    // with length 7 fails because 7 > 6.
    if (offset < 0 || length < 0 || offset > parts_.length || length > parts_.length - offset) {
        return fail("slice [" + std::to_string(offset) + ", +" + std::to_string(length) +
                    ") out of range for array of length " + std::to_string(parts_.length));
    }
    ArrayParts sliced = parts_;
    sliced.offset = parts_.offset + offset;
    sliced.length = length;
    // Known counts carry over (zero stays zero, and a Null-type slice of 4 has 4 nulls); otherwise
    // -1 makes the new array recount its own window of the bitmap.
    sliced.null_count = (null_count_ == 0 || all_null_) ? (all_null_ ? length : 0) : -1;
    // Keeps buffer(0) agreeing with validity() when the parent ignored a bitmap beside a zero null
    // count.
    if (validity_ == nullptr && !all_null_ && has_validity_buffer(parts_.type->id) && !sliced.buffers.empty()) {
        sliced.buffers[0] = nullptr;
    }
    return std::make_shared<const Array>(std::move(sliced));
}

}  // namespace vantrel::arrow
