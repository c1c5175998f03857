#pragma once
// UTF-8 text helpers with Unicode meanings: White_Space trimming, full case mapping in the root
// locale, code point counting. ASCII inputs take fast paths; ICU handles the rest.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::common {

bool is_ascii(std::string_view text) noexcept;

// True for code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point) noexcept;

// Views without leading and/or trailing White_Space characters.
std::string_view trim_white_space(std::string_view text) noexcept;
std::string_view trim_start_white_space(std::string_view text) noexcept;
std::string_view trim_end_white_space(std::string_view text) noexcept;

// Full case mapping in the root locale ("ß" upper-cases to "SS"; a final sigma lower-cases to "ς").
// Invalid UTF-8 sequences are kept byte for byte.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Number of code points; an invalid byte counts as one.
std::size_t code_point_count(std::string_view text) noexcept;

// Byte offset of the code point with the given index, or text.size() when the index is past the end.
std::size_t code_point_byte_offset(std::string_view text, std::size_t index) noexcept;

// Decodes the code point at `offset` and advances it; an invalid byte decodes as U+FFFD and advances
// by one byte.
char32_t decode_code_point(std::string_view text, std::size_t& offset) noexcept;

void append_code_point(std::string& out, char32_t code_point);

}  // namespace vantrel::common
