#pragma once
// Arrow logical types as an immutable tree. Types and fields are shared through shared_ptr and never
// changed after construction, so one parsed schema can describe every batch of a stream.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::arrow {

enum class TypeId : std::uint8_t {
    Null,
    Boolean,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float16,
    Float32,
    Float64,
    Binary,
    LargeBinary,
    BinaryView,
    Utf8,
    LargeUtf8,
    Utf8View,
    FixedSizeBinary,
    Decimal32,
    Decimal64,
    Decimal128,
    Decimal256,
    Date32,
    Date64,
    Time32,
    Time64,
    Timestamp,
    Duration,
    Interval,
    List,
    LargeList,
    ListView,
    LargeListView,
    FixedSizeList,
    Struct,
    Map,
    Union,
    Dictionary,
    RunEndEncoded,
};

enum class TimeUnit : std::uint8_t { Second, Millisecond, Microsecond, Nanosecond };
enum class IntervalUnit : std::uint8_t { YearMonth, DayTime, MonthDayNano };
enum class UnionMode : std::uint8_t { Sparse, Dense };

struct DataType;
struct Field;
using DataTypePtr = std::shared_ptr<const DataType>;
using FieldPtr = std::shared_ptr<const Field>;

// Key/value pairs in their stored order (Arrow metadata is an ordered multimap).
using Metadata = std::vector<std::pair<std::string, std::string>>;

struct DataType {
    TypeId id = TypeId::Null;
    // Time32, Time64, Timestamp, Duration.
    TimeUnit unit = TimeUnit::Second;
    IntervalUnit interval_unit = IntervalUnit::YearMonth;
    // Timestamp only; absent when the type carries no zone.
    std::optional<std::string> timezone;
    // FixedSizeBinary byte width, FixedSizeList list size.
    std::int32_t fixed_size = 0;
    // Decimals.
    std::int32_t precision = 0;
    std::int32_t scale = 0;
    // List kinds and Map: one child; Struct and Union: one per member; RunEndEncoded: run ends, values.
    std::vector<FieldPtr> children;
    UnionMode union_mode = UnionMode::Sparse;
    std::vector<std::int8_t> union_type_codes;
    bool keys_sorted = false;  // Map
    // Dictionary: the integer index type and the value type.
    DataTypePtr index_type;
    DataTypePtr value_type;
    bool ordered = false;  // Dictionary
};

struct Field {
    std::string name;
    DataTypePtr type;
    bool nullable = true;
    Metadata metadata;
};

// A stream's or record batch's columns.
struct Schema {
    std::vector<FieldPtr> fields;
    Metadata metadata;
};
using SchemaPtr = std::shared_ptr<const Schema>;

// Deep structural equality: child fields compare by name, type, nullability and metadata.
bool operator==(const DataType& left, const DataType& right);
bool operator==(const Field& left, const Field& right);
bool operator==(const Schema& left, const Schema& right);
bool same_type(const DataTypePtr& left, const DataTypePtr& right);
// Equal in type, nullability and metadata; the names may differ.
bool same_field_ignoring_name(const Field& left, const Field& right);

// ---- type facts ---------------------------------------------------------------------------------
bool is_integer(TypeId id);
bool is_signed_integer(TypeId id);
bool is_floating(TypeId id);
bool is_nested(TypeId id);  // List, LargeList, FixedSizeList, Struct (the kinds carried by reference)
// Bits per value of the main data buffer of fixed-width types (Boolean: 1); 0 for other layouts.
std::int64_t bit_width(const DataType& type);

// ---- factories ----------------------------------------------------------------------------------
// Parameterless types are shared singletons.
DataTypePtr primitive_type(TypeId id);
DataTypePtr null_type();
DataTypePtr boolean_type();
DataTypePtr int8_type();
DataTypePtr int16_type();
DataTypePtr int32_type();
DataTypePtr int64_type();
DataTypePtr uint8_type();
DataTypePtr uint16_type();
DataTypePtr uint32_type();
DataTypePtr uint64_type();
DataTypePtr float16_type();
DataTypePtr float32_type();
DataTypePtr float64_type();
DataTypePtr utf8_type();
DataTypePtr large_utf8_type();
DataTypePtr binary_type();
DataTypePtr large_binary_type();
DataTypePtr date32_type();
DataTypePtr date64_type();
DataTypePtr time32_type(TimeUnit unit);
DataTypePtr time64_type(TimeUnit unit);
DataTypePtr timestamp_type(TimeUnit unit, std::optional<std::string> timezone = std::nullopt);
DataTypePtr duration_type(TimeUnit unit);
DataTypePtr interval_type(IntervalUnit unit);
DataTypePtr fixed_size_binary_type(std::int32_t byte_width);
DataTypePtr decimal_type(TypeId id, std::int32_t precision, std::int32_t scale);
DataTypePtr decimal128_type(std::int32_t precision, std::int32_t scale);
DataTypePtr list_type(FieldPtr item);
DataTypePtr large_list_type(FieldPtr item);
DataTypePtr fixed_size_list_type(FieldPtr item, std::int32_t list_size);
DataTypePtr struct_type(std::vector<FieldPtr> fields);
DataTypePtr map_type(FieldPtr entries, bool keys_sorted = false);
DataTypePtr dictionary_type(DataTypePtr index_type, DataTypePtr value_type, bool ordered = false);

FieldPtr make_field(std::string name, DataTypePtr type, bool nullable = true, Metadata metadata = {});

}  // namespace vantrel::arrow
