/*
 * Implements structural equality, per-type facts and factories for the immutable type tree.
 * Equality descends recursively: operator== on types compares only the parameters that matter for
 * each TypeId and reaches child fields through same_children. The Field comparison there calls
 * same_type, which short-circuits on shared pointers before comparing contents. Factories build a
 * fresh DataType for every parameterized type, while parameterless ones come from a table built on
 * first use.
 */
#include "arrow/data_type.hpp"

#include <array>

namespace vantrel::arrow {
namespace {

// Fields are compared pairwise by position, so the same members in another order count as unequal.
bool same_children(const std::vector<FieldPtr>& left, const std::vector<FieldPtr>& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        if (!(*left[i] == *right[i])) {
            return false;
        }
    }
    return true;
}

// Turns a filled-in DataType into the shared const form that every factory returns.
DataTypePtr make_type(DataType type) { return std::make_shared<const DataType>(std::move(type)); }

DataTypePtr make_simple(TypeId id) {
    DataType type;
    type.id = id;
    return make_type(std::move(type));
}

DataTypePtr make_with_unit(TypeId id, TimeUnit unit) {
    DataType type;
    type.id = id;
    type.unit = unit;
    return make_type(std::move(type));
}

}  // namespace

// Pointer identity is checked first, which makes shared singletons and reused children cheap to
// compare; two nulls are equal, one null is not.
bool same_type(const DataTypePtr& left, const DataTypePtr& right) {
    if (left == right) {
        return true;
    }
    if (!left || !right) {
        return false;
    }
    return *left == *right;
}

bool operator==(const DataType& left, const DataType& right) {
    // Same object: no need to walk the children.
    if (&left == &right) {
        return true;
    }
    if (left.id != right.id) {
        return false;
    }
    // Each case compares only the fields its kind uses. For example, two Int32 types with
    // different unit values still compare equal, because unit is ignored outside the time kinds.
    switch (left.id) {
        case TypeId::Time32:
        case TypeId::Time64:
        case TypeId::Duration:
            return left.unit == right.unit;
        case TypeId::Timestamp:
            // The timezone must match exactly, including presence: an absent zone differs from any
            // present one.
            return left.unit == right.unit && left.timezone == right.timezone;
        case TypeId::Interval:
            return left.interval_unit == right.interval_unit;
        case TypeId::FixedSizeBinary:
            return left.fixed_size == right.fixed_size;
        case TypeId::Decimal32:
        case TypeId::Decimal64:
        case TypeId::Decimal128:
        case TypeId::Decimal256:
            return left.precision == right.precision && left.scale == right.scale;
        case TypeId::FixedSizeList:
            return left.fixed_size == right.fixed_size && same_children(left.children, right.children);
        case TypeId::Map:
            return left.keys_sorted == right.keys_sorted && same_children(left.children, right.children);
        case TypeId::Union:
            // Type codes compare element by element in order, and so do the children.
            return left.union_mode == right.union_mode && left.union_type_codes == right.union_type_codes &&
                   same_children(left.children, right.children);
        case TypeId::List:
        case TypeId::LargeList:
        case TypeId::ListView:
        case TypeId::LargeListView:
        case TypeId::Struct:
        case TypeId::RunEndEncoded:
            return same_children(left.children, right.children);
        case TypeId::Dictionary:
            // Index and value types go through same_type, since they are pointers that may be
            // null.
            return left.ordered == right.ordered && same_type(left.index_type, right.index_type) &&
                   same_type(left.value_type, right.value_type);
        // Parameterless kinds such as Int64, Utf8 or Date32 are equal on id alone.
        default:
            return true;
    }
}

bool same_field_ignoring_name(const Field& left, const Field& right) {
    // Metadata compares as an ordered vector, so the same pairs in a different order count as
    // different.
    return left.nullable == right.nullable && left.metadata == right.metadata && same_type(left.type, right.type);
}

bool operator==(const Field& left, const Field& right) {
    return left.name == right.name && same_field_ignoring_name(left, right);
}

bool operator==(const Schema& left, const Schema& right) {
    return left.metadata == right.metadata && same_children(left.fields, right.fields);
}

// These range checks rely on the TypeId declaration order, where Int8..Int64 and then
// UInt8..UInt64 sit together; reordering the enum changes the results.
bool is_integer(TypeId id) { return id >= TypeId::Int8 && id <= TypeId::UInt64; }

bool is_signed_integer(TypeId id) { return id >= TypeId::Int8 && id <= TypeId::Int64; }

bool is_floating(TypeId id) { return id == TypeId::Float16 || id == TypeId::Float32 || id == TypeId::Float64; }

bool is_nested(TypeId id) {
    // Only these four kinds count; ListView, Map, Union and the other nested kinds return false.
    return id == TypeId::List || id == TypeId::LargeList || id == TypeId::FixedSizeList || id == TypeId::Struct;
}

std::int64_t bit_width(const DataType& type) {
    switch (type.id) {
        case TypeId::Boolean:
            return 1;
        case TypeId::Int8:
        case TypeId::UInt8:
            return 8;
        case TypeId::Int16:
        case TypeId::UInt16:
        case TypeId::Float16:
            return 16;
        case TypeId::Int32:
        case TypeId::UInt32:
        case TypeId::Float32:
        case TypeId::Date32:
        case TypeId::Time32:
        case TypeId::Decimal32:
            return 32;
        case TypeId::Int64:
        case TypeId::UInt64:
        case TypeId::Float64:
        case TypeId::Date64:
        case TypeId::Time64:
        case TypeId::Timestamp:
        case TypeId::Duration:
        case TypeId::Decimal64:
            return 64;
        case TypeId::Decimal128:
            return 128;
        case TypeId::Decimal256:
            return 256;
        case TypeId::Interval:
            switch (type.interval_unit) {
                case IntervalUnit::YearMonth:
                    return 32;
                case IntervalUnit::DayTime:
                    return 64;
                case IntervalUnit::MonthDayNano:
                    return 128;
            }
            // Reached only for an IntervalUnit outside the three listed values.
            return 0;
        case TypeId::FixedSizeBinary:
            // The width is widened to 64 bits before multiplying; for example, a width of 16 bytes
            // gives 128 bits.
            return std::int64_t{type.fixed_size} * 8;
        default:
            return 0;
    }
}

DataTypePtr primitive_type(TypeId id) {
    // Built once: parameterless types are shared by every schema that mentions them.
    static const auto table = [] {
        // The table is sized by the last enumerator, RunEndEncoded, so every TypeId indexes inside
        // it; slots not listed stay null.
        std::array<DataTypePtr, static_cast<size_t>(TypeId::RunEndEncoded) + 1> types{};
        for (TypeId id : {TypeId::Null, TypeId::Boolean, TypeId::Int8, TypeId::Int16, TypeId::Int32, TypeId::Int64,
                          TypeId::UInt8, TypeId::UInt16, TypeId::UInt32, TypeId::UInt64, TypeId::Float16,
                          TypeId::Float32, TypeId::Float64, TypeId::Binary, TypeId::LargeBinary,
                          TypeId::BinaryView, TypeId::Utf8, TypeId::LargeUtf8, TypeId::Utf8View, TypeId::Date32,
                          TypeId::Date64}) {
            types[static_cast<size_t>(id)] = make_simple(id);
        }
        return types;
    }();
    // The table entry is copied, so callers share the singleton's ownership. An id with no entry,
    // such as Time32, Decimal128 or Struct, gets a fresh default type on each call, with its
    // parameters zero or empty.
    auto type = table[static_cast<size_t>(id)];
    return type ? type : make_simple(id);
}

DataTypePtr null_type() { return primitive_type(TypeId::Null); }
DataTypePtr boolean_type() { return primitive_type(TypeId::Boolean); }
DataTypePtr int8_type() { return primitive_type(TypeId::Int8); }
DataTypePtr int16_type() { return primitive_type(TypeId::Int16); }
DataTypePtr int32_type() { return primitive_type(TypeId::Int32); }
DataTypePtr int64_type() { return primitive_type(TypeId::Int64); }
DataTypePtr uint8_type() { return primitive_type(TypeId::UInt8); }
DataTypePtr uint16_type() { return primitive_type(TypeId::UInt16); }
DataTypePtr uint32_type() { return primitive_type(TypeId::UInt32); }
DataTypePtr uint64_type() { return primitive_type(TypeId::UInt64); }
DataTypePtr float16_type() { return primitive_type(TypeId::Float16); }
DataTypePtr float32_type() { return primitive_type(TypeId::Float32); }
DataTypePtr float64_type() { return primitive_type(TypeId::Float64); }
DataTypePtr utf8_type() { return primitive_type(TypeId::Utf8); }
DataTypePtr large_utf8_type() { return primitive_type(TypeId::LargeUtf8); }
DataTypePtr binary_type() { return primitive_type(TypeId::Binary); }
DataTypePtr large_binary_type() { return primitive_type(TypeId::LargeBinary); }
DataTypePtr date32_type() { return primitive_type(TypeId::Date32); }
DataTypePtr date64_type() { return primitive_type(TypeId::Date64); }
// Unit-carrying types are built fresh on each call, so two calls give equal but distinct objects.
DataTypePtr time32_type(TimeUnit unit) { return make_with_unit(TypeId::Time32, unit); }
DataTypePtr time64_type(TimeUnit unit) { return make_with_unit(TypeId::Time64, unit); }
DataTypePtr duration_type(TimeUnit unit) { return make_with_unit(TypeId::Duration, unit); }

DataTypePtr timestamp_type(TimeUnit unit, std::optional<std::string> timezone) {
    DataType type;
    type.id = TypeId::Timestamp;
    type.unit = unit;
    type.timezone = std::move(timezone);
    return make_type(std::move(type));
}

DataTypePtr interval_type(IntervalUnit unit) {
    DataType type;
    type.id = TypeId::Interval;
    type.interval_unit = unit;
    return make_type(std::move(type));
}

DataTypePtr fixed_size_binary_type(std::int32_t byte_width) {
    DataType type;
    type.id = TypeId::FixedSizeBinary;
    type.fixed_size = byte_width;
    return make_type(std::move(type));
}

// One factory serves every decimal width; the id picks the width, so Decimal128 gives a bit_width
// of 128.
DataTypePtr decimal_type(TypeId id, std::int32_t precision, std::int32_t scale) {
    DataType type;
    type.id = id;
    type.precision = precision;
    type.scale = scale;
    return make_type(std::move(type));
}

DataTypePtr decimal128_type(std::int32_t precision, std::int32_t scale) {
    return decimal_type(TypeId::Decimal128, precision, scale);
}

namespace {
// fixed_size stays 0 for List and LargeList, which operator== ignores for them; FixedSizeList
// stores its list size there.
DataTypePtr make_list_like(TypeId id, FieldPtr item, std::int32_t list_size = 0) {
    DataType type;
    type.id = id;
    type.fixed_size = list_size;
    type.children.push_back(std::move(item));
    return make_type(std::move(type));
}
}  // namespace

DataTypePtr list_type(FieldPtr item) { return make_list_like(TypeId::List, std::move(item)); }
DataTypePtr large_list_type(FieldPtr item) { return make_list_like(TypeId::LargeList, std::move(item)); }
DataTypePtr fixed_size_list_type(FieldPtr item, std::int32_t list_size) {
    return make_list_like(TypeId::FixedSizeList, std::move(item), list_size);
}

// Field order is kept as given and is significant for equality.
DataTypePtr struct_type(std::vector<FieldPtr> fields) {
    DataType type;
    type.id = TypeId::Struct;
    type.children = std::move(fields);
    return make_type(std::move(type));
}

// The entries field is stored as the only child; Map equality compares it together with
// keys_sorted.
DataTypePtr map_type(FieldPtr entries, bool keys_sorted) {
    DataType type;
    type.id = TypeId::Map;
    type.keys_sorted = keys_sorted;
    type.children.push_back(std::move(entries));
    return make_type(std::move(type));
}

// Index and value types are stored as pointers rather than children, so equality reaches them
// through same_type.
DataTypePtr dictionary_type(DataTypePtr index_type, DataTypePtr value_type, bool ordered) {
    DataType type;
    type.id = TypeId::Dictionary;
    type.index_type = std::move(index_type);
    type.value_type = std::move(value_type);
    type.ordered = ordered;
    return make_type(std::move(type));
}

// Fields are immutable once made, and the type is shared by pointer.
FieldPtr make_field(std::string name, DataTypePtr type, bool nullable, Metadata metadata) {
    return std::make_shared<const Field>(Field{std::move(name), std::move(type), nullable, std::move(metadata)});
}

}  // namespace vantrel::arrow
