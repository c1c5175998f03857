/*
 * Finds which variant an object is before it is read. It skips every member but the tag key and
 * matches the tag's string against variant_names in order. On a match it resets the cursor to the
 * saved mark, so the caller reads the whole object again from its opening brace.
 */
#include "typed_ast/record_reader.hpp"

namespace vantrel::typed_ast {

ReadResult<std::size_t> read_union_tag(JsonCursor& cursor, std::string_view tag_key, std::string_view expecting,
                                       std::span<const std::string_view> variant_names) {
    const JsonCursor::Mark start = cursor.mark();
    VANTREL_READ_TRY(cursor.open_object(expecting));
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
        if (*key != tag_key) {
            VANTREL_READ_TRY(cursor.skip_value());
            continue;
        }
        cursor.peek();
        const std::size_t value_offset = cursor.position();
        auto name = cursor.read_string_view("variant identifier");
        if (!name) {
            return std::unexpected(std::move(name.error()));
        }
        for (std::size_t index = 0; index < variant_names.size(); ++index) {
            if (variant_names[index] == *name) {
                cursor.reset(start);
                return index;
            }
        }
        // An unknown name points at the start of the tag's value, not at its key.
        return cursor.fail_at(value_offset,
                              "unknown variant `" + std::string(*name) + "`, expected " + expected_one_of(variant_names));
    }
    // The loop ended at the object's closing brace, the last byte read, so the error points there.
    return cursor.fail_at(cursor.position() - 1, "missing field `" + std::string(tag_key) + "`");
}

}  // namespace vantrel::typed_ast
