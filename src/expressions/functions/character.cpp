/*
 * Implements the character builtins: concatenation, substring, case changes, trimming, reversal,
 * repetition, removal, translation, word replacement, searching, word scanning and length.
 * Arguments are read with text_argument and whole_number_argument and are indexed directly, so the
 * argument counts must already be right. Positions and lengths count UTF-8 characters, found by
 * stepping with common::decode_code_point, rather than bytes. Builtins whose results can outgrow
 * their input pass through append_bounded or check_text_result_size, which bound them at
 * kMaxTextResultBytes.
 */
#include "expressions/functions/character.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

#include "common/unicode.hpp"
#include "expressions/functions/arguments.hpp"
#include "expressions/functions/code_point_set.hpp"

namespace vantrel::functions {

namespace {

ScalarValue text_result(std::string text) { return ScalarValue::text(std::move(text)); }

// Appends `piece` unless the result would outgrow the bound of text results.
Status append_bounded(std::string& out, std::string_view piece, std::string_view builtin) {
    // The check runs before appending, so on failure `out` is left unchanged. For example,
    // 268435450 existing bytes plus a 10-byte piece fails.
    if (auto size = check_text_result_size(builtin, out.size() + piece.size()); !size) return size;
    out.append(piece);
    return {};
}

// Joins every argument's text after `shape` has cut it (cat, cats, catt and program concatenation).
template <class Shape>
Result<ScalarValue> join_texts(Arguments args, std::string_view builtin, Shape shape) {
    // A Null argument contributes the empty text. The first conversion or size failure abandons
    // the partial result. Each piece is shaped before the size check, so cats(" a ", "b ") checks
    // and appends "a" and then "b".
    std::string out;
    std::string scratch;
    for (const ScalarValue& arg : args) {
        auto text = text_argument(arg, scratch);
        if (!text) return fail(std::move(text.error()));
        if (auto appended = append_bounded(out, shape(*text), builtin); !appended) {
            return fail(std::move(appended.error()));
        }
    }
    return text_result(std::move(out));
}

// The identity shape used by cat and __dsl_concat__, whose pieces are joined untrimmed.
std::string_view unchanged(std::string_view text) noexcept { return text; }

// Byte offset just past `count` characters from `begin` (or the end of the text).
std::size_t advance_characters(std::string_view text, std::size_t begin, std::uint64_t count) noexcept {
    // ASCII bytes advance by one; other bytes let decode_code_point step over the whole sequence.
    // The loop stops at the end, so a count past the last character gives text.size(). For "héllo"
    // from 0 with count 2, the offset moves 1 for 'h' and 2 for 'é', ending at 3.
    std::size_t offset = begin;
    for (std::uint64_t i = 0; i < count && offset < text.size(); ++i) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
        } else {
            common::decode_code_point(text, offset);
        }
    }
    return offset;
}

// 0-based character index of a 1-based position argument: positions of 1 or less (and not-a-number,
// already 0 after truncation) start at the first character.
std::uint64_t start_index(std::int64_t position) noexcept {
    // Position 3 becomes index 2, and positions 1, 0 and -5 all become index 0; the cast runs only
    // for positions above 1.
    return position <= 1 ? 0 : static_cast<std::uint64_t>(position) - 1;
}

// The full lower case of one character on its own, without the context rules that apply inside a
// word: only U+0130 lower-cases to more than one character.
void append_character_lower(std::string& out, char32_t code_point) {
    // ASCII letters shift by 32 directly and U+0130 appends a fixed multi-character UTF-8 text.
    // Every other character goes through ICU's one-to-one u_tolower.
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point >= 'A' && code_point <= 'Z' ? code_point + 32 : code_point));
    } else if (code_point == 0x130) {
        out += "i\xCC\x87";
    } else {
        common::append_code_point(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(code_point))));
    }
}

// Calls `piece` for every run between delimiter characters, empty runs included; stops early when
// `piece` returns false.
template <class Piece>
void split_at(std::string_view text, const CodePointSet& delimiters, Piece piece) {
    // `here` marks where the delimiter itself begins, and piece_start moves just past it. The
    // final piece is always reported, even when empty: "a,,b" split at "," gives "a", "" and "b",
    // and "a," gives "a" and "".
    std::size_t piece_start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t here = offset;
        const char32_t cp = common::decode_code_point(text, offset);
        if (delimiters.contains(cp)) {
            if (!piece(text.substr(piece_start, here - piece_start))) return;
            piece_start = offset;
        }
    }
    piece(text.substr(piece_start));
}

}  // namespace

// ---- concatenation -------------------------------------------------------------------------------

Result<ScalarValue> builtin_cat(Arguments args, const CallContext&) { return join_texts(args, "cat", unchanged); }

// Behaves like cat, but size failures name "__dsl_concat__".
Result<ScalarValue> builtin_dsl_concat(Arguments args, const CallContext&) {
    return join_texts(args, "__dsl_concat__", unchanged);
}

// cats trims both ends of each piece, while catt trims only the end.
Result<ScalarValue> builtin_cats(Arguments args, const CallContext&) {
    return join_texts(args, "cats", common::trim_white_space);
}

Result<ScalarValue> builtin_catt(Arguments args, const CallContext&) {
    return join_texts(args, "catt", common::trim_end_white_space);
}

Result<ScalarValue> builtin_catx(Arguments args, const CallContext&) {
    // The separator has its own scratch because `scratch` below is reused for each piece, which
    // would invalidate the separator's view. The separator itself is not trimmed.
    std::string separator_scratch;
    auto separator = text_argument(args[0], separator_scratch);
    if (!separator) return fail(std::move(separator.error()));
    std::string out;
    std::string scratch;
    bool first = true;
    for (const ScalarValue& arg : args.subspan(1)) {
        // Null and "" are skipped before conversion. A piece such as "  " passes this test but is
        // skipped after trimming, so the separator appears only between kept pieces: catx("-", " a
        // ", "", "b") gives "a-b".
        if (is_missing_argument(arg)) continue;
        auto text = text_argument(arg, scratch);
        if (!text) return fail(std::move(text.error()));
        const std::string_view piece = common::trim_white_space(*text);
        if (piece.empty()) continue;
        if (!first) {
            if (auto appended = append_bounded(out, *separator, "catx"); !appended) return fail(appended.error());
        }
        if (auto appended = append_bounded(out, piece, "catx"); !appended) return fail(appended.error());
        first = false;
    }
    return text_result(std::move(out));
}

// ---- extraction and case -------------------------------------------------------------------------

Result<ScalarValue> builtin_substr(Arguments args, const CallContext&) {
    // The start is a 1-based character position and the optional third argument a character count.
    // For substr("héllo", 2, 3), begin is byte 1 and advancing three characters (é, l, l) ends at
    // byte 5, giving "éll".
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    auto start = whole_number_argument(args[1]);
    if (!start) return fail(std::move(start.error()));
    std::optional<std::int64_t> length;
    if (args.size() == 3) {
        auto converted = whole_number_argument(args[2]);
        if (!converted) return fail(std::move(converted.error()));
        length = *converted;
    }
    // A zero or negative length gives the empty text; a start past the end also gives it, because
    // begin then equals the text size.
    if (length && *length <= 0) return text_result({});
    const std::size_t begin = advance_characters(*text, 0, start_index(*start));
    const std::size_t end =
        length ? advance_characters(*text, begin, static_cast<std::uint64_t>(*length)) : text->size();
    return text_result(std::string(text->substr(begin, end - begin)));
}

Result<ScalarValue> builtin_upcase(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    // The size bound is checked on the converted text rather than on the input.
    std::string upper = common::to_upper(*text);
    if (auto size = check_text_result_size("upcase", upper.size()); !size) return fail(size.error());
    return text_result(std::move(upper));
}

Result<ScalarValue> builtin_lowcase(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    std::string lower = common::to_lower(*text);
    if (auto size = check_text_result_size("lowcase", lower.size()); !size) return fail(size.error());
    return text_result(std::move(lower));
}

Result<ScalarValue> builtin_propcase(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    const std::string_view source = *text;
    std::string out;
    out.reserve(source.size());
    // In the ASCII path each character is upper-cased when it follows a space, a tab or the
    // controls '\n' to '\r', and lower-cased otherwise. "hELLO wORLD" becomes "Hello World", and
    // "o'neil" becomes "O'neil" because only white space starts a word.
    if (common::is_ascii(source)) {
        bool word_start = true;
        for (char c : source) {
            if (word_start) {
                out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
            } else {
                out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
            }
            word_start = c == ' ' || (c >= '\t' && c <= '\r');
        }
        return text_result(std::move(out));
    }
    // Each piece runs up to and including a white space character; its first character is
    // upper-cased and the rest lower-cased as one text so that context rules (final sigma) apply.
    std::size_t offset = 0;
    while (offset < source.size()) {
        const std::size_t piece_start = offset;
        const char32_t first = common::decode_code_point(source, offset);
        const std::size_t rest_start = offset;
        // A piece whose first character is white space ends at once; otherwise the inner loop
        // consumes characters up to and including the next white space character, or to the end.
        bool ended_by_space = common::is_white_space(first);
        while (!ended_by_space && offset < source.size()) {
            ended_by_space = common::is_white_space(common::decode_code_point(source, offset));
        }
        out += common::to_upper(source.substr(piece_start, rest_start - piece_start));
        out += common::to_lower(source.substr(rest_start, offset - rest_start));
    }
    if (auto size = check_text_result_size("propcase", out.size()); !size) return fail(size.error());
    return text_result(std::move(out));
}

Result<ScalarValue> builtin_trim(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    // Trims white space at both ends only; inner runs are kept.
    return text_result(std::string(common::trim_white_space(*text)));
}

// strip is trim under another name.
Result<ScalarValue> builtin_strip(Arguments args, const CallContext& context) { return builtin_trim(args, context); }

Result<ScalarValue> builtin_reverse(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    const std::string_view source = *text;
    // ASCII text is reversed byte by byte. Otherwise the start offset of every character is
    // recorded and characters are copied from last to first, so each multi-byte sequence keeps its
    // byte order: "aé" becomes "éa".
    if (common::is_ascii(source)) return text_result(std::string(source.rbegin(), source.rend()));
    std::vector<std::size_t> boundaries;
    for (std::size_t offset = 0; offset < source.size();) {
        boundaries.push_back(offset);
        common::decode_code_point(source, offset);
    }
    std::string out;
    out.reserve(source.size());
    std::size_t end = source.size();
    for (auto it = boundaries.rbegin(); it != boundaries.rend(); ++it) {
        out.append(source.substr(*it, end - *it));
        end = *it;
    }
    return text_result(std::move(out));
}

Result<ScalarValue> builtin_repeat(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    auto times = whole_number_argument(args[1]);
    if (!times) return fail(std::move(times.error()));
    // The empty-text test also keeps the division below from dividing by zero.
    if (*times <= 0 || text->empty()) return text_result({});
    const auto count = static_cast<std::uint64_t>(*times);
    // The check divides instead of multiplying, so size times count cannot overflow. For a 3-byte
    // text the limit is 89478485 repetitions (268435455 bytes), and 89478486 fails with the same
    // message as any other oversize result.
    if (count > kMaxTextResultBytes / text->size()) {
        return fail(check_text_result_size("repeat", kMaxTextResultBytes + 1).error());
    }
    std::string out;
    out.reserve(text->size() * count);
    for (std::uint64_t i = 0; i < count; ++i) out.append(*text);
    return text_result(std::move(out));
}

// ---- removal and replacement ---------------------------------------------------------------------

Result<ScalarValue> builtin_compress(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    std::optional<CodePointSet> removed;
    // Without a list, white space characters are removed. With a list, exactly the listed
    // characters are removed and white space that is not listed is kept.
    if (args.size() == 2) {
        std::string list_scratch;
        auto list = text_argument(args[1], list_scratch);
        if (!list) return fail(std::move(list.error()));
        removed.emplace(*list);
    }
    std::string out;
    out.reserve(text->size());
    for (std::size_t offset = 0; offset < text->size();) {
        const std::size_t here = offset;
        const char32_t cp = common::decode_code_point(*text, offset);
        const bool drop = removed ? removed->contains(cp) : common::is_white_space(cp);
        if (!drop) out.append(text->substr(here, offset - here));
    }
    return text_result(std::move(out));
}

Result<ScalarValue> builtin_translate(Arguments args, const CallContext&) {
    std::string text_scratch, to_scratch, from_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto to = text_argument(args[1], to_scratch);
    if (!to) return fail(std::move(to.error()));
    auto from = text_argument(args[2], from_scratch);
    if (!from) return fail(std::move(from.error()));
    // The map is built from the second argument (targets) and the third (sources). Unmapped
    // characters keep their original bytes, kDeleted drops the character, and any other value
    // appends the mapped code point.
    const CodePointMap map(*to, *from);
    std::string out;
    out.reserve(text->size());
    for (std::size_t offset = 0; offset < text->size();) {
        const std::size_t here = offset;
        const char32_t cp = common::decode_code_point(*text, offset);
        const char32_t mapped = map.find(cp);
        if (mapped == CodePointMap::kUnmapped) {
            out.append(text->substr(here, offset - here));
        } else if (mapped != CodePointMap::kDeleted) {
            common::append_code_point(out, mapped);
        }
    }
    if (auto size = check_text_result_size("translate", out.size()); !size) return fail(size.error());
    return text_result(std::move(out));
}

Result<ScalarValue> builtin_tranwrd(Arguments args, const CallContext&) {
    std::string text_scratch, target_scratch, replacement_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto target = text_argument(args[1], target_scratch);
    if (!target) return fail(std::move(target.error()));
    auto replacement = text_argument(args[2], replacement_scratch);
    if (!replacement) return fail(std::move(replacement.error()));

    std::string out;
    // The empty target inserts the replacement before every character and once at the end: "ab"
    // with "-" gives "-a-b-".
    if (target->empty()) {
        // The empty target matches at every character boundary, the end included.
        for (std::size_t offset = 0; offset < text->size();) {
            const std::size_t here = offset;
            common::decode_code_point(*text, offset);
            if (auto ok = append_bounded(out, *replacement, "tranwrd"); !ok) return fail(ok.error());
            if (auto ok = append_bounded(out, text->substr(here, offset - here), "tranwrd"); !ok) return fail(ok.error());
        }
        if (auto ok = append_bounded(out, *replacement, "tranwrd"); !ok) return fail(ok.error());
        return text_result(std::move(out));
    }
    std::size_t copied = 0;
    // Matches are found left to right and do not overlap, because the search resumes after each
    // match. Replacing "aa" in "aaa" finds one match, at 0.
    for (std::size_t found = text->find(*target); found != std::string_view::npos;
         found = text->find(*target, copied)) {
        if (auto ok = append_bounded(out, text->substr(copied, found - copied), "tranwrd"); !ok) return fail(ok.error());
        if (auto ok = append_bounded(out, *replacement, "tranwrd"); !ok) return fail(ok.error());
        copied = found + target->size();
    }
    if (auto ok = append_bounded(out, text->substr(copied), "tranwrd"); !ok) return fail(ok.error());
    return text_result(std::move(out));
}

// ---- searching -----------------------------------------------------------------------------------

Result<ScalarValue> builtin_index(Arguments args, const CallContext&) {
    std::string text_scratch, sub_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto sub = text_argument(args[1], sub_scratch);
    if (!sub) return fail(std::move(sub.error()));
    // The byte offset of the match is turned into a 1-based character position by counting the
    // characters before it. An empty substring matches at 0, giving 1, and no match gives 0.
    const std::size_t found = text->find(*sub);
    if (found == std::string_view::npos) return ScalarValue::number(0);
    return ScalarValue::number(static_cast<double>(common::code_point_count(text->substr(0, found)) + 1));
}

Result<ScalarValue> builtin_find(Arguments args, const CallContext&) {
    std::string text_scratch, sub_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto sub = text_argument(args[1], sub_scratch);
    if (!sub) return fail(std::move(sub.error()));
    std::uint64_t first = 0;
    if (args.size() >= 3) {
        auto start = whole_number_argument(args[2]);
        if (!start) return fail(std::move(start.error()));
        first = start_index(*start);
    }
    bool ignore_case = false;
    if (args.size() == 4) {
        std::string modifier_scratch;
        auto modifiers = text_argument(args[3], modifier_scratch);
        if (!modifiers) return fail(std::move(modifiers.error()));
        // Any 'i' or 'I' in the fourth argument turns on case-insensitive search; other modifier
        // letters have no effect here.
        ignore_case = common::to_lower(*modifiers).find('i') != std::string::npos;
    }

    if (sub->empty()) {
        const std::uint64_t count = common::code_point_count(*text);
        // An empty substring matches at the start position, clamped to just past the last
        // character: for "abc" with start 10, first is 9 and the result is 4.
        return ScalarValue::number(static_cast<double>(std::min(count, first) + 1));
    }
    const std::size_t begin = advance_characters(*text, 0, first);
    if (begin >= text->size()) return ScalarValue::number(0);
    const std::string_view searched = text->substr(begin);

    if (!ignore_case) {
        const std::size_t found = searched.find(*sub);
        if (found == std::string_view::npos) return ScalarValue::number(0);
        // Positions are reported for the whole text: find("abcabc", "c", 4) searches "abc" from
        // index 3, finds the match at 2 and gives 3 + 2 + 1 = 6.
        const std::size_t position = first + common::code_point_count(searched.substr(0, found)) + 1;
        return ScalarValue::number(static_cast<double>(position));
    }

    // Both texts are lower-cased character by character; each byte of the lowered text remembers
    // the character of the original it came from, so the position is reported for the text given.
    std::string lowered_sub;
    for (std::size_t offset = 0; offset < sub->size();) {
        append_character_lower(lowered_sub, common::decode_code_point(*sub, offset));
    }
    std::string lowered;
    std::vector<std::uint64_t> source_character;
    lowered.reserve(searched.size());
    source_character.reserve(searched.size());
    std::uint64_t character = 0;
    for (std::size_t offset = 0; offset < searched.size(); ++character) {
        append_character_lower(lowered, common::decode_code_point(searched, offset));
        // The new bytes of each lowered character are all tagged with that character's index, so a
        // match beginning in any of them maps back to the source character.
        source_character.resize(lowered.size(), character);
    }
    const std::size_t found = lowered.find(lowered_sub);
    if (found == std::string::npos) return ScalarValue::number(0);
    return ScalarValue::number(static_cast<double>(first + source_character[found] + 1));
}

Result<ScalarValue> builtin_scan(Arguments args, const CallContext&) {
    std::string text_scratch, delimiter_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    auto n = whole_number_argument(args[1]);
    if (!n) return fail(std::move(n.error()));
    std::string_view delimiter_text = " ";
    if (args.size() == 3) {
        auto delimiters = text_argument(args[2], delimiter_scratch);
        if (!delimiters) return fail(std::move(delimiters.error()));
        delimiter_text = *delimiters;
    }
    // Words are counted from 1, and a count below 1 gives the empty text without splitting. With
    // no third argument the only delimiter is a single space.
    if (*n < 1) return text_result({});
    const CodePointSet delimiters(delimiter_text);
    std::int64_t seen = 0;
    std::string_view wanted;
    split_at(*text, delimiters, [&](std::string_view piece) {
        // Empty runs are skipped, so adjacent delimiters act as one: scan("a  b c", 2) gives "b".
        // If fewer than n words exist, `wanted` stays empty.
        if (piece.empty()) return true;
        if (++seen == *n) {
            wanted = piece;
            return false;
        }
        return true;
    });
    // `wanted` views the argument text or its scratch, so it is copied while both are still alive.
    return text_result(std::string(wanted));
}

Result<ScalarValue> builtin_countw(Arguments args, const CallContext&) {
    std::string text_scratch, delimiter_scratch;
    auto text = text_argument(args[0], text_scratch);
    if (!text) return fail(std::move(text.error()));
    std::string_view delimiter_text = " ";
    if (args.size() == 2) {
        auto delimiters = text_argument(args[1], delimiter_scratch);
        if (!delimiters) return fail(std::move(delimiters.error()));
        delimiter_text = *delimiters;
    }
    const CodePointSet delimiters(delimiter_text);
    std::uint64_t count = 0;
    // White space is trimmed from both ends before splitting, and only non-empty runs count:
    // countw(" a,,b ", ",") gives 2.
    split_at(common::trim_white_space(*text), delimiters, [&](std::string_view piece) {
        if (!piece.empty()) ++count;
        return true;
    });
    return ScalarValue::number(static_cast<double>(count));
}

// ---- lengths -------------------------------------------------------------------------------------

Result<ScalarValue> builtin_length(Arguments args, const CallContext&) {
    std::string scratch;
    auto text = text_argument(args[0], scratch);
    if (!text) return fail(std::move(text.error()));
    // Counts characters rather than bytes, trailing spaces included; Null reads as the empty text
    // and gives 0.
    return ScalarValue::number(static_cast<double>(common::code_point_count(*text)));
}

}  // namespace vantrel::functions
