/*
 * Each reader holds a pointer to its array and caches the buffer pointers it reads, taken once in
 * a private constructor. A reader can only be built through make(), which runs detail::expect_type
 * first. Every accessor turns the logical index i into the physical position offset + i before
 * loading. Readers do no bounds checks of their own, and nested readers hand back child arrays
 * indexed by physical position.
 */
#pragma once
// Typed, offset-aware access to the values of an Array. Each reader is made from an array of the
// matching type (make() fails otherwise) and then reads element i of the array's logical window, i in
// [0, length). Readers borrow the array: keep the ArrayPtr alive while reading. Imported arrays were
// checked on import, so reads within [0, length) stay inside the buffers the producer declared.

#include <cstdint>
#include <string>
#include <string_view>

#include "arrow/array.hpp"
#include "arrow/bitmap.hpp"
#include "arrow/type_rendering.hpp"
#include "common/result.hpp"

namespace vantrel::arrow {

namespace detail {
// Gives an empty Status on a match, or an error naming the reader and the array's rendered type.
// Every make() passes that error on unchanged.
inline Status expect_type(const Array& array, bool matches, const char* reader) {
    if (!matches) {
        return fail(std::string(reader) + " cannot read an array of type " + render_type(*array.type()));
    }
    return {};
}
}  // namespace detail

// Fixed-width numbers and temporal counts: integers, floats, dates, times, timestamps, durations,
// decimals (T = __int128 for Decimal128).
template <class T>
class PrimitiveReader {
public:
    // Matches on bit width alone, excluding Boolean and FixedSizeBinary, so one reader serves
    // every other type whose width is sizeof(T) * 8 bits and does not tell those types apart.
    static Result<PrimitiveReader> make(const Array& array) {
        const DataType& type = *array.type();
        bool matches = type.id != TypeId::Boolean && type.id != TypeId::FixedSizeBinary &&
                       bit_width(type) == static_cast<std::int64_t>(sizeof(T) * 8);
        if (auto status = detail::expect_type(array, matches, "fixed-width reader"); !status) {
            return std::unexpected(status.error());
        }
        return PrimitiveReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Loads at the physical position: with offset 5, i = 2 reads stored element 7.
    T value(std::int64_t i) const { return load<T>(values_, array_->offset() + i); }
    // Where element i lies (not necessarily aligned for T: read it as bytes).
    const void* address_of(std::int64_t i) const {
        // The byte address is buffer 1 plus (offset + i) * sizeof(T), for example byte 28 for
        // offset 5, i = 2 and a 4-byte T.
        return static_cast<const std::uint8_t*>(values_) + (array_->offset() + i) * static_cast<std::int64_t>(sizeof(T));
    }

private:
    // Buffer 1 holds the values and is cached once here.
    explicit PrimitiveReader(const Array& array) : array_(&array), values_(array.buffer(1)) {}
    const Array* array_;
    const void* values_;
};

class BooleanReader {
public:
    static Result<BooleanReader> make(const Array& array) {
        if (auto status = detail::expect_type(array, array.type_id() == TypeId::Boolean, "boolean reader"); !status) {
            return std::unexpected(status.error());
        }
        return BooleanReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Bits are addressed one by one, so the array's offset need not fall on a byte boundary.
    bool value(std::int64_t i) const { return get_bit(bits_, array_->offset() + i); }

private:
    explicit BooleanReader(const Array& array)
        : array_(&array), bits_(static_cast<const std::uint8_t*>(array.buffer(1))) {}
    const Array* array_;
    const std::uint8_t* bits_;
};

// Utf8 and Binary (OffsetT = int32_t), LargeUtf8 and LargeBinary (OffsetT = int64_t).
template <class OffsetT>
class BinaryReader {
public:
    static Result<BinaryReader> make(const Array& array) {
        TypeId id = array.type_id();
        bool matches = sizeof(OffsetT) == 4 ? (id == TypeId::Utf8 || id == TypeId::Binary)
                                            : (id == TypeId::LargeUtf8 || id == TypeId::LargeBinary);
        if (auto status = detail::expect_type(array, matches, "binary reader"); !status) {
            return std::unexpected(status.error());
        }
        return BinaryReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Loads the offsets at offset + i and offset + i + 1 and returns the data bytes between them.
    // For example, stored offsets 0, 3, 7 give element 1 as bytes [3, 7).
    std::string_view value(std::int64_t i) const {
        OffsetT start = load<OffsetT>(offsets_, array_->offset() + i);
        OffsetT end = load<OffsetT>(offsets_, array_->offset() + i + 1);
        // An empty element returns a default view without forming a pointer into the data buffer.
        if (end == start) {
            return {};
        }
        return std::string_view(data_ + start, static_cast<size_t>(end - start));
    }
    // Where the offset of element i lies (not necessarily aligned), and the bytes offsets point into.
    const void* offset_address(std::int64_t i) const {
        return static_cast<const std::uint8_t*>(offsets_) +
               (array_->offset() + i) * static_cast<std::int64_t>(sizeof(OffsetT));
    }
    // Offsets read through offset_address index this pointer directly.
    const char* bytes() const { return data_; }

private:
    explicit BinaryReader(const Array& array)
        : array_(&array), offsets_(array.buffer(1)), data_(static_cast<const char*>(array.buffer(2))) {}
    const Array* array_;
    const void* offsets_;
    const char* data_;
};

// Utf8View and BinaryView: 16-byte views, short values inline, longer ones in a variadic buffer.
class BinaryViewReader {
public:
    static Result<BinaryViewReader> make(const Array& array) {
        TypeId id = array.type_id();
        bool matches = id == TypeId::Utf8View || id == TypeId::BinaryView;
        if (auto status = detail::expect_type(array, matches, "binary view reader"); !status) {
            return std::unexpected(status.error());
        }
        return BinaryViewReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Layout of each 16-byte view: bytes 0 to 3 hold the size. A size of at most 12 is stored
    // inline from byte 4. A longer value gives a buffer index at byte 8 and a byte offset at byte
    // 12.
    std::string_view value(std::int64_t i) const {
        const char* view = views_ + (array_->offset() + i) * 16;
        std::int32_t size = load<std::int32_t>(view, 0);
        if (size <= 12) {
            return std::string_view(view + 4, static_cast<size_t>(size));
        }
        std::int32_t buffer_index = load<std::int32_t>(view + 8, 0);
        std::int32_t offset = load<std::int32_t>(view + 12, 0);
        // Variadic data buffers start at array buffer 2, so buffer index 1 reads array buffer 3.
        const char* data = static_cast<const char*>(array_->buffer(static_cast<size_t>(2 + buffer_index)));
        return std::string_view(data + offset, static_cast<size_t>(size));
    }

private:
    explicit BinaryViewReader(const Array& array)
        : array_(&array), views_(static_cast<const char*>(array.buffer(1))) {}
    const Array* array_;
    const char* views_;
};

class FixedSizeBinaryReader {
public:
    static Result<FixedSizeBinaryReader> make(const Array& array) {
        bool matches = array.type_id() == TypeId::FixedSizeBinary;
        if (auto status = detail::expect_type(array, matches, "fixed-size binary reader"); !status) {
            return std::unexpected(status.error());
        }
        return FixedSizeBinaryReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    std::int32_t byte_width() const { return width_; }
    std::string_view value(std::int64_t i) const {
        // A zero width gives empty values without using the data pointer.
        if (width_ == 0) {
            return {};
        }
        // For example, width 16, offset 1 and i = 2 read bytes 48 to 63 of buffer 1.
        return std::string_view(data_ + (array_->offset() + i) * width_, static_cast<size_t>(width_));
    }

private:
    explicit FixedSizeBinaryReader(const Array& array)
        : array_(&array), data_(static_cast<const char*>(array.buffer(1))), width_(array.type()->fixed_size) {}
    const Array* array_;
    const char* data_;
    std::int32_t width_;
};

// List and Map (OffsetT = int32_t), LargeList (OffsetT = int64_t): element i holds the child elements
// [start(i), end(i)) of values().
template <class OffsetT>
class ListReader {
public:
    static Result<ListReader> make(const Array& array) {
        TypeId id = array.type_id();
        // Map uses the same layout as List, with 32-bit offsets.
        bool matches = sizeof(OffsetT) == 4 ? (id == TypeId::List || id == TypeId::Map) : id == TypeId::LargeList;
        if (auto status = detail::expect_type(array, matches, "list reader"); !status) {
            return std::unexpected(status.error());
        }
        return ListReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Widened to int64 whatever OffsetT is. The stored offsets are positions in values() as they
    // are and are not rebased to zero.
    std::int64_t start(std::int64_t i) const { return load<OffsetT>(offsets_, array_->offset() + i); }
    std::int64_t end(std::int64_t i) const { return load<OffsetT>(offsets_, array_->offset() + i + 1); }
    const ArrayPtr& values() const { return array_->children()[0]; }

private:
    explicit ListReader(const Array& array) : array_(&array), offsets_(array.buffer(1)) {}
    const Array* array_;
    const void* offsets_;
};

// FixedSizeList: element i holds the child elements [start(i), start(i) + list_size()).
class FixedSizeListReader {
public:
    static Result<FixedSizeListReader> make(const Array& array) {
        bool matches = array.type_id() == TypeId::FixedSizeList;
        if (auto status = detail::expect_type(array, matches, "fixed-size list reader"); !status) {
            return std::unexpected(status.error());
        }
        return FixedSizeListReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    std::int32_t list_size() const { return array_->type()->fixed_size; }
    // Children are laid out densely by physical position: offset 2, i = 1 and list size 4 start at
    // child 12.
    std::int64_t start(std::int64_t i) const { return (array_->offset() + i) * list_size(); }
    const ArrayPtr& values() const { return array_->children()[0]; }

private:
    explicit FixedSizeListReader(const Array& array) : array_(&array) {}
    const Array* array_;
};

// Struct: element i of the struct is element child_index(i) of every member array.
class StructReader {
public:
    static Result<StructReader> make(const Array& array) {
        bool matches = array.type_id() == TypeId::Struct;
        if (auto status = detail::expect_type(array, matches, "struct reader"); !status) {
            return std::unexpected(status.error());
        }
        return StructReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    std::size_t field_count() const { return array_->children().size(); }
    const ArrayPtr& member(std::size_t k) const { return array_->children()[k]; }
    // Member arrays are addressed by the struct's physical position, not by i.
    std::int64_t child_index(std::int64_t i) const { return array_->offset() + i; }
    // The member's elements aligned with the struct's own window.
    Result<ArrayPtr> aligned_member(std::size_t k) const { return member(k)->slice(array_->offset(), array_->length()); }

private:
    explicit StructReader(const Array& array) : array_(&array) {}
    const Array* array_;
};

// Dictionary-encoded arrays: element i is dictionary() element index(i).
class DictionaryReader {
public:
    static Result<DictionaryReader> make(const Array& array) {
        bool matches = array.type_id() == TypeId::Dictionary;
        if (auto status = detail::expect_type(array, matches, "dictionary reader"); !status) {
            return std::unexpected(status.error());
        }
        return DictionaryReader(array);
    }
    std::int64_t length() const { return array_->length(); }
    bool is_null(std::int64_t i) const { return array_->is_null(i); }
    // Widens the stored index to int64, using the index type id cached at construction to pick the
    // load width.
    std::int64_t index(std::int64_t i) const {
        const std::int64_t at = array_->offset() + i;
        switch (index_type_) {
            case TypeId::Int8: return load<std::int8_t>(indices_, at);
            case TypeId::Int16: return load<std::int16_t>(indices_, at);
            case TypeId::Int32: return load<std::int32_t>(indices_, at);
            case TypeId::UInt8: return load<std::uint8_t>(indices_, at);
            case TypeId::UInt16: return load<std::uint16_t>(indices_, at);
            case TypeId::UInt32: return load<std::uint32_t>(indices_, at);
            case TypeId::UInt64: return static_cast<std::int64_t>(load<std::uint64_t>(indices_, at));
            // Int64 and any id not listed above are read as 64-bit signed indices.
            default: return load<std::int64_t>(indices_, at);
        }
    }
    const ArrayPtr& dictionary() const { return array_->dictionary(); }

private:
    explicit DictionaryReader(const Array& array)
        : array_(&array), indices_(array.buffer(1)), index_type_(array.type()->index_type->id) {}
    const Array* array_;
    const void* indices_;
    TypeId index_type_;
};

}  // namespace vantrel::arrow
