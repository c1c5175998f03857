/*
 * Maps each alternative of the typed program's variants, and each value of its enumerations, to a
 * JSON spelling by position, so a variant's index() or an enum's underlying value indexes straight
 * into a fixed table. alternative_index finds, at compile time, the position of a type inside a
 * std::variant, so a tag number can be named by its type. The tag_name, kind_name and name_of
 * helpers look a live value up in these tables. Each table's order must follow the declaration
 * order of the matching variant or enum, or spellings come out swapped.
 */
#pragma once
// JSON spellings of the typed program's tags and enumerations, indexed by variant index / enum value.
// The reader matches against these tables and messages print from them, so they are the one source.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "typed_ast/records.hpp"

namespace vantrel::typed_ast {

// Position of `Alternative` among the alternatives of `Variant` (its tag number).
template <class Alternative, class Variant>
struct alternative_index;
template <class Alternative, class... Alternatives>
struct alternative_index<Alternative, std::variant<Alternatives...>> {
    // Scans the pack's is_same results left to right and stops at the first match, so a type
    // listed twice takes its first position. For example, Alternative B in variant<A, B, C> gives
    // matches {false, true, false}, and value is 1.
    static constexpr std::size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<Alternative, Alternatives>...};
        std::size_t index = 0;
        while (index < sizeof...(Alternatives) && !matches[index]) {
            ++index;
        }
        return index;
    }();
    // When no alternative matches, the scan runs off the end and leaves value equal to the pack
    // size, which this assertion rejects at compile time.
    static_assert(value < sizeof...(Alternatives), "not an alternative of the variant");
};
template <class Alternative, class Variant>
inline constexpr std::size_t alternative_index_v = alternative_index<Alternative, Variant>::value;

// Position i spells TypedStatementPayload alternative i. read_tagged_union in the reader
// statically checks that this count of 19 equals the variant's size.
inline constexpr std::array<std::string_view, 19> kStatementPayloadTags = {
    "data", "source", "where", "assign", "sum",  "name_list", "label", "rename",  "output",  "if",
    "else", "do",     "array", "delete", "stop", "end",       "run",   "skipped", "deferred",
};

inline constexpr std::array<std::string_view, 8> kExpressionTags = {
    "literal", "name", "unary", "binary", "call", "subscript", "concat", "deferred",
};

inline constexpr std::array<std::string_view, 2> kAssignmentTargetTags = {"name", "array_element"};

inline constexpr std::array<std::string_view, 2> kInlineActionTags = {"statement", "deferred"};

inline constexpr std::array<std::string_view, 4> kWhereExpressionKinds = {"comparison", "null", "logical", "not"};

inline constexpr std::array<std::string_view, 4> kLiteralKindNames = {"missing", "string", "numeric", "format"};

inline constexpr std::array<std::string_view, 2> kUnaryOperatorNames = {"not", "-"};

inline constexpr std::array<std::string_view, 14> kBinaryOperatorNames = {
    "or", "and", "==", "!=", ">", ">=", "<", "<=", "+", "-", "*", "/", "**", "mod",
};

// "=" and "==" are distinct values (0 and 1), so the reader keeps whichever spelling the JSON
// used.
inline constexpr std::array<std::string_view, 7> kWhereComparisonOperatorNames = {
    "=", "==", "!=", ">", ">=", "<", "<=",
};

inline constexpr std::array<std::string_view, 2> kWhereLogicalOperatorNames = {"and", "or"};

inline constexpr std::array<std::string_view, 3> kArrayDelimiterNames = {"(", "[", "{"};

inline std::string_view tag_name(const TypedStatementPayload& payload) { return kStatementPayloadTags[payload.index()]; }
inline std::string_view tag_name(const TypedExpressionNode& node) { return kExpressionTags[node.index()]; }
inline std::string_view tag_name(const TypedAssignmentTarget& target) { return kAssignmentTargetTags[target.index()]; }
inline std::string_view tag_name(const TypedInlineAction& action) { return kInlineActionTags[action.index()]; }
inline std::string_view kind_name(const TypedWhereExpression& where) { return kWhereExpressionKinds[where.node.index()]; }

// The cast relies on enum values running densely from zero, which is how read_enum builds them:
// static_cast<Enum>(index into this same table).
inline std::string_view name_of(TypedLiteralKind value) { return kLiteralKindNames[static_cast<std::size_t>(value)]; }
inline std::string_view name_of(TypedUnaryOperator value) { return kUnaryOperatorNames[static_cast<std::size_t>(value)]; }
inline std::string_view name_of(TypedBinaryOperator value) {
    return kBinaryOperatorNames[static_cast<std::size_t>(value)];
}
inline std::string_view name_of(TypedWhereComparisonOperator value) {
    return kWhereComparisonOperatorNames[static_cast<std::size_t>(value)];
}
inline std::string_view name_of(TypedWhereLogicalOperator value) {
    return kWhereLogicalOperatorNames[static_cast<std::size_t>(value)];
}
inline std::string_view name_of(TypedArrayDelimiter value) {
    return kArrayDelimiterNames[static_cast<std::size_t>(value)];
}

}  // namespace vantrel::typed_ast
