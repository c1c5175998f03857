/*
 * Converts the DataType tree into ArrowSchema structures for the C data interface. fill_schema
 * recurses over a type's children, and over the value type of a dictionary. For each structure it
 * builds an ExportedSchema that owns every string and child structure, points the ArrowSchema's
 * members into it, and hands it over as private_data. release_exported_schema frees that state
 * after releasing any children that are still live. export_field and export_schema are the entry
 * points, while format_string and encode_metadata produce the format and metadata bytes.
 */
#include "arrow/schema_export.hpp"

#include <cstring>
#include <memory>
#include <vector>

namespace vantrel::arrow {
namespace {

// Uses the same four letters that parse_unit reads back on import; the return after the switch is
// reached only for a value outside the four enum cases.
char unit_code(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 's';
        case TimeUnit::Millisecond: return 'm';
        case TimeUnit::Microsecond: return 'u';
        case TimeUnit::Nanosecond: return 'n';
    }
    return 's';
}

// Heap state behind one exported ArrowSchema: the structure's format, name, metadata and children
// pointers all point into these members, so this object must outlive every use of the structure
// until its release callback runs.
struct ExportedSchema {
    std::string format;
    std::string name;
    std::string metadata;
    std::vector<ArrowSchema> children;
    std::vector<ArrowSchema*> child_pointers;
    std::unique_ptr<ArrowSchema> dictionary;
};

// Release callback installed on every structure fill_schema fills. A null release marks a
// structure already released or moved out by a consumer, so the call returns at once, and the same
// test skips such children and dictionaries. Clearing release last marks this structure released.
void release_exported_schema(ArrowSchema* schema) {
    if (schema == nullptr || schema->release == nullptr) {
        return;
    }
    auto* exported = static_cast<ExportedSchema*>(schema->private_data);
    for (ArrowSchema& child : exported->children) {
        if (child.release != nullptr) {
            child.release(&child);
        }
    }
    if (exported->dictionary && exported->dictionary->release != nullptr) {
        exported->dictionary->release(exported->dictionary.get());
    }
    delete exported;
    schema->release = nullptr;
}

// Fills `out` for a type with the given name, flags and metadata; the children come from the type.
void fill_schema(const DataType& type, const std::string& name, bool nullable, const Metadata& metadata,
                 ArrowSchema* out) {
    auto exported = std::make_unique<ExportedSchema>();
    exported->format = format_string(type);
    exported->name = name;
    exported->metadata = encode_metadata(metadata);

    // A dictionary's layout is its index type, which also gives it its format, so the index type's
    // children become the structure's children and the value type goes into the dictionary member
    // below.
    const DataType& layout = type.id == TypeId::Dictionary ? *type.index_type : type;
    // Sized before any child is filled because child_pointers stores addresses of these elements;
    // a later reallocation would leave those pointers dangling.
    exported->children.resize(layout.children.size());
    for (size_t i = 0; i < layout.children.size(); ++i) {
        const Field& child = *layout.children[i];
        fill_schema(*child.type, child.name, child.nullable, child.metadata, &exported->children[i]);
        exported->child_pointers.push_back(&exported->children[i]);
    }
    std::int64_t flags = nullable ? ARROW_FLAG_NULLABLE : 0;
    if (type.id == TypeId::Dictionary) {
        exported->dictionary = std::make_unique<ArrowSchema>();
        // The dictionary values are exported nameless, nullable and without metadata; only the
        // ordered flag is carried, on the parent's flags.
        fill_schema(*type.value_type, "", true, {}, exported->dictionary.get());
        flags |= type.ordered ? ARROW_FLAG_DICTIONARY_ORDERED : 0;
    }
    if (type.id == TypeId::Map && type.keys_sorted) {
        flags |= ARROW_FLAG_MAP_KEYS_SORTED;
    }

    // The ExportedSchema keeps its address when exported.release() gives up ownership below, so
    // the pointers taken here stay valid after the handover.
    out->format = exported->format.c_str();
    out->name = exported->name.c_str();
    // Empty metadata is exported as a null pointer, which parse_metadata reads back as empty
    // metadata.
    out->metadata = exported->metadata.empty() ? nullptr : exported->metadata.data();
    out->flags = flags;
    out->n_children = static_cast<std::int64_t>(exported->children.size());
    out->children = exported->child_pointers.empty() ? nullptr : exported->child_pointers.data();
    out->dictionary = exported->dictionary.get();
    out->release = release_exported_schema;
    out->private_data = exported.release();
}

}  // namespace

// Builds the format text from the type's parameters; for example, a microsecond timestamp with
// zone UTC gives "tsu:UTC", and one without a zone gives "tsu:".
std::string format_string(const DataType& type) {
    switch (type.id) {
        case TypeId::Null: return "n";
        case TypeId::Boolean: return "b";
        case TypeId::Int8: return "c";
        case TypeId::UInt8: return "C";
        case TypeId::Int16: return "s";
        case TypeId::UInt16: return "S";
        case TypeId::Int32: return "i";
        case TypeId::UInt32: return "I";
        case TypeId::Int64: return "l";
        case TypeId::UInt64: return "L";
        case TypeId::Float16: return "e";
        case TypeId::Float32: return "f";
        case TypeId::Float64: return "g";
        case TypeId::Binary: return "z";
        case TypeId::LargeBinary: return "Z";
        case TypeId::BinaryView: return "vz";
        case TypeId::Utf8: return "u";
        case TypeId::LargeUtf8: return "U";
        case TypeId::Utf8View: return "vu";
        case TypeId::FixedSizeBinary: return "w:" + std::to_string(type.fixed_size);
        case TypeId::Decimal32:
        case TypeId::Decimal64:
        case TypeId::Decimal128:
        case TypeId::Decimal256: {
            std::string format = "d:" + std::to_string(type.precision) + "," + std::to_string(type.scale);
            // Decimal128 omits the bit width, so precision 10 and scale 2 give "d:10,2"; the other
            // widths append the value of bit_width after a third comma.
            if (type.id != TypeId::Decimal128) {
                format += "," + std::to_string(bit_width(type));
            }
            return format;
        }
        case TypeId::Date32: return "tdD";
        case TypeId::Date64: return "tdm";
        case TypeId::Time32:
        case TypeId::Time64: return std::string("tt") + unit_code(type.unit);
        case TypeId::Timestamp: return std::string("ts") + unit_code(type.unit) + ":" + type.timezone.value_or("");
        case TypeId::Duration: return std::string("tD") + unit_code(type.unit);
        case TypeId::Interval:
            switch (type.interval_unit) {
                case IntervalUnit::YearMonth: return "tiM";
                case IntervalUnit::DayTime: return "tiD";
                case IntervalUnit::MonthDayNano: return "tin";
            }
            return "tiM";
        case TypeId::List: return "+l";
        case TypeId::LargeList: return "+L";
        case TypeId::ListView: return "+vl";
        case TypeId::LargeListView: return "+vL";
        case TypeId::FixedSizeList: return "+w:" + std::to_string(type.fixed_size);
        case TypeId::Struct: return "+s";
        case TypeId::Map: return "+m";
        case TypeId::RunEndEncoded: return "+r";
        case TypeId::Union: {
            // Type codes follow the mode, comma-separated, so a dense union with codes 0 and 5
            // gives "+ud:0,5".
            std::string format = type.union_mode == UnionMode::Dense ? "+ud:" : "+us:";
            for (size_t i = 0; i < type.union_type_codes.size(); ++i) {
                format += (i ? "," : "") + std::to_string(type.union_type_codes[i]);
            }
            return format;
        }
        case TypeId::Dictionary: return format_string(*type.index_type);
    }
    return "n";
}

// Writes each int32 as its raw host-order bytes. One pair with key "k" and value "v1" gives 15
// bytes: count 1, length 1, "k", length 2, "v1".
std::string encode_metadata(const Metadata& metadata) {
    if (metadata.empty()) {
        return {};
    }
    std::string out;
    auto put = [&out](std::int32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(static_cast<std::int32_t>(metadata.size()));
    for (const auto& [key, value] : metadata) {
        put(static_cast<std::int32_t>(key.size()));
        out += key;
        put(static_cast<std::int32_t>(value.size()));
        out += value;
    }
    return out;
}

// Fills `out` from the field's type, name, nullability and metadata; the returned Status is always
// success.
Status export_field(const Field& field, ArrowSchema* out) {
    fill_schema(*field.type, field.name, field.nullable, field.metadata, out);
    return {};
}

// Wraps the columns in a temporary, nameless, non-nullable struct. fill_schema copies everything
// it needs from it during the call, so the local type may go out of scope afterwards.
Status export_schema(const Schema& schema, ArrowSchema* out) {
    DataType columns;
    columns.id = TypeId::Struct;
    columns.children = schema.fields;
    fill_schema(columns, "", false, schema.metadata, out);
    return {};
}

}  // namespace vantrel::arrow
