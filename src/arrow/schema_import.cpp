/*
 * Reads ArrowSchema structures from a producer back into Field and DataType values without taking
 * ownership. import_field_at handles one structure: it checks the depth, the release pointer and
 * the format, imports the children first, and then passes the format and the imported children to
 * parse_format. parse_format dispatches to the primitive, temporal, decimal or nested parsers. A
 * dictionary member then wraps the parsed index type, the map flag is applied, the metadata is
 * decoded, and make_field assembles the result. Every failure comes back as an error Result rather
 * than an exception.
 */
#include "arrow/schema_import.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace vantrel::arrow {
namespace {

// A bound on the member count of one type, so that a garbage count cannot make the import walk an
// unbounded pointer list.
constexpr std::int64_t kMaxChildren = 1 << 20;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Builds the generic rejection message that the format parsers share.
Result<DataTypePtr> invalid(std::string_view format) { return fail("invalid Arrow format string " + quoted(format)); }

// Accepts only an optional leading minus followed by decimal digits that fill the whole text. "12"
// gives 12, while "", "12a", "+3" and values overflowing int64 give nullopt.
std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<TimeUnit> parse_unit(char code) {
    switch (code) {
        case 's': return TimeUnit::Second;
        case 'm': return TimeUnit::Millisecond;
        case 'u': return TimeUnit::Microsecond;
        case 'n': return TimeUnit::Nanosecond;
        default: return std::nullopt;
    }
}

// Maps each one-letter format back to the type for which format_string emits that letter.
std::optional<TypeId> single_letter_type(char code) {
    switch (code) {
        case 'n': return TypeId::Null;
        case 'b': return TypeId::Boolean;
        case 'c': return TypeId::Int8;
        case 'C': return TypeId::UInt8;
        case 's': return TypeId::Int16;
        case 'S': return TypeId::UInt16;
        case 'i': return TypeId::Int32;
        case 'I': return TypeId::UInt32;
        case 'l': return TypeId::Int64;
        case 'L': return TypeId::UInt64;
        case 'e': return TypeId::Float16;
        case 'f': return TypeId::Float32;
        case 'g': return TypeId::Float64;
        case 'z': return TypeId::Binary;
        case 'Z': return TypeId::LargeBinary;
        case 'u': return TypeId::Utf8;
        case 'U': return TypeId::LargeUtf8;
        default: return std::nullopt;
    }
}

// "d:precision,scale[,bitwidth]"
Result<DataTypePtr> parse_decimal(std::string_view format) {
    // Splitting at every comma keeps empty pieces, so "d:10," yields "10" and "", and the empty
    // scale is then rejected by parse_integer.
    std::string_view rest = format.substr(2);
    std::vector<std::string_view> parts;
    while (true) {
        size_t comma = rest.find(',');
        parts.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return invalid(format);
    }
    auto precision = parse_integer(parts[0]);
    auto scale = parse_integer(parts[1]);
    // Without a third part the width is taken as 128, the form format_string writes for
    // Decimal128.
    std::int64_t width = 128;
    if (parts.size() == 3) {
        auto parsed = parse_integer(parts[2]);
        if (!parsed) {
            return invalid(format);
        }
        width = *parsed;
    }
    // The scale may be negative but must fit in int32, because it is narrowed to int32 below.
    if (!precision || !scale || *scale < std::numeric_limits<std::int32_t>::min() ||
        *scale > std::numeric_limits<std::int32_t>::max()) {
        return invalid(format);
    }
    TypeId id;
    std::int64_t max_precision;
    // The width picks the type and its precision limit; for example, "d:19,2,64" is refused
    // because 19 exceeds the limit of 18 for 64 bits.
    switch (width) {
        case 32: id = TypeId::Decimal32; max_precision = 9; break;
        case 64: id = TypeId::Decimal64; max_precision = 18; break;
        case 128: id = TypeId::Decimal128; max_precision = 38; break;
        case 256: id = TypeId::Decimal256; max_precision = 76; break;
        default: return fail("unsupported Arrow decimal bit width in format string " + quoted(format));
    }
    if (*precision < 1 || *precision > max_precision) {
        return fail("decimal precision out of range in Arrow format string " + quoted(format));
    }
    return decimal_type(id, static_cast<std::int32_t>(*precision), static_cast<std::int32_t>(*scale));
}

// The text after the prefix must be a whole integer between 0 and the int32 maximum; for example,
// "w:16" gives 16, while "w:-1" and "w:" fail.
Result<std::int32_t> parse_size_parameter(std::string_view format, size_t prefix_length) {
    auto size = parse_integer(format.substr(prefix_length));
    if (!size || *size < 0 || *size > std::numeric_limits<std::int32_t>::max()) {
        return fail("invalid Arrow format string " + quoted(format));
    }
    return static_cast<std::int32_t>(*size);
}

// The caller passes formats that start with 't'. The second character selects the temporal kind
// and the third the unit or variant; all kinds except timestamps must be exactly three characters
// long.
Result<DataTypePtr> parse_temporal(std::string_view format) {
    if (format.size() < 3) {
        return invalid(format);
    }
    char kind = format[1];
    char code = format[2];
    if (kind == 'd' && format.size() == 3) {
        if (code == 'D') return date32_type();
        if (code == 'm') return date64_type();
        return invalid(format);
    }
    if (kind == 't' && format.size() == 3) {
        // The unit decides the width: seconds and milliseconds give a 32-bit time, while
        // microseconds and nanoseconds give a 64-bit one.
        if (code == 's') return time32_type(TimeUnit::Second);
        if (code == 'm') return time32_type(TimeUnit::Millisecond);
        if (code == 'u') return time64_type(TimeUnit::Microsecond);
        if (code == 'n') return time64_type(TimeUnit::Nanosecond);
        return invalid(format);
    }
    if (kind == 's') {
        auto unit = parse_unit(code);
        if (!unit || format.size() < 4 || format[3] != ':') {
            return invalid(format);
        }
        // Everything after the colon is the time zone. Empty text means no zone, which matches
        // format_string writing an empty zone for a timestamp without one.
        std::string_view zone = format.substr(4);
        if (zone.empty()) {
            return timestamp_type(*unit);
        }
        return timestamp_type(*unit, std::string(zone));
    }
    if (kind == 'D' && format.size() == 3) {
        auto unit = parse_unit(code);
        if (!unit) {
            return invalid(format);
        }
        return duration_type(*unit);
    }
    if (kind == 'i' && format.size() == 3) {
        if (code == 'M') return interval_type(IntervalUnit::YearMonth);
        if (code == 'D') return interval_type(IntervalUnit::DayTime);
        if (code == 'n') return interval_type(IntervalUnit::MonthDayNano);
        return invalid(format);
    }
    return invalid(format);
}

// Checks the child count against what the format needs and builds a type with only the id and
// children set, leaving every other parameter at its default.
Result<DataTypePtr> with_children(std::string_view format, TypeId id, std::vector<FieldPtr> children,
                                  size_t expected_children) {
    if (children.size() != expected_children) {
        return fail("Arrow format string " + quoted(format) + " needs " + std::to_string(expected_children) +
                    " child field(s), found " + std::to_string(children.size()));
    }
    DataType type;
    type.id = id;
    type.children = std::move(children);
    return std::make_shared<const DataType>(std::move(type));
}

// Callers pass formats that start with "+ud" or "+us", so any third character other than 'd' is
// treated as sparse.
Result<DataTypePtr> parse_union(std::string_view format, std::vector<FieldPtr> children) {
    // "+ud:0,1,2" or "+us:..."
    if (format.size() < 4 || format[3] != ':') {
        return invalid(format);
    }
    DataType type;
    type.id = TypeId::Union;
    type.union_mode = format[2] == 'd' ? UnionMode::Dense : UnionMode::Sparse;
    std::string_view codes = format.substr(4);
    // "+us:" yields no codes and is valid only with zero children, while a trailing comma such as
    // "+us:0," is rejected. Each code must lie between 0 and 127, because it is stored as int8.
    while (!codes.empty()) {
        size_t comma = codes.find(',');
        auto code = parse_integer(codes.substr(0, comma));
        if (!code || *code < 0 || *code > 127) {
            return invalid(format);
        }
        type.union_type_codes.push_back(static_cast<std::int8_t>(*code));
        if (comma == std::string_view::npos) {
            break;
        }
        codes.remove_prefix(comma + 1);
        if (codes.empty()) {
            return invalid(format);
        }
    }
    if (type.union_type_codes.size() != children.size()) {
        return fail("Arrow format string " + quoted(format) + " names " + std::to_string(type.union_type_codes.size()) +
                    " type code(s) for " + std::to_string(children.size()) + " child field(s)");
    }
    type.children = std::move(children);
    return std::make_shared<const DataType>(std::move(type));
}

Result<DataTypePtr> parse_nested(std::string_view format, std::vector<FieldPtr> children) {
    if (format == "+l") return with_children(format, TypeId::List, std::move(children), 1);
    if (format == "+L") return with_children(format, TypeId::LargeList, std::move(children), 1);
    if (format == "+vl") return with_children(format, TypeId::ListView, std::move(children), 1);
    if (format == "+vL") return with_children(format, TypeId::LargeListView, std::move(children), 1);
    // A struct accepts any number of members, including none, so its expected count is simply the
    // count it was given.
    if (format == "+s") {
        size_t members = children.size();
        return with_children(format, TypeId::Struct, std::move(children), members);
    }
    if (format == "+m") {
        auto type = with_children(format, TypeId::Map, std::move(children), 1);
        if (!type) {
            return type;
        }
        // The single map child must be a struct of exactly two members; their types are not
        // checked here.
        const auto& entries = (*type)->children[0]->type;
        if (entries->id != TypeId::Struct || entries->children.size() != 2) {
            return fail("Arrow map entries must be a struct of key and value, found " + quoted(format));
        }
        return type;
    }
    if (format == "+r") {
        auto type = with_children(format, TypeId::RunEndEncoded, std::move(children), 2);
        if (!type) {
            return type;
        }
        // Only the first child, the run ends, is restricted; the values child may have any type.
        TypeId run_ends = (*type)->children[0]->type->id;
        if (run_ends != TypeId::Int16 && run_ends != TypeId::Int32 && run_ends != TypeId::Int64) {
            return fail("Arrow run-end encoded run ends must be Int16, Int32 or Int64");
        }
        return type;
    }
    if (format.starts_with("+w:")) {
        // The size is parsed before the children are counted, so a bad size is reported even when
        // the child count is also wrong.
        auto size = parse_size_parameter(format, 3);
        if (!size) {
            return std::unexpected(size.error());
        }
        auto type = with_children(format, TypeId::FixedSizeList, std::move(children), 1);
        if (!type) {
            return type;
        }
        // The built type is shared and const, so a copy is made to carry the list size.
        DataType sized = **type;
        sized.fixed_size = *size;
        return std::make_shared<const DataType>(std::move(sized));
    }
    if (format.starts_with("+ud") || format.starts_with("+us")) {
        return parse_union(format, std::move(children));
    }
    return fail("unsupported Arrow format string " + quoted(format));
}

// Declared ahead because import_children and import_field_at recurse into each other.
Result<FieldPtr> import_field_at(const ArrowSchema& schema, int depth);

// Validates the producer's count and pointer array before reading any child, so a negative,
// oversized or dangling count fails without reading memory.
Result<std::vector<FieldPtr>> import_children(const ArrowSchema& schema, int depth) {
    if (schema.n_children < 0) {
        return fail("Arrow schema has a negative child count: " + std::to_string(schema.n_children));
    }
    if (schema.n_children > kMaxChildren) {
        return fail("Arrow schema declares too many children: " + std::to_string(schema.n_children));
    }
    if (schema.n_children > 0 && schema.children == nullptr) {
        return fail("Arrow schema declares " + std::to_string(schema.n_children) + " children but has none");
    }
    std::vector<FieldPtr> children;
    // The count comes from the producer; growing as children are read keeps a bogus count from
    // reserving memory it never uses.
    for (std::int64_t i = 0; i < schema.n_children; ++i) {
        const ArrowSchema* child = schema.children[i];
        if (child == nullptr) {
            return fail("Arrow schema child " + std::to_string(i) + " is missing");
        }
        // Each child is one level deeper, which is what lets the depth check in import_field_at
        // bound the recursion.
        auto field = import_field_at(*child, depth + 1);
        if (!field) {
            return std::unexpected(field.error());
        }
        children.push_back(std::move(*field));
    }
    return children;
}

// The depth is checked first, before any pointer is followed, so a schema whose children or
// dictionary point back into themselves stops after kMaxNestingDepth levels instead of recursing
// forever.
Result<FieldPtr> import_field_at(const ArrowSchema& schema, int depth) {
    if (depth > kMaxNestingDepth) {
        return fail("Arrow schema nesting exceeds " + std::to_string(kMaxNestingDepth) + " levels");
    }
    if (schema.release == nullptr) {
        return fail("Arrow schema is released");
    }
    if (schema.format == nullptr) {
        return fail("Arrow schema has no format string");
    }
    std::string_view format = schema.format;
    // The children are imported before the format is parsed, because nested parsers validate and
    // consume the already imported member fields.
    auto children = import_children(schema, depth);
    if (!children) {
        return std::unexpected(children.error());
    }
    auto type = parse_format(format, std::move(*children));
    if (!type) {
        return std::unexpected(type.error());
    }
    // The parsed type is the index type. The values are imported as a whole field, of which only
    // the type is kept; their name, nullability and metadata are dropped.
    if (schema.dictionary != nullptr) {
        if (!is_integer((*type)->id)) {
            return fail("Arrow dictionary index type must be an integer, found format " + quoted(format));
        }
        auto values = import_field_at(*schema.dictionary, depth + 1);
        if (!values) {
            return std::unexpected(values.error());
        }
        type = dictionary_type(*type, (*values)->type, (schema.flags & ARROW_FLAG_DICTIONARY_ORDERED) != 0);
    }
    // A copy is needed because the parsed type is const and shared. The flag is honoured only on
    // maps and ignored elsewhere.
    if ((*type)->id == TypeId::Map && (schema.flags & ARROW_FLAG_MAP_KEYS_SORTED) != 0) {
        DataType sorted = **type;
        sorted.keys_sorted = true;
        type = std::make_shared<const DataType>(std::move(sorted));
    }
    auto metadata = parse_metadata(schema.metadata);
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    // A null name becomes an empty name, and nullability comes only from the flag.
    return make_field(schema.name ? schema.name : "", std::move(*type), (schema.flags & ARROW_FLAG_NULLABLE) != 0,
                      std::move(*metadata));
}

}  // namespace

// Formats starting with '+' are nested and take the children. All others must come with none and
// are tried in order: single letters, the two view formats, fixed-size binary, decimals and
// temporals.
Result<DataTypePtr> parse_format(std::string_view format, std::vector<FieldPtr> children) {
    if (format.empty()) {
        return fail("empty Arrow format string");
    }
    if (format[0] == '+') {
        return parse_nested(format, std::move(children));
    }
    if (!children.empty()) {
        return fail("Arrow format string " + quoted(format) + " takes no child fields, found " +
                    std::to_string(children.size()));
    }
    if (format.size() == 1) {
        if (auto id = single_letter_type(format[0])) {
            return primitive_type(*id);
        }
        return fail("unsupported Arrow format string " + quoted(format));
    }
    if (format == "vz") return primitive_type(TypeId::BinaryView);
    if (format == "vu") return primitive_type(TypeId::Utf8View);
    if (format.starts_with("w:")) {
        auto width = parse_size_parameter(format, 2);
        if (!width) {
            return std::unexpected(width.error());
        }
        return fixed_size_binary_type(*width);
    }
    if (format.starts_with("d:")) {
        return parse_decimal(format);
    }
    if (format[0] == 't') {
        return parse_temporal(format);
    }
    return fail("unsupported Arrow format string " + quoted(format));
}

// No end bound is given, so the caller's buffer must hold every byte that the counts and lengths
// announce. The limits only reject negative or oversized values before they drive an allocation.
Result<Metadata> parse_metadata(const char* encoded) {
    Metadata metadata;
    if (encoded == nullptr) {
        return metadata;
    }
    // The encoding carries no total size; these bounds keep a garbage count or length from turning into
    // a huge allocation.
    constexpr std::int32_t kMaxPairs = 1 << 20;
    constexpr std::int32_t kMaxLength = 1 << 30;
    const char* cursor = encoded;
    // memcpy reads an int32 from any alignment in host byte order, which matches how
    // encode_metadata writes it.
    auto read_int32 = [&cursor] {
        std::int32_t value;
        std::memcpy(&value, cursor, sizeof value);
        cursor += sizeof value;
        return value;
    };
    std::int32_t pairs = read_int32();
    if (pairs < 0 || pairs > kMaxPairs) {
        return fail("invalid Arrow metadata pair count: " + std::to_string(pairs));
    }
    for (std::int32_t i = 0; i < pairs; ++i) {
        std::string texts[2];
        // For each pair the key is read first and then the value, each as a length followed by
        // that many bytes.
        for (auto& text : texts) {
            std::int32_t length = read_int32();
            if (length < 0 || length > kMaxLength) {
                return fail("invalid Arrow metadata entry length: " + std::to_string(length));
            }
            text.assign(cursor, static_cast<size_t>(length));
            cursor += length;
        }
        metadata.emplace_back(std::move(texts[0]), std::move(texts[1]));
    }
    return metadata;
}

// The top-level structure is depth 0.
Result<FieldPtr> import_field(const ArrowSchema& schema) { return import_field_at(schema, 0); }

// Only a top-level struct is accepted. Its members become the columns and its metadata becomes the
// schema metadata, while its own name and nullability are discarded.
Result<SchemaPtr> import_schema(const ArrowSchema& schema) {
    auto field = import_field(schema);
    if (!field) {
        return std::unexpected(field.error());
    }
    const DataType& type = *(*field)->type;
    if (type.id != TypeId::Struct) {
        // schema.format is known to be non-null here, because import_field rejects a null format.
        return fail("Arrow stream schema must be a struct, found format '" + std::string(schema.format) + "'");
    }
    return std::make_shared<const Schema>(Schema{type.children, (*field)->metadata});
}

}  // namespace vantrel::arrow
