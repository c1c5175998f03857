/*
 * Rewrites a regex from the accepted dialect into RE2 syntax in a single left-to-right pass of
 * PatternTranslator. Most characters are copied unchanged. Escapes, character classes and group
 * openings have their own handlers: they expand \s, \w and Unicode properties RE2 does not know
 * into explicit code-point ranges taken from ICU, refuse constructs RE2 lacks, and remove the x
 * flag, which the translator applies itself by dropping blanks and comments. A stack of x states
 * follows group nesting, so an inline (?x) lasts until its enclosing group closes. The output size
 * is checked after each token.
 */
#include "expressions/functions/regex_translate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include "common/unicode.hpp"

namespace vantrel::functions {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// \x{hex}: RE2's spelling of any code point, safe inside and outside classes.
void append_code_point_escape(std::string& out, char32_t code_point) {
    // Eight hex digits hold any 32-bit value, so to_chars cannot run out of room. Digits are
    // lowercase: U+00E9 is written \x{e9}.
    char digits[8];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(code_point), 16).ptr;
    out.append("\\x{").append(digits, end).push_back('}');
}

// Writes ranges as RE2 class members (no brackets). Surrogates cannot occur in UTF-8 text and RE2
// refuses them, so they are left out.
void append_ranges(std::string& out, const icu::UnicodeSet& set) {
    // A range that crosses the surrogate block is split around it: 0xD000-0xE100 becomes
    // \x{d000}-\x{d7ff}\x{e000}-\x{e100}. A range wholly inside the block writes nothing, because
    // both halves come out empty.
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        UChar32 start = set.getRangeStart(i);
        UChar32 end = set.getRangeEnd(i);
        auto write = [&](UChar32 first, UChar32 last) {
            if (first > last) return;
            append_code_point_escape(out, static_cast<char32_t>(first));
            if (first == last) return;
            out.push_back('-');
            append_code_point_escape(out, static_cast<char32_t>(last));
        };
        if (end < 0xD800 || start > 0xDFFF) {
            write(start, end);
        } else {
            write(start, 0xD7FF);
            write(0xE000, end);
        }
    }
}

// Strings are removed because only single code points can be written as class members.
icu::UnicodeSet complement_of(const icu::UnicodeSet& set) {
    icu::UnicodeSet copy(set);
    copy.complement();
    copy.removeAllStrings();
    return copy;
}

// The class members of \s, \S, \w and \W, computed once from ICU's property data.
struct PerlClassRanges {
    std::string space;
    std::string not_space;
    std::string word;
    std::string not_word;
};

// Built on first use in a function-local static, so the ICU work runs once and later calls share
// the result.
const PerlClassRanges& perl_class_ranges() {
    static const PerlClassRanges ranges = [] {
        PerlClassRanges built;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet space;
        space.applyPropertyAlias(icu::UnicodeString("White_Space"), icu::UnicodeString(), status);
        // status is shared by both constructions, so a failure in either one selects the ASCII
        // fallback.
        icu::UnicodeSet word(icu::UnicodeString(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]"), status);
        if (U_FAILURE(status)) {
            // ICU's property data is part of the library; without it fall back to ASCII meanings.
            built.space = "\\t-\\r ";
            // The fallback complements are written as explicit ranges because they are spliced
            // into a surrounding class.
            built.not_space = "\\x00-\\x08\\x0E-\\x1F\\x21-\\x{10FFFF}";
            built.word = "0-9A-Za-z_";
            built.not_word = "\\x00-/:-@\\[-\\^`\\{-\\x{10FFFF}";
            return built;
        }
        append_ranges(built.space, space);
        append_ranges(built.not_space, complement_of(space));
        append_ranges(built.word, word);
        append_ranges(built.not_word, complement_of(word));
        return built;
    }();
    return ranges;
}

// General categories RE2 knows by these exact names; anything else goes through ICU.
bool is_native_category(std::string_view name) noexcept {
    // These names go to RE2 unchanged. The match is exact and case-sensitive, so "lu" is looked up
    // through ICU instead.
    static constexpr std::array<std::string_view, 37> kNames = {
        "Any", "C",  "Cc", "Cf", "Co", "Cs", "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",
        "Mc",  "Me", "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe", "Pf", "Pi",
        "Po",  "Ps", "S",  "Sc", "Sk", "Sm", "So", "Z",  "Zl", "Zp", "Zs"};
    for (std::string_view known : kNames) {
        if (known == name) return true;
    }
    return false;
}

// Any other character in a property name or value fails the class before ICU is consulted.
bool is_property_name_character(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
           c == '-' || c == '.' || c == '&';
}

// Accepts 1 to 8 hex digits with a value up to 0x10FFFF and not a surrogate. from_chars takes no
// sign or "0x" prefix, so "+41" and "0x41" fail.
std::optional<char32_t> parse_hex_code_point(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || value > kMaxCodePoint) return std::nullopt;
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return static_cast<char32_t>(value);
}

class PatternTranslator {
public:
    // The outer x state is pushed here, so extended_ is never empty and extended() always has a
    // value to read.
    PatternTranslator(std::string_view regex, bool extended) : in_(regex) { extended_.push_back(extended); }

    // Each iteration handles one token at pos_. A ')' pops the state of the group it closes but
    // never the outermost one, so a stray ')' is simply copied for RE2 to report.
    Result<std::string> run() {
        while (pos_ < in_.size()) {
            if (skip_ignored()) continue;
            Status step;
            switch (in_[pos_]) {
                case '\\': step = escape(false); break;
                case '[': step = character_class(); break;
                case '(': step = group_open(); break;
                case ')':
                    if (extended_.size() > 1) extended_.pop_back();
                    out_.push_back(')');
                    ++pos_;
                    break;
                default: copy_code_point(); break;
            }
            if (!step) return fail(std::move(step.error()));
            if (out_.size() > kMaxTranslatedPatternBytes) return fail("pattern too large");
        }
        return std::move(out_);
    }

private:
    bool extended() const noexcept { return extended_.back(); }

    // In extended mode, skips one White_Space character or one comment.
    bool skip_ignored() {
        if (!extended()) return false;
        // A comment runs up to and including the next newline, or to the end of the pattern.
        if (in_[pos_] == '#') {
            const std::size_t newline = in_.find('\n', pos_);
            pos_ = newline == std::string_view::npos ? in_.size() : newline + 1;
            return true;
        }
        std::size_t next = pos_;
        // The whole code point is decoded, so a blank made of several bytes is skipped in one
        // step.
        if (common::is_white_space(common::decode_code_point(in_, next))) {
            pos_ = next;
            return true;
        }
        return false;
    }

    void skip_all_ignored() {
        while (pos_ < in_.size() && skip_ignored()) {
        }
    }

    // Copies one whole code point, so a UTF-8 sequence is never split between steps.
    void copy_code_point() {
        std::size_t next = pos_;
        common::decode_code_point(in_, next);
        out_.append(in_.substr(pos_, next - pos_));
        pos_ = next;
    }

    // Inside a class the members are spliced into the surrounding brackets; outside they get
    // brackets of their own, with "[^" when negated.
    void emit_members(std::string_view members, bool negated, bool in_class) {
        if (in_class) {
            out_.append(members);
            return;
        }
        out_.append(negated ? "[^" : "[");
        out_.append(members);
        out_.push_back(']');
    }

    // An empty set outside a class becomes the complement of every code point, which matches
    // nothing; inside a class it adds no members.
    void emit_set(const icu::UnicodeSet& set, bool in_class) {
        if (!in_class && set.isEmpty()) {
            out_.append("[^\\x00-\\x{10FFFF}]");
            return;
        }
        if (!in_class) out_.push_back('[');
        append_ranges(out_, set);
        if (!in_class) out_.push_back(']');
    }

    // in_class decides whether class escapes are written as bare members or as a bracketed class.
    Status escape(bool in_class) {
        if (pos_ + 1 >= in_.size()) {
            copy_code_point();  // RE2 reports the trailing backslash
            return {};
        }
        const char kind = in_[pos_ + 1];
        const PerlClassRanges& ranges = perl_class_ranges();
        switch (kind) {
            // \d and \D become the Unicode decimal-digit category, which RE2 accepts inside and
            // outside classes.
            case 'd': out_.append("\\p{Nd}"); pos_ += 2; return {};
            case 'D': out_.append("\\P{Nd}"); pos_ += 2; return {};
            case 's': emit_members(ranges.space, false, in_class); pos_ += 2; return {};
            // Inside a class a negation cannot use [^...], so the precomputed complement ranges
            // are spliced in; outside, the positive ranges are wrapped in [^...].
            case 'S':
                if (in_class) {
                    out_.append(ranges.not_space);
                } else {
                    emit_members(ranges.space, true, false);
                }
                pos_ += 2;
                return {};
            case 'w': emit_members(ranges.word, false, in_class); pos_ += 2; return {};
            case 'W':
                if (in_class) {
                    out_.append(ranges.not_word);
                } else {
                    emit_members(ranges.word, true, false);
                }
                pos_ += 2;
                return {};
            case 'p':
            case 'P': return property(kind == 'P', in_class);
            case 'u':
            case 'U': return code_point_escape(kind == 'u' ? 4 : 8);
            case 'C': return fail("\\C (a single byte) is not supported");
            case '<':
            case '>': return fail(std::string("word boundary \\") + kind + " is not supported");
            case 'b':
            case 'B':
                // Plain \b and \B fall through and are copied for RE2; only the braced form is
                // refused.
                if (pos_ + 2 < in_.size() && in_[pos_ + 2] == '{') {
                    return fail(std::string("word boundary \\") + kind + "{...} is not supported");
                }
                break;
            case 'Q':
            case 'E': return fail(std::string("invalid escape sequence: \\") + kind);
            default: break;
        }
        // Any escaped digit, \0 included, is refused.
        if (kind >= '0' && kind <= '9') return fail("backreferences and octal escapes are not supported");
        // Any other escape is copied together with its whole escaped code point, for RE2 to accept
        // or refuse.
        std::size_t next = pos_ + 1;
        const char32_t escaped = common::decode_code_point(in_, next);
        if (common::is_white_space(escaped)) {
            // An escaped blank is a literal blank (the way to write one in extended mode).
            append_code_point_escape(out_, escaped);
        } else {
            out_.append(in_.substr(pos_, next - pos_));
        }
        pos_ = next;
        return {};
    }

    // \uXXXX, \u{X...}, \UXXXXXXXX, \U{X...}
    Status code_point_escape(std::size_t fixed_digits) {
        const char kind = in_[pos_ + 1];
        std::size_t start = pos_ + 2;
        std::string_view digits;
        std::size_t end = 0;
        if (start < in_.size() && in_[start] == '{') {
            const std::size_t close = in_.find('}', start);
            if (close == std::string_view::npos) return fail(std::string("missing closing } in \\") + kind + " escape");
            digits = in_.substr(start + 1, close - start - 1);
            end = close + 1;
        } else {
            digits = in_.substr(start, fixed_digits);
            if (digits.size() != fixed_digits) return fail(std::string("incomplete \\") + kind + " escape");
            end = start + fixed_digits;
        }
        auto code_point = parse_hex_code_point(digits);
        if (!code_point) return fail(std::string("invalid code point in \\") + kind + " escape: " + std::string(digits));
        append_code_point_escape(out_, *code_point);
        pos_ = end;
        return {};
    }

    // \pL, \p{Name}, \p{^Name}, \p{name=value}, \p{name:value}, \p{name!=value} and the \P forms.
    Status property(bool negated, bool in_class) {
        // The unbraced form takes one code point as the name, as in \pL.
        std::size_t start = pos_ + 2;
        if (start >= in_.size()) return fail("incomplete Unicode class escape");
        std::string_view spec;
        std::size_t end = 0;
        if (in_[start] == '{') {
            const std::size_t close = in_.find('}', start);
            if (close == std::string_view::npos) return fail("missing closing } in Unicode class escape");
            spec = in_.substr(start + 1, close - start - 1);
            end = close + 1;
        } else {
            std::size_t next = start;
            common::decode_code_point(in_, next);
            spec = in_.substr(start, next - start);
            end = next;
        }
        pos_ = end;
        // A leading '^' flips the negation, so \P{^L} means the same as \p{L}.
        if (!spec.empty() && spec.front() == '^') {
            negated = !negated;
            spec.remove_prefix(1);
        }
        // Known general categories go straight to RE2; every other spec is looked up by ICU and
        // written out as ranges.
        if (is_native_category(spec)) {
            out_.append(negated ? "\\P{" : "\\p{");
            out_.append(spec);
            out_.push_back('}');
            return {};
        }
        std::string_view name = spec;
        std::string_view value;
        // The first '=' or ':' separates name from value, and a '!' just before '=' flips the
        // negation, so \p{Script!=Greek} is the complement of \p{Script=Greek}.
        if (const std::size_t split = spec.find_first_of("=:"); split != std::string_view::npos) {
            name = spec.substr(0, split);
            value = spec.substr(split + 1);
            if (split > 0 && spec[split] == '=' && spec[split - 1] == '!') {
                negated = !negated;
                name.remove_suffix(1);
            }
        }
        for (std::string_view part : {name, value}) {
            for (char c : part) {
                if (!is_property_name_character(c)) return fail("unknown Unicode class: " + std::string(spec));
            }
        }
        if (name.empty()) return fail("unknown Unicode class: " + std::string(spec));
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set;
        set.applyPropertyAlias(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
                               icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size()))),
                               status);
        // ICU reports an unknown name or value through status.
        if (U_FAILURE(status)) return fail("unknown Unicode class: " + std::string(spec));
        // Only single code points can be emitted, so any strings in the set are dropped.
        set.removeAllStrings();
        emit_set(negated ? complement_of(set) : set, in_class);
        return {};
    }

    // In extended mode blanks and comments are skipped after '[' and after '^', so "[ ^a]" is a
    // negated class under x.
    Status character_class() {
        out_.push_back('[');
        ++pos_;
        skip_all_ignored();
        if (pos_ < in_.size() && in_[pos_] == '^') {
            out_.push_back('^');
            ++pos_;
            skip_all_ignored();
        }
        // A closing bracket first in the class is a literal.
        if (pos_ < in_.size() && in_[pos_] == ']') {
            // A ']' right after the opening bracket, or after '^', is written escaped as a literal
            // member.
            out_.append("\\]");
            ++pos_;
        }
        while (pos_ < in_.size()) {
            if (skip_ignored()) continue;
            const char c = in_[pos_];
            if (c == ']') {
                out_.push_back(']');
                ++pos_;
                return {};
            }
            if (c == '\\') {
                if (auto step = escape(true); !step) return step;
                continue;
            }
            // A POSIX class such as [:alpha:] is copied whole for RE2; any other '[' inside a
            // class is refused.
            if (c == '[') {
                if (pos_ + 1 < in_.size() && in_[pos_ + 1] == ':') {
                    const std::size_t close = in_.find(":]", pos_ + 2);
                    if (close != std::string_view::npos) {
                        out_.append(in_.substr(pos_, close + 2 - pos_));
                        pos_ = close + 2;
                        continue;
                    }
                }
                return fail("nested character classes are not supported");
            }
            // A doubled "&&", "--" or "~~" is refused as a set operation; a single one is copied
            // as an ordinary member.
            if ((c == '&' || c == '-' || c == '~') && pos_ + 1 < in_.size() && in_[pos_ + 1] == c) {
                return fail("character class set operations are not supported");
            }
            copy_code_point();
        }
        return {};  // RE2 reports the missing bracket
    }

    // (?P<name> or (?<name>, the name starting `name_offset` bytes after the parenthesis. RE2 judges
    // the name itself but accepts a name given twice, which would make "$name" ambiguous.
    Status named_group(std::size_t name_offset) {
        const std::size_t name_start = pos_ + name_offset;
        // Names are compared as raw text. Without a '>' no name is recorded, and RE2 reports the
        // malformed group.
        const std::size_t close = in_.find('>', name_start);
        if (close != std::string_view::npos) {
            std::string name(in_.substr(name_start, close - name_start));
            if (std::find(group_names_.begin(), group_names_.end(), name) != group_names_.end()) {
                return fail("duplicate capture group name: " + name);
            }
            group_names_.push_back(std::move(name));
        }
        out_.append("(?P<");
        // pos_ stops at the name, which the main loop then copies; the new group takes on the
        // current x state.
        pos_ = name_start;
        extended_.push_back(extended());
        return {};
    }

    // A plain '(' opens a capturing group. "(?P<" and "(?<" open a named group, except the
    // look-behind forms "(?<=" and "(?<!".
    Status group_open() {
        if (pos_ + 1 >= in_.size() || in_[pos_ + 1] != '?') {
            out_.push_back('(');
            ++pos_;
            extended_.push_back(extended());
            return {};
        }
        const std::string_view rest = in_.substr(pos_ + 2);
        if (rest.starts_with("P<")) return named_group(4);
        if (rest.starts_with("<") && !rest.starts_with("<=") && !rest.starts_with("<!")) return named_group(3);
        // Inline flags: (?flags) or (?flags:...).
        std::size_t end = 0;
        while (end < rest.size() && ((rest[end] >= 'a' && rest[end] <= 'z') || (rest[end] >= 'A' && rest[end] <= 'Z') ||
                                     rest[end] == '-')) {
            ++end;
        }
        if (end >= rest.size() || (rest[end] != ')' && rest[end] != ':')) {
            // Look-around, comments and anything else are RE2's to accept or refuse.
            out_.append("(?");
            pos_ += 2;
            extended_.push_back(extended());
            return {};
        }
        // x and u are dealt with here and dropped. x sets the x state and turns it off after '-';
        // "-u" is refused; every other letter is passed to RE2 on its side of the '-'. Example:
        // "(?ix-s:" becomes "(?i-s:" with x on inside the group.
        bool negative = false;
        bool x_mode = extended();
        std::string kept_positive, kept_negative;
        for (char flag : rest.substr(0, end)) {
            if (flag == '-') {
                negative = true;
                continue;
            }
            if (flag == 'x') {
                x_mode = !negative;
            } else if (flag == 'u') {
                if (negative) return fail("Unicode mode cannot be disabled");
            } else {
                (negative ? kept_negative : kept_positive).push_back(flag);
            }
        }
        std::string flags = kept_positive;
        if (!kept_negative.empty()) flags += "-" + kept_negative;
        const bool scoped = rest[end] == ':';
        // A scoped group pushes its own x state, popped at its ')'. An unscoped (?x) changes the
        // current group's state in place, and when no flags are left it emits no text.
        if (scoped) {
            out_.append("(?").append(flags).append(":");
            extended_.push_back(x_mode);
        } else {
            if (!flags.empty()) out_.append("(?").append(flags).append(")");
            extended_.back() = x_mode;
        }
        // Skips "(?", the flag run and the closing ')' or ':'.
        pos_ += 2 + end + 1;
        return {};
    }

    // in_ views the caller's regex, which must outlive the translator; translate_pattern builds
    // one translator per pattern and calls run once.
    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    std::vector<bool> extended_;  // the x flag of each open group, outermost first
    // Capture names seen so far, used by named_group to refuse a duplicate.
    std::vector<std::string> group_names_;
};

}  // namespace

Result<std::string> translate_pattern(std::string_view regex, bool extended) {
    return PatternTranslator(regex, extended).run();
}

}  // namespace vantrel::functions
