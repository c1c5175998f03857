#pragma once
// Builders of arrays into buffers owned here, one element at a time. finish() hands out the array and
// starts the builder over. Appending allocates only when a buffer grows; reserve() ahead avoids even
// that.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "arrow/buffer.hpp"
#include "arrow/type_rendering.hpp"

namespace vantrel::arrow {

// Fixed-width values: T must match the type's width (int64_t for Int64, Timestamp, Date64, Time64 and
// Duration; int32_t for Date32 and Time32; double for Float64; __int128 for Decimal128; ...).
template <class T>
class PrimitiveBuilder {
public:
    static Result<PrimitiveBuilder> make(DataTypePtr type) {
        bool matches = type->id != TypeId::Boolean && type->id != TypeId::FixedSizeBinary &&
                       bit_width(*type) == static_cast<std::int64_t>(sizeof(T) * 8);
        if (!matches) {
            return fail("fixed-width builder of " + std::to_string(sizeof(T) * 8) + "-bit values cannot build " +
                        render_type(*type));
        }
        return PrimitiveBuilder(std::move(type));
    }
    void reserve(std::int64_t length) {
        validity_.reserve(length);
        values_.reserve(static_cast<std::size_t>(length) * sizeof(T));
    }
    void append(T value) {
        validity_.append(true);
        values_.append(value);
    }
    void append_null() {
        validity_.append(false);
        values_.append(T{});
    }
    std::int64_t length() const { return validity_.length(); }
    ArrayPtr finish() {
        std::int64_t length = validity_.length();
        std::int64_t nulls = validity_.null_count();
        std::vector<Buffer> buffers;
        buffers.push_back(validity_.finish());
        buffers.push_back(std::move(values_));
        values_ = Buffer();
        return make_owned_array(type_, length, nulls, std::move(buffers));
    }

private:
    explicit PrimitiveBuilder(DataTypePtr type) : type_(std::move(type)) {}
    DataTypePtr type_;
    ValidityBuilder validity_;
    Buffer values_;
};

class BooleanBuilder {
public:
    void reserve(std::int64_t length) {
        validity_.reserve(length);
        values_.reserve(static_cast<std::size_t>(bitmap_bytes(length)));
    }
    void append(bool value) {
        grow();
        if (value) {
            set_bit(values_.data(), validity_.length());
        }
        validity_.append(true);
    }
    void append_null() {
        grow();
        validity_.append(false);
    }
    std::int64_t length() const { return validity_.length(); }
    ArrayPtr finish();

private:
    void grow() { values_.resize(static_cast<std::size_t>(bitmap_bytes(validity_.length() + 1))); }
    ValidityBuilder validity_;
    Buffer values_;
};

// Utf8, LargeUtf8, Binary and LargeBinary. Text is copied as given; the caller hands valid UTF-8 for
// the text types.
class BinaryBuilder {
public:
    static Result<BinaryBuilder> make(DataTypePtr type);
    void reserve(std::int64_t length, std::int64_t data_bytes = 0);
    // Fails when the data would outgrow the 32-bit offsets of Utf8 and Binary.
    Status append(std::string_view value);
    void append_null();
    std::int64_t length() const { return validity_.length(); }
    ArrayPtr finish();

private:
    explicit BinaryBuilder(DataTypePtr type);
    void append_offset();
    DataTypePtr type_;
    bool large_;
    ValidityBuilder validity_;
    Buffer offsets_;
    Buffer data_;
};

}  // namespace vantrel::arrow
