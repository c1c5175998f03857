/*
 * Finishes Boolean and binary-family builders and keeps the binary builder's offset bookkeeping. A
 * binary builder holds one more offset than elements: the constructor and each finish() write the
 * leading zero offset, and every append or null writes the end offset of the data so far.
 */
#include "arrow/builders.hpp"

namespace vantrel::arrow {

ArrayPtr BooleanBuilder::finish() {
    std::int64_t length = validity_.length();
    std::int64_t nulls = validity_.null_count();
    std::vector<Buffer> buffers;
    buffers.push_back(validity_.finish());
    buffers.push_back(std::move(values_));
    // A defaulted Buffer move leaves size and capacity behind in the source, so the buffer is
    // reassigned before the builder is reused.
    values_ = Buffer();
    return make_owned_array(boolean_type(), length, nulls, std::move(buffers));
}

Result<BinaryBuilder> BinaryBuilder::make(DataTypePtr type) {
    TypeId id = type->id;
    if (id != TypeId::Utf8 && id != TypeId::LargeUtf8 && id != TypeId::Binary && id != TypeId::LargeBinary) {
        return fail("binary builder cannot build " + render_type(*type));
    }
    return BinaryBuilder(std::move(type));
}

BinaryBuilder::BinaryBuilder(DataTypePtr type)
    : type_(std::move(type)), large_(type_->id == TypeId::LargeUtf8 || type_->id == TypeId::LargeBinary) {
    append_offset();
}

void BinaryBuilder::reserve(std::int64_t length, std::int64_t data_bytes) {
    validity_.reserve(length);
    offsets_.reserve(static_cast<std::size_t>(length + 1) * (large_ ? 8 : 4));
    data_.reserve(static_cast<std::size_t>(data_bytes));
}

void BinaryBuilder::append_offset() {
    if (large_) {
        offsets_.append(static_cast<std::int64_t>(data_.size()));
    } else {
        offsets_.append(static_cast<std::int32_t>(data_.size()));
    }
}

Status BinaryBuilder::append(std::string_view value) {
    // The check is written as a subtraction so that it cannot itself overflow. For example, with
    // 2147483600 bytes stored, a 47-byte value passes and a 48-byte value fails.
    if (!large_ && value.size() > std::numeric_limits<std::int32_t>::max() - data_.size()) {
        return fail("binary data of " + render_type(*type_) + " column would exceed 2147483647 bytes");
    }
    data_.append_bytes(value.data(), value.size());
    append_offset();
    validity_.append(true);
    return {};
}

void BinaryBuilder::append_null() {
    append_offset();
    validity_.append(false);
}

ArrayPtr BinaryBuilder::finish() {
    std::int64_t length = validity_.length();
    std::int64_t nulls = validity_.null_count();
    std::vector<Buffer> buffers;
    buffers.push_back(validity_.finish());
    buffers.push_back(std::move(offsets_));
    buffers.push_back(std::move(data_));
    offsets_ = Buffer();
    data_ = Buffer();
    // Restarts the offsets with a zero, so the next batch keeps the one-more-offset rule.
    append_offset();
    return make_owned_array(type_, length, nulls, std::move(buffers));
}

}  // namespace vantrel::arrow
