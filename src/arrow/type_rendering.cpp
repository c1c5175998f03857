/*
 * Builds the debug text of data types and fields by appending into one string. append_type writes
 * the type's name and then, by type kind, its parameters. append_field wraps a type in a Field
 * block with its name, nullability and metadata. The two call each other for nested types, so a
 * list of structs renders its child fields, and their types, in place. Missing children or null
 * type pointers render as nothing, leaving the surrounding punctuation.
 */
#include "arrow/type_rendering.hpp"

#include "common/quoted_text.hpp"


namespace vantrel::arrow {
namespace {

// Declared ahead because append_field and append_type call each other.
void append_type(std::string& out, const DataType& type);

// A nullable field named a of type Int64 with no metadata gives Field { name: "a", data_type:
// Int64, nullable: true, metadata: {} }; the name and the metadata keys and values are quoted by
// append_quoted.
void append_field(std::string& out, const Field& field) {
    out += "Field { name: ";
    common::append_quoted(out, field.name);
    out += ", data_type: ";
    if (field.type) {
        append_type(out, *field.type);
    }
    out += ", nullable: ";
    out += field.nullable ? "true" : "false";
    out += ", metadata: {";
    bool first = true;
    for (const auto& [key, value] : field.metadata) {
        // Entries are separated by a comma and a space, with none before the first, and appear in
        // the metadata container's iteration order.
        out += first ? "" : ", ";
        first = false;
        common::append_quoted(out, key);
        out += ": ";
        common::append_quoted(out, value);
    }
    out += "} }";
}

void append_child(std::string& out, const DataType& type, size_t index) {
    // An index past the children, or a null child, writes nothing, so a list with no child renders
    // as List().
    if (index < type.children.size() && type.children[index]) {
        append_field(out, *type.children[index]);
    }
}

const char* simple_name(TypeId id) {
    switch (id) {
        case TypeId::Null: return "Null";
        case TypeId::Boolean: return "Boolean";
        case TypeId::Int8: return "Int8";
        case TypeId::Int16: return "Int16";
        case TypeId::Int32: return "Int32";
        case TypeId::Int64: return "Int64";
        case TypeId::UInt8: return "UInt8";
        case TypeId::UInt16: return "UInt16";
        case TypeId::UInt32: return "UInt32";
        case TypeId::UInt64: return "UInt64";
        case TypeId::Float16: return "Float16";
        case TypeId::Float32: return "Float32";
        case TypeId::Float64: return "Float64";
        case TypeId::Binary: return "Binary";
        case TypeId::LargeBinary: return "LargeBinary";
        case TypeId::BinaryView: return "BinaryView";
        case TypeId::Utf8: return "Utf8";
        case TypeId::LargeUtf8: return "LargeUtf8";
        case TypeId::Utf8View: return "Utf8View";
        case TypeId::Date32: return "Date32";
        case TypeId::Date64: return "Date64";
        case TypeId::FixedSizeBinary: return "FixedSizeBinary";
        case TypeId::Decimal32: return "Decimal32";
        case TypeId::Decimal64: return "Decimal64";
        case TypeId::Decimal128: return "Decimal128";
        case TypeId::Decimal256: return "Decimal256";
        case TypeId::Time32: return "Time32";
        case TypeId::Time64: return "Time64";
        case TypeId::Timestamp: return "Timestamp";
        case TypeId::Duration: return "Duration";
        case TypeId::Interval: return "Interval";
        case TypeId::List: return "List";
        case TypeId::LargeList: return "LargeList";
        case TypeId::ListView: return "ListView";
        case TypeId::LargeListView: return "LargeListView";
        case TypeId::FixedSizeList: return "FixedSizeList";
        case TypeId::Struct: return "Struct";
        case TypeId::Map: return "Map";
        case TypeId::Union: return "Union";
        case TypeId::Dictionary: return "Dictionary";
        case TypeId::RunEndEncoded: return "RunEndEncoded";
    }
    // Reached only for a value outside the listed enumerators.
    return "Unknown";
}

const char* interval_name(IntervalUnit unit) {
    switch (unit) {
        case IntervalUnit::YearMonth: return "YearMonth";
        case IntervalUnit::DayTime: return "DayTime";
        case IntervalUnit::MonthDayNano: return "MonthDayNano";
    }
    return "Unknown";
}

void append_type(std::string& out, const DataType& type) {
    out += simple_name(type.id);
    switch (type.id) {
        case TypeId::Time32:
        case TypeId::Time64:
        case TypeId::Duration:
            // For example, Time32 in milliseconds gives Time32(Millisecond).
            out += '(' + render_time_unit(type.unit) + ')';
            return;
        case TypeId::Timestamp:
            // A timezone prints as Some with the quoted name, and a missing one as None:
            // Timestamp(Second, None).
            out += '(' + render_time_unit(type.unit) + ", ";
            if (type.timezone) {
                out += "Some(";
                common::append_quoted(out, *type.timezone);
                out += ')';
            } else {
                out += "None";
            }
            out += ')';
            return;
        case TypeId::Interval:
            out += '(';
            out += interval_name(type.interval_unit);
            out += ')';
            return;
        case TypeId::FixedSizeBinary:
            out += '(' + std::to_string(type.fixed_size) + ')';
            return;
        case TypeId::Decimal32:
        case TypeId::Decimal64:
        case TypeId::Decimal128:
        case TypeId::Decimal256:
            // Precision 10 and scale 2 give Decimal64(10, 2).
            out += '(' + std::to_string(type.precision) + ", " + std::to_string(type.scale) + ')';
            return;
        case TypeId::List:
        case TypeId::LargeList:
        case TypeId::ListView:
        case TypeId::LargeListView:
            out += '(';
            append_child(out, type, 0);
            out += ')';
            return;
        case TypeId::FixedSizeList:
            out += '(';
            append_child(out, type, 0);
            // The child field comes first, then the list size: a size of 3 gives
            // FixedSizeList(Field { ... }, 3).
            out += ", " + std::to_string(type.fixed_size) + ')';
            return;
        case TypeId::Map:
            out += '(';
            append_child(out, type, 0);
            // The entries field is followed by the keys_sorted flag: Map(Field { ... }, false).
            out += type.keys_sorted ? ", true)" : ", false)";
            return;
        case TypeId::Struct:
            out += "([";
            for (size_t i = 0; i < type.children.size(); ++i) {
                // Fields are separated by commas inside brackets: Struct([Field { ... }, Field {
                // ... }]).
                out += i ? ", " : "";
                append_child(out, type, i);
            }
            out += "])";
            return;
        case TypeId::Union:
            out += "([";
            for (size_t i = 0; i < type.children.size(); ++i) {
                // Each child is paired with the type code at the same position, and a child
                // without one prints ? in its place. Two children with codes 0 and 1 in sparse
                // mode give Union([(0, Field { ... }), (1, Field { ... })], Sparse).
                out += i ? ", (" : "(";
                out += i < type.union_type_codes.size() ? std::to_string(type.union_type_codes[i]) : "?";
                out += ", ";
                append_child(out, type, i);
                out += ')';
            }
            // Any mode other than Dense prints as Sparse.
            out += type.union_mode == UnionMode::Dense ? "], Dense)" : "], Sparse)";
            return;
        case TypeId::RunEndEncoded:
            out += '(';
            append_child(out, type, 0);
            out += ", ";
            // Child 0, then child 1, separated by a comma.
            append_child(out, type, 1);
            out += ')';
            return;
        case TypeId::Dictionary:
            out += '(';
            // The index and value types are plain types, not fields, so they render without a
            // Field block: Dictionary(Int32, Utf8).
            if (type.index_type) {
                append_type(out, *type.index_type);
            }
            out += ", ";
            if (type.value_type) {
                append_type(out, *type.value_type);
            }
            out += ')';
            return;
        // Types without parameters, such as Int64 or Utf8, render as their bare name.
        default:
            return;
    }
}

}  // namespace

std::string render_time_unit(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return "Second";
        case TimeUnit::Millisecond: return "Millisecond";
        case TimeUnit::Microsecond: return "Microsecond";
        case TimeUnit::Nanosecond: return "Nanosecond";
    }
    // Reached only for a value outside the four listed units.
    return "Unknown";
}

// Each public renderer starts from an empty string and returns the whole rendering.
std::string render_type(const DataType& type) {
    std::string out;
    append_type(out, type);
    return out;
}

std::string render_field(const Field& field) {
    std::string out;
    append_field(out, field);
    return out;
}

}  // namespace vantrel::arrow
