#pragma once
// Rewrites a pattern of the language's regular-expression dialect into the syntax of the RE2 engine.
//
// The dialect is Perl-like with Unicode meanings; RE2 parses most of it unchanged. The rewrite covers
// what RE2 reads differently or not at all:
//   - the `x` flag (pattern flag or inline `(?x)`, `(?x:...)`, `(?-x)`): White_Space characters are
//     dropped and `#` starts a comment to the end of the line, also inside classes; an escaped blank
//     stays a literal blank;
//   - named groups written `(?<name>...)` become `(?P<name>...)`;
//   - `\d` `\D` are the Unicode decimal digits (general category Nd), `\s` `\S` the White_Space
//     characters, `\w` `\W` the Unicode word characters (Alphabetic, marks, Nd, connector punctuation,
//     Join_Control), inside and outside classes;
//   - `\p{...}` / `\P{...}` with names RE2 lacks (long category names, binary properties such as
//     White_Space or Alphabetic, `name=value` forms, `\p{^...}` negation) are spelled out as code point
//     ranges from ICU's property tables;
//   - `\u` and `\U` code point escapes become `\x{...}`; the inline flag `u` is dropped (matching is
//     always Unicode).
// What cannot be expressed for RE2 fails with a description instead of silently matching
// differently: nested classes (`[a[bc]]`), class set operations (`&&`, `--`, `~~`), `\C`, `\Q...\E`,
// backreferences and octal escapes (`\1`, `\0`), turning Unicode off (`(?-u)`), the word-boundary
// forms `\b{start}`, `\<`, `\>`, and a group name used twice. Look-around and other syntax RE2
// rejects is left for RE2 to report.
// Not translatable and therefore different: `\b` and `\B` keep RE2's ASCII word boundaries, so a
// non-ASCII letter counts as a non-word character on either side of them ("caf\u00e9" has a
// boundary before the "\u00e9").

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vantrel::functions {

// Translations longer than this fail as "pattern too large" rather than reaching the compiler.
inline constexpr std::size_t kMaxTranslatedPatternBytes = std::size_t{1} << 22;

// `extended` is the pattern-level x flag. The result is RE2 syntax without any flag prefix.
Result<std::string> translate_pattern(std::string_view regex, bool extended);

}  // namespace vantrel::functions
