#pragma once
// The strict JSON tokenizer under the typed program reader. It walks the text once, never builds a
// generic document, and points every failure at the byte that caused it. Nesting of objects and
// arrays is bounded so that a hostile document cannot exhaust the stack of the recursive readers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "typed_ast/read_failure.hpp"

namespace vantrel::typed_ast {

// A JSON number as written; `magnitude` is exact only when `magnitude_fits` (integers only).
struct JsonNumber {
    std::string_view text;
    std::size_t start = 0;
    bool integral = false;  // no fraction and no exponent
    bool negative = false;
    bool magnitude_fits = false;  // the digits fit 64 unsigned bits
    std::uint64_t magnitude = 0;
};

class JsonCursor {
public:
    // Deep enough for expressions of several hundred levels, shallow enough for every recursive stage
    // after the reader (validation, lowering, evaluation, destruction) on an ordinary thread stack.
    static constexpr std::size_t kMaxDepth = 512;

    explicit JsonCursor(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }
    std::size_t position() const { return pos_; }

    // Skips white space; returns the next byte without consuming it, or '\0' at the end of the text.
    char peek() {
        skip_ws();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    bool at_end() {
        peek();
        return pos_ >= text_.size();
    }

    // Failures pointing at the byte at `offset` (or at the end of the text).
    std::unexpected<ReadFailure> fail_at(std::size_t offset, std::string message) const;
    std::unexpected<ReadFailure> fail_here(std::string message) { return fail_at(skip_ws(), std::move(message)); }

    // Objects and arrays. `open_*` fails with an "invalid type" naming `expecting` when the next
    // value is something else. `next_*` reports whether another member/element follows, consuming
    // the separator or the closing bracket (the first call passes first = true).
    ReadStatus open_object(std::string_view expecting);
    ReadStatus open_array(std::string_view expecting);
    ReadResult<bool> next_member(bool first);
    ReadResult<bool> next_element(bool first);
    // Reads a member key and its colon. The view stays valid until the next key is read.
    ReadResult<std::string_view> member_key();
    std::size_t last_key_offset() const { return last_key_offset_; }

    // Scalars; each expects the next value to be of its kind and otherwise fails with "invalid type".
    ReadStatus read_string(std::string& out, std::string_view expecting);
    ReadResult<std::string_view> read_string_view(std::string_view expecting);  // valid until next read
    ReadResult<bool> read_bool(std::string_view expecting);
    ReadResult<JsonNumber> read_number(std::string_view expecting);
    // Consumes a `null` when it comes next.
    ReadResult<bool> read_null_if_present();

    // Consumes one value of any kind, checking its syntax. Large values are skipped only once: a
    // discriminator that comes after them makes every enclosing union look past them again, which
    // would otherwise cost the document's size once per nesting level.
    ReadStatus skip_value();

    // The "invalid type: {actual}, expected {expecting}" failure for the value that comes next (or
    // the syntax failure met while reading it). Always returns an error.
    std::unexpected<ReadFailure> invalid_type(std::string_view expecting);

    // Saves and restores the reading position (for looking ahead at a discriminator).
    struct Mark {
        std::size_t pos;
        std::size_t depth;
    };
    Mark mark() const { return {pos_, depth_}; }
    void reset(Mark mark) {
        pos_ = mark.pos;
        depth_ = mark.depth;
    }

    // Fails unless only white space remains.
    ReadStatus expect_end();

private:
    std::size_t skip_ws() {
        while (pos_ < text_.size() && is_json_space(text_[pos_])) {
            ++pos_;
        }
        return pos_;
    }
    static bool is_json_space(char ch) { return ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r'; }
    ReadStatus enter_nested();
    ReadStatus read_word(std::string_view word);
    // Decodes the string whose opening quote is at pos_; appends to `out` only when it holds escapes
    // (then `view` points into `out`), else `view` points into the text.
    ReadStatus scan_string(std::string& scratch, std::string_view& view);
    ReadStatus decode_escape(std::string& out);
    ReadResult<JsonNumber> scan_number();
    ReadStatus skip_value_once();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t last_key_offset_ = 0;
    std::string key_scratch_;
    std::string value_scratch_;
    std::unordered_map<std::size_t, std::size_t> skipped_ends_;  // start offset -> end offset
};

// serde-like display of the alternatives: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
template <class Names>
std::string expected_one_of(const Names& names) {
    std::string out;
    if (std::size(names) == 2) {
        out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
        return out;
    }
    if (std::size(names) > 2) {
        out = "one of ";
    }
    bool first = true;
    for (std::string_view name : names) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out.append("`").append(name).append("`");
    }
    return out;
}

}  // namespace vantrel::typed_ast
