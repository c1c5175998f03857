/*
 * Reads JSON text into the typed program's records, with one read_value overload per field type,
 * all pulling from a shared JsonCursor. Scalars, enums, optionals, boxes, vectors and maps are
 * read directly; enums are matched against the tag_names tables. Records go through read_record,
 * using per-type FieldRule tables that bind JSON keys to members. Internally tagged unions first
 * read their discriminator with read_union_tag, then emplace the chosen alternative, then read the
 * remaining keys of the same object. read_document drives a whole read, requires the cursor to be
 * at its end afterward and turns any failure into a described error.
 */
#include "typed_ast/typed_json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "typed_ast/record_reader.hpp"
#include "typed_ast/tag_names.hpp"

namespace vantrel::typed_ast {
namespace {

// ---- value readers, one overload per field type ------------------------------------------------
// Declared up front so that the container templates below see every overload.

ReadStatus read_value(JsonCursor& cursor, std::string& out);
ReadStatus read_value(JsonCursor& cursor, bool& out);
ReadStatus read_value(JsonCursor& cursor, std::uint64_t& out);  // count
ReadStatus read_value(JsonCursor& cursor, std::uint32_t& out);  // version number
ReadStatus read_value(JsonCursor& cursor, TypedInteger& out);
ReadStatus read_value(JsonCursor& cursor, TypedJsonValue& out);
ReadStatus read_value(JsonCursor& cursor, TypedLiteralKind& out);
ReadStatus read_value(JsonCursor& cursor, TypedUnaryOperator& out);
ReadStatus read_value(JsonCursor& cursor, TypedBinaryOperator& out);
ReadStatus read_value(JsonCursor& cursor, TypedWhereComparisonOperator& out);
ReadStatus read_value(JsonCursor& cursor, TypedWhereLogicalOperator& out);
ReadStatus read_value(JsonCursor& cursor, TypedArrayDelimiter& out);
ReadStatus read_value(JsonCursor& cursor, TypedSpan& out);
ReadStatus read_value(JsonCursor& cursor, TypedApplyReference& out);
ReadStatus read_value(JsonCursor& cursor, TypedExpression& out);
ReadStatus read_value(JsonCursor& cursor, TypedWhereExpression& out);
ReadStatus read_value(JsonCursor& cursor, TypedDatasetOptions& out);
ReadStatus read_value(JsonCursor& cursor, TypedDatasetReference& out);
ReadStatus read_value(JsonCursor& cursor, TypedStatementOptions& out);
ReadStatus read_value(JsonCursor& cursor, TypedAssignmentTarget& out);
ReadStatus read_value(JsonCursor& cursor, TypedInlineAction& out);
ReadStatus read_value(JsonCursor& cursor, TypedStatementPayload& out);
ReadStatus read_value(JsonCursor& cursor, TypedStatement& out);
ReadStatus read_value(JsonCursor& cursor, TypedAstPayload& out);

// A JSON null resets the optional. Any other value emplaces a default T and reads into it, so a
// failed read leaves the optional engaged with a partly read value.
template <class T>
ReadStatus read_value(JsonCursor& cursor, std::optional<T>& out) {
    // The result holds either a cursor error, which is propagated, or whether a null literal was
    // found at this point.
    auto is_null = cursor.read_null_if_present();
    if (!is_null) {
        return std::unexpected(std::move(is_null.error()));
    }
    if (*is_null) {
        out.reset();
        return {};
    }
    return read_value(cursor, out.emplace());
}

// Reads into whatever the box already points at; nothing here creates the pointee.
template <class T>
ReadStatus read_value(JsonCursor& cursor, Box<T>& out) {
    return read_value(cursor, *out);
}

// The vector is cleared first, so it holds only this array's elements. Each element is
// default-constructed by emplace_back and then filled in place; an error leaves the elements read
// so far.
template <class T>
ReadStatus read_value(JsonCursor& cursor, std::vector<T>& out) {
    VANTREL_READ_TRY(cursor.open_array("a sequence"));
    out.clear();
    // first is true only on the first pass, which lets next_element tell the opening element from
    // later ones.
    for (bool first = true;; first = false) {
        auto more = cursor.next_element(first);
        if (!more) {
            return std::unexpected(std::move(more.error()));
        }
        // A false result means the array has closed, so "[]" yields an empty vector.
        if (!*more) {
            return {};
        }
        VANTREL_READ_TRY(read_value(cursor, out.emplace_back()));
    }
}

// Later repeats of a key replace the earlier value.
template <class T>
ReadStatus read_value(JsonCursor& cursor, std::map<std::string, T>& out) {
    VANTREL_READ_TRY(cursor.open_object("a map"));
    out.clear();
    for (bool first = true;; first = false) {
        auto more = cursor.next_member(first);
        if (!more) {
            return std::unexpected(std::move(more.error()));
        }
        if (!*more) {
            return {};
        }
        auto key = cursor.member_key();
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        // The key is copied into an owned string before the value is read, so the map's key does
        // not depend on the cursor's buffer.
        std::string owned_key(*key);
        // The value is read into a local and inserted only after it succeeds, so a key whose value
        // fails never enters the map.
        T value{};
        VANTREL_READ_TRY(read_value(cursor, value));
        out.insert_or_assign(std::move(owned_key), std::move(value));
    }
}

// ---- scalars -------------------------------------------------------------------------------------

ReadStatus read_value(JsonCursor& cursor, std::string& out) { return cursor.read_string(out, "a string"); }

ReadStatus read_value(JsonCursor& cursor, bool& out) {
    auto value = cursor.read_bool("a boolean");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    out = *value;
    return {};
}

// A non-negative JSON integer up to `limit`; fractions are type errors, other integers value errors.
ReadResult<std::uint64_t> read_unsigned(JsonCursor& cursor, std::uint64_t limit, std::string_view expecting) {
    auto number = cursor.read_number(expecting);
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    // A number with a fraction or exponent part is reported as a type error; for example, "1.5"
    // reads as "invalid type: floating point `1.5`".
    if (!number->integral) {
        return cursor.fail_at(number->start, "invalid type: floating point `" + std::string(number->text) +
                                                 "`, expected " + std::string(expecting));
    }
    // Zero is accepted even when written with a sign, so "-0" reads as 0.
    const bool is_zero = number->magnitude_fits && number->magnitude == 0;
    // For example, with the u32 limit: "4294967296" exceeds the limit, "-3" is negative, and a
    // magnitude too large for u64 does not fit. All three give "invalid value".
    if ((number->negative && !is_zero) || !number->magnitude_fits || number->magnitude > limit) {
        return cursor.fail_at(number->start, "invalid value: integer `" + std::string(number->text) + "`, expected " +
                                                 std::string(expecting));
    }
    return number->magnitude;
}

ReadStatus read_value(JsonCursor& cursor, std::uint64_t& out) {
    auto value = read_unsigned(cursor, std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    out = *value;
    return {};
}

ReadStatus read_value(JsonCursor& cursor, std::uint32_t& out) {
    auto value = read_unsigned(cursor, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    // The cast cannot drop bits, because read_unsigned already capped the value at the u32
    // maximum.
    out = static_cast<std::uint32_t>(*value);
    return {};
}

// 2^63 - 1, the boundary between the signed and unsigned alternatives of TypedInteger.
constexpr std::uint64_t kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The integer a JSON number denotes when it is an integer within [-2^63, 2^64 - 1].
std::optional<TypedInteger> integer_of(const JsonNumber& number) {
    // Non-integers, and magnitudes that did not fit in 64 bits, have no integer form.
    if (!number.integral || !number.magnitude_fits) {
        return std::nullopt;
    }
    if (!number.negative) {
        // Non-negative values up to 2^63 - 1 take the signed alternative. Values from 2^63 to 2^64
        // - 1, such as 9223372036854775808, take the unsigned one.
        if (number.magnitude <= kInt64Max) {
            return TypedInteger(static_cast<std::int64_t>(number.magnitude));
        }
        return TypedInteger(number.magnitude);
    }
    if (number.magnitude <= kInt64Max) {
        return TypedInteger(-static_cast<std::int64_t>(number.magnitude));
    }
    // The magnitude 2^63 cannot be negated inside int64, so "-9223372036854775808" is mapped
    // straight to the minimum.
    if (number.magnitude == kInt64Max + 1) {
        return TypedInteger(std::numeric_limits<std::int64_t>::min());
    }
    // More negative values, such as "-9223372036854775809", fit neither alternative.
    return std::nullopt;
}

// A fraction, or an integer outside [-2^63, 2^64 - 1], reaches integer_of and fails with the same
// untagged-enum mismatch message as a non-number, reported at the value's start.
ReadStatus read_value(JsonCursor& cursor, TypedInteger& out) {
    constexpr std::string_view kMismatch = "data did not match any variant of untagged enum TypedInteger";
    const char next = cursor.peek();
    const std::size_t start = cursor.position();
    if (next != '-' && (next < '0' || next > '9')) {
        // At end of input, peek cannot yield a number start, so end of input is told apart from a
        // wrong kind of value here.
        if (cursor.at_end()) {
            return cursor.fail_at(start, "EOF while parsing a value");
        }
        return cursor.fail_at(start, std::string(kMismatch));
    }
    auto number = cursor.read_number("an integer");
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    auto integer = integer_of(*number);
    if (!integer) {
        return cursor.fail_at(start, std::string(kMismatch));
    }
    out = *integer;
    return {};
}

// Parses the number's own text with from_chars. The result must consume the whole text, or it
// counts as an invalid number.
ReadResult<double> double_of(JsonCursor& cursor, const JsonNumber& number) {
    double value = 0.0;
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // Example: "1e-400" becomes 0.0 and "-1e-400" becomes -0.0, because the text contains "e-".
    // "1e400" has no negative exponent and fails as out of range.
    if (error == std::errc::result_out_of_range) {
        // Underflow rounds to zero as JSON readers usually do; overflow has no double to give.
        const bool underflow = number.text.find("e-") != std::string_view::npos ||
                               number.text.find("E-") != std::string_view::npos;
        if (!underflow) {
            return cursor.fail_at(number.start, "number out of range");
        }
        return number.negative ? -0.0 : 0.0;
    }
    if (error != std::errc{} || end != last) {
        return cursor.fail_at(number.start, "invalid number");
    }
    return value;
}

// Dispatches on the first character of the value and emplaces the matching alternative of
// out.value before filling it.
ReadStatus read_value(JsonCursor& cursor, TypedJsonValue& out) {
    constexpr std::string_view kAny = "any valid JSON value";
    const char next = cursor.peek();
    // End of input is checked before the switch, because the character peeked there means nothing.
    if (cursor.at_end()) {
        return cursor.fail_at(cursor.position(), "EOF while parsing a value");
    }
    switch (next) {
        case '{': {
            VANTREL_READ_TRY(cursor.open_object(kAny));
            auto& members = out.value.emplace<TypedJsonObject>();
            for (bool first = true;; first = false) {
                auto more = cursor.next_member(first);
                if (!more) {
                    return std::unexpected(std::move(more.error()));
                }
                if (!*more) {
                    return {};
                }
                auto key = cursor.member_key();
                if (!key) {
                    return std::unexpected(std::move(key.error()));
                }
                // Members are appended in document order without merging, so repeated keys survive
                // as separate entries, unlike in the std::map reader.
                auto& member = members.emplace_back(std::string(*key), TypedJsonValue{});
                VANTREL_READ_TRY(read_value(cursor, member.second));
            }
        }
        case '[': {
            VANTREL_READ_TRY(cursor.open_array(kAny));
            auto& elements = out.value.emplace<TypedJsonArray>();
            for (bool first = true;; first = false) {
                auto more = cursor.next_element(first);
                if (!more) {
                    return std::unexpected(std::move(more.error()));
                }
                if (!*more) {
                    return {};
                }
                VANTREL_READ_TRY(read_value(cursor, elements.emplace_back()));
            }
        }
        case '"': return cursor.read_string(out.value.emplace<std::string>(), kAny);
        case 't':
        // Both 't' and 'f' go to the bool reader, which checks the whole literal.
        case 'f': return read_value(cursor, out.value.emplace<bool>());
        case 'n': {
            auto is_null = cursor.read_null_if_present();
            if (!is_null) {
                return std::unexpected(std::move(is_null.error()));
            }
            out.value.emplace<std::nullptr_t>();
            return {};
        }
        // Numbers, and any other unexpected character, go to read_number, which reports what it
        // cannot parse.
        default: {
            auto number = cursor.read_number(kAny);
            if (!number) {
                return std::unexpected(std::move(number.error()));
            }
            // Integers are preferred over doubles. "42" gives int64 42, "18446744073709551615"
            // gives uint64, and "-9223372036854775809" falls through to double_of.
            if (auto integer = integer_of(*number)) {
                // Assigns whichever alternative integer_of chose, so the signed or unsigned type
                // is kept.
                std::visit([&](auto value) { out.value = value; }, *integer);
                return {};
            }
            auto value = double_of(cursor, *number);
            if (!value) {
                return std::unexpected(std::move(value.error()));
            }
            out.value = *value;
            return {};
        }
    }
}

// ---- enumerations ----------------------------------------------------------------------------------

template <class Enum, std::size_t N>
ReadStatus read_enum(JsonCursor& cursor, Enum& out, const std::array<std::string_view, N>& names,
                     std::string_view expecting) {
    // peek's result is ignored; it is called so that position is read afterward, the same order
    // the TypedInteger reader uses.
    cursor.peek();
    const std::size_t start = cursor.position();
    auto text = cursor.read_string_view(expecting);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    // A linear search over the table; the matching position becomes the enum value. A string not
    // in the table, for example "<>" for a binary operator, is reported with every accepted
    // spelling.
    for (std::size_t index = 0; index < N; ++index) {
        if (names[index] == *text) {
            out = static_cast<Enum>(index);
            return {};
        }
    }
    return cursor.fail_at(start, "unknown variant `" + std::string(*text) + "`, expected " + expected_one_of(names));
}

ReadStatus read_value(JsonCursor& cursor, TypedLiteralKind& out) {
    return read_enum(cursor, out, kLiteralKindNames, "enum TypedLiteralKind");
}
ReadStatus read_value(JsonCursor& cursor, TypedUnaryOperator& out) {
    return read_enum(cursor, out, kUnaryOperatorNames, "enum TypedUnaryOperator");
}
ReadStatus read_value(JsonCursor& cursor, TypedBinaryOperator& out) {
    return read_enum(cursor, out, kBinaryOperatorNames, "enum TypedBinaryOperator");
}
ReadStatus read_value(JsonCursor& cursor, TypedWhereComparisonOperator& out) {
    return read_enum(cursor, out, kWhereComparisonOperatorNames, "enum TypedWhereComparisonOperator");
}
ReadStatus read_value(JsonCursor& cursor, TypedWhereLogicalOperator& out) {
    return read_enum(cursor, out, kWhereLogicalOperatorNames, "enum TypedWhereLogicalOperator");
}
ReadStatus read_value(JsonCursor& cursor, TypedArrayDelimiter& out) {
    return read_enum(cursor, out, kArrayDelimiterNames, "enum TypedArrayDelimiter");
}

// ---- field tables ------------------------------------------------------------------------------------

template <auto Member>
struct MemberOf;
// Deduces the owning record type from a pointer-to-member template argument, so field<&R::m> needs
// no separate record parameter.
template <class Record, class Field, Field Record::*Member>
struct MemberOf<Member> {
    using RecordType = Record;
};

// The key `key` read into `record.*Member`.
template <auto Member>
constexpr FieldRule<typename MemberOf<Member>::RecordType> field(std::string_view key) {
    using Record = typename MemberOf<Member>::RecordType;
    // The lambda captures nothing, because the member pointer is a template argument; that lets it
    // sit in constexpr tables.
    return {key, [](JsonCursor& cursor, Record& record) { return read_value(cursor, record.*Member); }};
}

// The key `key` read into a member of the alternative that `holder.node` holds (the reader has
// emplaced it before reading the object's keys).
template <class Holder, class Alternative, auto Member>
constexpr FieldRule<Holder> node_field(std::string_view key) {
    return {key, [](JsonCursor& cursor, Holder& holder) {
                // get_if returns non-null only because the TypedExpression and
                // TypedWhereExpression readers call emplace_alternative before read_record.
                // Pairing these rules with any other alternative would dereference null.
                return read_value(cursor, std::get_if<Alternative>(&holder.node)->*Member);
            }};
}

template <class Alternative, auto Member>
constexpr FieldRule<TypedExpression> expr_field(std::string_view key) {
    return node_field<TypedExpression, Alternative, Member>(key);
}

template <class Alternative, auto Member>
constexpr FieldRule<TypedWhereExpression> where_field(std::string_view key) {
    return node_field<TypedWhereExpression, Alternative, Member>(key);
}

template <class Record>
inline constexpr RecordRules<Record> kRules{};

// An empty field table for unit variants, whose object carries nothing beyond the discriminator.
template <class Record>
inline constexpr std::array<FieldRule<Record>, 0> kNoFields{};

// Defines a named array of field rules, then specializes kRules for the record so read_record can
// find them by type.
#define VANTREL_RECORD_RULES(Record, expecting, ...)                                   \
    inline constexpr FieldRule<Record> k##Record##Fields[] = {__VA_ARGS__};             \
    template <>                                                                         \
    inline constexpr RecordRules<Record> kRules<Record>{expecting, k##Record##Fields}

#define VANTREL_EMPTY_RECORD_RULES(Record, expecting) \
    template <>                                      \
    inline constexpr RecordRules<Record> kRules<Record>{expecting, kNoFields<Record>}

// Keys are bound by name, so their order in the JSON does not matter to this table.
VANTREL_RECORD_RULES(TypedSpan, "struct TypedSpan",
                     field<&TypedSpan::start>("start"), field<&TypedSpan::end>("end"),
                     field<&TypedSpan::line>("line"), field<&TypedSpan::column>("column"),
                     field<&TypedSpan::end_line>("end_line"), field<&TypedSpan::end_column>("end_column"),
                     field<&TypedSpan::source_id>("source_id"));

VANTREL_RECORD_RULES(TypedApplyReference, "struct TypedApplyReference",
                     field<&TypedApplyReference::target>("target"),
                     field<&TypedApplyReference::call_span>("call_span"),
                     field<&TypedApplyReference::owner_span>("owner_span"));

VANTREL_RECORD_RULES(TypedDatasetOptions, "struct TypedDatasetOptions",
                     field<&TypedDatasetOptions::in_var>("in_var"),
                     field<&TypedDatasetOptions::keep_vars>("keep_vars"),
                     field<&TypedDatasetOptions::drop_vars>("drop_vars"),
                     field<&TypedDatasetOptions::where_expr>("where_expr"),
                     field<&TypedDatasetOptions::rename_map>("rename_map"),
                     field<&TypedDatasetOptions::firstobs>("firstobs"), field<&TypedDatasetOptions::obs>("obs"));

VANTREL_RECORD_RULES(TypedDatasetReference, "struct TypedDatasetReference",
                     field<&TypedDatasetReference::name>("name"),
                     field<&TypedDatasetReference::options>("options"),
                     field<&TypedDatasetReference::span>("span"));

VANTREL_RECORD_RULES(TypedStatementOptions, "struct TypedStatementOptions",
                     field<&TypedStatementOptions::indsname_var>("indsname_var"),
                     field<&TypedStatementOptions::end_var>("end_var"));

VANTREL_RECORD_RULES(TypedStatement, "struct TypedStatement", field<&TypedStatement::kind>("kind"),
                     field<&TypedStatement::payload>("payload"),
                     field<&TypedStatement::display_text>("display_text"), field<&TypedStatement::span>("span"),
                     field<&TypedStatement::origin>("origin"),
                     field<&TypedStatement::apply_references>("apply_references"));

VANTREL_RECORD_RULES(TypedAstPayload, "struct TypedAstPayload", field<&TypedAstPayload::version>("version"),
                     field<&TypedAstPayload::output_targets>("output_targets"),
                     field<&TypedAstPayload::default_target>("default_target"),
                     field<&TypedAstPayload::suppress_implicit_output>("suppress_implicit_output"),
                     field<&TypedAstPayload::effective_output_options>("effective_output_options"),
                     field<&TypedAstPayload::statements>("statements"));

// Assignment targets.
VANTREL_RECORD_RULES(TypedNameTarget, "struct variant TypedAssignmentTarget::Name",
                     field<&TypedNameTarget::name>("name"), field<&TypedNameTarget::span>("span"));
VANTREL_RECORD_RULES(TypedArrayElementTarget, "struct variant TypedAssignmentTarget::ArrayElement",
                     field<&TypedArrayElementTarget::name>("name"),
                     field<&TypedArrayElementTarget::delimiter>("delimiter"),
                     field<&TypedArrayElementTarget::index>("index"), field<&TypedArrayElementTarget::span>("span"));

// Inline actions, and the deferred statement payload that shares the deferred action's keys.
VANTREL_RECORD_RULES(TypedStatementAction, "struct variant TypedInlineAction::Statement",
                     field<&TypedStatementAction::statement>("statement"));
// Both the deferred inline action and the deferred statement payload are TypedDeferredStatement,
// and read_alternative looks rules up by alternative type. This one table therefore serves both
// tags.
VANTREL_RECORD_RULES(TypedDeferredStatement, "struct variant Deferred",
                     field<&TypedDeferredStatement::error_kind>("error_kind"),
                     field<&TypedDeferredStatement::native_cause>("native_cause"),
                     field<&TypedDeferredStatement::where_syntax_summary>("where_syntax_summary"),
                     field<&TypedDeferredStatement::span>("span"),
                     field<&TypedDeferredStatement::display_text>("display_text"));

// Statement payloads.
VANTREL_RECORD_RULES(TypedDataPayload, "struct variant TypedStatementPayload::Data",
                     field<&TypedDataPayload::outputs>("outputs"));
VANTREL_RECORD_RULES(TypedSourcePayload, "struct variant TypedStatementPayload::Source",
                     field<&TypedSourcePayload::refs>("refs"), field<&TypedSourcePayload::options>("options"));
VANTREL_RECORD_RULES(TypedWherePayload, "struct variant TypedStatementPayload::Where",
                     field<&TypedWherePayload::condition>("condition"));
VANTREL_RECORD_RULES(TypedAssignPayload, "struct variant TypedStatementPayload::Assign",
                     field<&TypedAssignPayload::target>("target"), field<&TypedAssignPayload::value>("value"));
VANTREL_RECORD_RULES(TypedSumPayload, "struct variant TypedStatementPayload::Sum",
                     field<&TypedSumPayload::target>("target"), field<&TypedSumPayload::increment>("increment"));
VANTREL_RECORD_RULES(TypedNameListPayload, "struct variant TypedStatementPayload::NameList",
                     field<&TypedNameListPayload::names>("names"));
// Unit variants take their rules from kNoFields.
VANTREL_EMPTY_RECORD_RULES(TypedLabelPayload, "unit variant TypedStatementPayload::Label");
VANTREL_RECORD_RULES(TypedRenamePayload, "struct variant TypedStatementPayload::Rename",
                     field<&TypedRenamePayload::rename_map>("rename_map"));
VANTREL_RECORD_RULES(TypedOutputPayload, "struct variant TypedStatementPayload::Output",
                     field<&TypedOutputPayload::targets>("targets"));
VANTREL_RECORD_RULES(TypedIfPayload, "struct variant TypedStatementPayload::If",
                     field<&TypedIfPayload::condition>("condition"),
                     field<&TypedIfPayload::then_action>("then_action"),
                     field<&TypedIfPayload::is_subset>("is_subset"), field<&TypedIfPayload::is_then_do>("is_then_do"));
VANTREL_RECORD_RULES(TypedElsePayload, "struct variant TypedStatementPayload::Else",
                     field<&TypedElsePayload::action>("action"));
VANTREL_RECORD_RULES(TypedDoPayload, "struct variant TypedStatementPayload::Do",
                     field<&TypedDoPayload::loop_var>("loop_var"), field<&TypedDoPayload::start>("start"),
                     field<&TypedDoPayload::end>("end"));
VANTREL_RECORD_RULES(TypedArrayPayload, "struct variant TypedStatementPayload::Array",
                     field<&TypedArrayPayload::array_name>("array_name"),
                     field<&TypedArrayPayload::variables>("variables"), field<&TypedArrayPayload::span>("span"),
                     field<&TypedArrayPayload::declared_size>("declared_size"),
                     field<&TypedArrayPayload::wildcard_size>("wildcard_size"),
                     field<&TypedArrayPayload::character_array>("character_array"));
VANTREL_EMPTY_RECORD_RULES(TypedDeletePayload, "unit variant TypedStatementPayload::Delete");
VANTREL_EMPTY_RECORD_RULES(TypedStopPayload, "unit variant TypedStatementPayload::Stop");
VANTREL_EMPTY_RECORD_RULES(TypedEndPayload, "unit variant TypedStatementPayload::End");
VANTREL_EMPTY_RECORD_RULES(TypedRunPayload, "unit variant TypedStatementPayload::Run");
VANTREL_EMPTY_RECORD_RULES(TypedSkippedPayload, "unit variant TypedStatementPayload::Skipped");

// WHERE= conditions: the record is the whole node, the keys belong to the alternative it holds.
inline constexpr FieldRule<TypedWhereExpression> kWhereComparisonFields[] = {
    where_field<TypedWhereComparison, &TypedWhereComparison::column>("column"),
    where_field<TypedWhereComparison, &TypedWhereComparison::op>("operator"),
    where_field<TypedWhereComparison, &TypedWhereComparison::value>("value"),
};
inline constexpr FieldRule<TypedWhereExpression> kWhereNullFields[] = {
    where_field<TypedWhereNull, &TypedWhereNull::column>("column"),
    where_field<TypedWhereNull, &TypedWhereNull::negated>("negated"),
};
inline constexpr FieldRule<TypedWhereExpression> kWhereLogicalFields[] = {
    where_field<TypedWhereLogical, &TypedWhereLogical::op>("operator"),
    where_field<TypedWhereLogical, &TypedWhereLogical::operands>("operands"),
};
inline constexpr FieldRule<TypedWhereExpression> kWhereNotFields[] = {
    where_field<TypedWhereNot, &TypedWhereNot::operand>("operand"),
};
// Indexed by the position read_union_tag returns from kWhereExpressionKinds, so the order must
// match that table: comparison, null, logical, not.
inline constexpr std::array<RecordRules<TypedWhereExpression>, 4> kWhereVariantRules = {{
    {"struct variant TypedWhereExpression::Comparison", kWhereComparisonFields},
    {"struct variant TypedWhereExpression::Null", kWhereNullFields},
    {"struct variant TypedWhereExpression::Logical", kWhereLogicalFields},
    {"struct variant TypedWhereExpression::Not", kWhereNotFields},
}};

// Expressions: every variant's own keys, then the span and origin that all of them carry.
#define VANTREL_EXPRESSION_SPANS field<&TypedExpression::span>("span"), field<&TypedExpression::origin>("origin")
inline constexpr FieldRule<TypedExpression> kLiteralFields[] = {
    expr_field<TypedLiteral, &TypedLiteral::kind>("kind"),
    expr_field<TypedLiteral, &TypedLiteral::lexeme>("lexeme"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kNameFields[] = {
    expr_field<TypedName, &TypedName::name>("name"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kUnaryFields[] = {
    expr_field<TypedUnary, &TypedUnary::op>("operator"),
    expr_field<TypedUnary, &TypedUnary::operand>("operand"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kBinaryFields[] = {
    expr_field<TypedBinary, &TypedBinary::op>("operator"),
    expr_field<TypedBinary, &TypedBinary::left>("left"),
    expr_field<TypedBinary, &TypedBinary::right>("right"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kCallFields[] = {
    expr_field<TypedCall, &TypedCall::name>("name"),
    expr_field<TypedCall, &TypedCall::arguments>("arguments"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kSubscriptFields[] = {
    expr_field<TypedSubscript, &TypedSubscript::base>("base"),
    expr_field<TypedSubscript, &TypedSubscript::index>("index"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kConcatFields[] = {
    expr_field<TypedConcat, &TypedConcat::parts>("parts"),
    VANTREL_EXPRESSION_SPANS,
};
inline constexpr FieldRule<TypedExpression> kDeferredExpressionFields[] = {
    expr_field<TypedDeferredExpression, &TypedDeferredExpression::error_kind>("error_kind"),
    expr_field<TypedDeferredExpression, &TypedDeferredExpression::native_cause>("native_cause"),
    expr_field<TypedDeferredExpression, &TypedDeferredExpression::where_syntax_summary>("where_syntax_summary"),
    expr_field<TypedDeferredExpression, &TypedDeferredExpression::display_text>("display_text"),
    expr_field<TypedDeferredExpression, &TypedDeferredExpression::apply_references>("apply_references"),
    VANTREL_EXPRESSION_SPANS,
};
#undef VANTREL_EXPRESSION_SPANS
// Indexed by the position in kExpressionTags, so the order must match it. Each table writes
// variant keys into the held alternative, and span and origin into the enclosing TypedExpression.
inline constexpr std::array<RecordRules<TypedExpression>, 8> kExpressionVariantRules = {{
    {"struct variant TypedExpression::Literal", kLiteralFields},
    {"struct variant TypedExpression::Name", kNameFields},
    {"struct variant TypedExpression::Unary", kUnaryFields},
    {"struct variant TypedExpression::Binary", kBinaryFields},
    {"struct variant TypedExpression::Call", kCallFields},
    {"struct variant TypedExpression::Subscript", kSubscriptFields},
    {"struct variant TypedExpression::Concat", kConcatFields},
    {"struct variant TypedExpression::Deferred", kDeferredExpressionFields},
}};

#undef VANTREL_RECORD_RULES
#undef VANTREL_EMPTY_RECORD_RULES

// ---- records and tagged unions ---------------------------------------------------------------------

template <class Variant, std::size_t... Index>
void emplace_alternative(Variant& variant, std::size_t index, std::index_sequence<Index...>) {
    ((index == Index ? (void)variant.template emplace<Index>() : void()), ...);
}

template <class Variant>
void emplace_alternative(Variant& variant, std::size_t index) {
    emplace_alternative(variant, index, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Emplaces the alternative before reading, then reads it with that alternative type's own kRules.
// It passes tag_key on to read_record along with those rules.
template <class Variant, std::size_t Index>
ReadStatus read_alternative(JsonCursor& cursor, Variant& variant, std::string_view tag_key) {
    using Alternative = std::variant_alternative_t<Index, Variant>;
    return read_record(cursor, kRules<Alternative>, variant.template emplace<Index>(), tag_key);
}

// A union whose alternatives are records of their own: the discriminator picks the alternative,
// whose keys are then read from the same object.
template <class Variant, std::size_t N>
ReadStatus read_tagged_union(JsonCursor& cursor, Variant& out, std::string_view tag_key, std::string_view expecting,
                             const std::array<std::string_view, N>& names) {
    static_assert(std::variant_size_v<Variant> == N);
    // A function-pointer table, one reader per alternative, built once per Variant type and
    // indexed by the tag's position in names.
    static constexpr auto kReaders = []<std::size_t... Index>(std::index_sequence<Index...>) {
        return std::array{&read_alternative<Variant, Index>...};
    }(std::make_index_sequence<N>{});
    auto index = read_union_tag(cursor, tag_key, expecting, names);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    return kReaders[*index](cursor, out, tag_key);
}

ReadStatus read_value(JsonCursor& cursor, TypedSpan& out) { return read_record(cursor, kRules<TypedSpan>, out); }

ReadStatus read_value(JsonCursor& cursor, TypedApplyReference& out) {
    return read_record(cursor, kRules<TypedApplyReference>, out);
}

// Unlike read_tagged_union, the rules here belong to the whole TypedExpression and not to one
// alternative. That lets one object fill both the held node's fields and the shared span and
// origin.
ReadStatus read_value(JsonCursor& cursor, TypedExpression& out) {
    auto index = read_union_tag(cursor, "tag", "internally tagged enum TypedExpression", kExpressionTags);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    emplace_alternative(out.node, *index);
    return read_record(cursor, kExpressionVariantRules[*index], out, "tag");
}

// The discriminator key here is "kind", not "tag". The same emplace-then-read order keeps
// where_field's get_if non-null.
ReadStatus read_value(JsonCursor& cursor, TypedWhereExpression& out) {
    auto index = read_union_tag(cursor, "kind", "internally tagged enum TypedWhereExpression", kWhereExpressionKinds);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    emplace_alternative(out.node, *index);
    return read_record(cursor, kWhereVariantRules[*index], out, "kind");
}

ReadStatus read_value(JsonCursor& cursor, TypedDatasetOptions& out) {
    return read_record(cursor, kRules<TypedDatasetOptions>, out);
}

ReadStatus read_value(JsonCursor& cursor, TypedDatasetReference& out) {
    return read_record(cursor, kRules<TypedDatasetReference>, out);
}

ReadStatus read_value(JsonCursor& cursor, TypedStatementOptions& out) {
    return read_record(cursor, kRules<TypedStatementOptions>, out);
}

// Each alternative here is a record with its own kRules, so the tagged-union path applies. "name"
// selects TypedNameTarget and "array_element" selects TypedArrayElementTarget.
ReadStatus read_value(JsonCursor& cursor, TypedAssignmentTarget& out) {
    return read_tagged_union(cursor, out, "tag", "internally tagged enum TypedAssignmentTarget",
                             kAssignmentTargetTags);
}

ReadStatus read_value(JsonCursor& cursor, TypedInlineAction& out) {
    return read_tagged_union(cursor, out, "tag", "internally tagged enum TypedInlineAction", kInlineActionTags);
}

ReadStatus read_value(JsonCursor& cursor, TypedStatementPayload& out) {
    return read_tagged_union(cursor, out, "tag", "internally tagged enum TypedStatementPayload",
                             kStatementPayloadTags);
}

ReadStatus read_value(JsonCursor& cursor, TypedStatement& out) {
    return read_record(cursor, kRules<TypedStatement>, out);
}

ReadStatus read_value(JsonCursor& cursor, TypedAstPayload& out) {
    return read_record(cursor, kRules<TypedAstPayload>, out);
}

// Reads one top-level value into a default-constructed record. expect_end runs only after a
// successful read, so trailing content after a valid document is rejected. Either failure is
// described against the original text.
template <class Record>
Result<Record> read_document(std::string_view json_text) {
    JsonCursor cursor(json_text);
    Record record{};
    auto status = read_value(cursor, record);
    if (status) {
        status = cursor.expect_end();
    }
    if (!status) {
        return fail(describe_failure(json_text, status.error()));
    }
    return record;
}

}  // namespace

// Entry point for a whole typed program; its top-level value must be a TypedAstPayload object.
Result<TypedAstPayload> read_typed_ast_payload(std::string_view json_text) {
    return read_document<TypedAstPayload>(json_text);
}

// Entry point for any single JSON value. Objects keep member order and repeated keys.
Result<TypedJsonValue> read_json_value(std::string_view json_text) { return read_document<TypedJsonValue>(json_text); }

}  // namespace vantrel::typed_ast
