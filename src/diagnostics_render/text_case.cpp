/*
 * Lower-cases text with two paths. Pure ASCII text, and text longer than ICU's 32-bit lengths
 * allow, is changed byte by byte in A–Z only. Any other text is converted to an ICU UnicodeString,
 * lower-cased and converted back to UTF-8, so its byte length may differ from the input.
 */
#include "diagnostics_render/text_case.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantrel::diagnostics_render {

std::string lowercase_full(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ICU lengths are 32-bit; a text beyond that is lower-cased in its ASCII letters only.
    if (ascii || text.size() > static_cast<size_t>(INT32_MAX)) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        return result;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Passing the root locale explicitly keeps the result independent of the process's default
    // locale.
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace vantrel::diagnostics_render
