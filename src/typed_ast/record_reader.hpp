#pragma once
// Table-driven mapping of JSON objects onto records: a record is described by its keys, each with
// the function that reads its value into the record. The generic reader enforces the strict rules
// (every key required, unknown and repeated keys refused) once for every record kind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "typed_ast/json_cursor.hpp"

namespace vantrel::typed_ast {

template <class Record>
struct FieldRule {
    std::string_view key;
    ReadStatus (*read)(JsonCursor&, Record&);
};

// A record has at most 32 keys (one bit each in the reader's seen-set).
template <class Record>
struct RecordRules {
    std::string_view expecting;  // used in "invalid type: ..., expected {}", e.g. "struct TypedSpan"
    std::span<const FieldRule<Record>> fields;
};

// Reads one object into `record`. `tag_key`, when not empty, is the discriminator of the union the
// record is a variant of: it is accepted once among the keys and its value (already looked at by
// read_union_tag) skipped.
template <class Record>
ReadStatus read_record(JsonCursor& cursor, const RecordRules<Record>& rules, Record& record,
                       std::string_view tag_key = {}) {
    VANTREL_READ_TRY(cursor.open_object(rules.expecting));
    std::uint32_t seen = 0;
    bool tag_seen = false;
    std::size_t next_expected = 0;
    for (bool first = true;; first = false) {
        auto more = cursor.next_member(first);
        if (!more) {
            return std::unexpected(std::move(more.error()));
        }
        if (!*more) {
            break;
        }
        auto key = cursor.member_key();
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        // Keys usually come in table order: try the one after the last match first.
        std::size_t index = next_expected < rules.fields.size() && rules.fields[next_expected].key == *key
                                ? next_expected
                                : 0;
        while (index < rules.fields.size() && rules.fields[index].key != *key) {
            ++index;
        }
        next_expected = index + 1;
        if (index < rules.fields.size()) {
            const std::uint32_t bit = std::uint32_t{1} << index;
            if (seen & bit) {
                return cursor.fail_at(cursor.last_key_offset(), "duplicate field `" + std::string(*key) + "`");
            }
            seen |= bit;
            VANTREL_READ_TRY(rules.fields[index].read(cursor, record));
        } else if (!tag_key.empty() && *key == tag_key) {
            if (tag_seen) {
                return cursor.fail_at(cursor.last_key_offset(), "duplicate field `" + std::string(*key) + "`");
            }
            tag_seen = true;
            VANTREL_READ_TRY(cursor.skip_value());
        } else {
            std::string message = "unknown field `" + std::string(*key) + "`, ";
            if (rules.fields.empty()) {
                message += "there are no fields";
            } else {
                std::vector<std::string_view> names;
                for (const FieldRule<Record>& rule : rules.fields) {
                    names.push_back(rule.key);
                }
                message += "expected " + expected_one_of(names);
            }
            return cursor.fail_at(cursor.last_key_offset(), std::move(message));
        }
    }
    for (std::size_t index = 0; index < rules.fields.size(); ++index) {
        if (!(seen & (std::uint32_t{1} << index))) {
            // The object's closing brace was the last byte read.
            return cursor.fail_at(cursor.position() - 1, "missing field `" + std::string(rules.fields[index].key) + "`");
        }
    }
    return {};
}

// Looks ahead into the object that comes next for its discriminator `tag_key` and returns the index
// of its value in `variant_names`; the reading position is left unchanged.
ReadResult<std::size_t> read_union_tag(JsonCursor& cursor, std::string_view tag_key, std::string_view expecting,
                                       std::span<const std::string_view> variant_names);

}  // namespace vantrel::typed_ast
