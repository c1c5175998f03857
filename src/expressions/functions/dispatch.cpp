/*
 * Maps builtin names to implementations through a constant table, sorted by name and looked up by
 * binary search with ASCII case folding. Each entry holds the accepted argument-count range, the
 * message for a wrong count, and either a direct function or a routed-builtin tag. call_builtin
 * checks the count first. It then calls the function, or hands routed entries (apply, input, lag,
 * lead, put, shift) to context.routed. Unknown names and routed entries without a router both fail
 * as unsupported, naming the function as the caller wrote it when that spelling is known.
 */
#include "expressions/functions/dispatch.hpp"

#include <algorithm>
#include <array>

#include "expressions/functions/character.hpp"
#include "expressions/functions/datetime.hpp"
#include "expressions/functions/numeric.hpp"
#include "expressions/functions/regex.hpp"
#include "expressions/functions/statistical.hpp"

namespace vantrel::functions {

namespace {

// Upper bound for entries that take any number of arguments; every entry with an empty count
// message pairs it with a minimum of 0.
constexpr std::uint32_t kAny = kAnyArgumentCount;

// The routed field gets Lag only as filler: call_builtin tests function first, so a non-null
// function means the tag is never read.
constexpr BuiltinEntry pure(std::string_view name, std::uint32_t min, std::uint32_t max, std::string_view message,
                            BuiltinFunction function) {
    return BuiltinEntry{name, min, max, message, function, RoutedBuiltin::Lag};
}

// A null function is what sends an entry down the routed path in call_builtin.
constexpr BuiltinEntry routed(std::string_view name, std::uint32_t min, std::uint32_t max, std::string_view message,
                              RoutedBuiltin builtin) {
    return BuiltinEntry{name, min, max, message, nullptr, builtin};
}

// Sorted by name (byte order) for binary search; the order is checked at compile time below.
constexpr std::array kBuiltins = {
    pure("__dsl_concat__", 0, kAny, "", builtin_dsl_concat),
    pure("abs", 1, 1, "abs() expects 1 argument", builtin_abs),
    routed("apply", 1, kAny, "apply() expects at least 1 argument", RoutedBuiltin::Apply),
    pure("cat", 0, kAny, "", builtin_cat),
    pure("cats", 0, kAny, "", builtin_cats),
    pure("catt", 0, kAny, "", builtin_catt),
    pure("catx", 1, kAny, "catx() expects at least 1 argument", builtin_catx),
    pure("ceil", 1, 1, "ceil() expects 1 argument", builtin_ceil),
    pure("cmiss", 0, kAny, "", builtin_nmiss),
    pure("compress", 1, 2, "compress() expects 1 or 2 arguments", builtin_compress),
    pure("countw", 1, 2, "countw() expects 1 or 2 arguments", builtin_countw),
    pure("exp", 1, 1, "exp() expects 1 argument", builtin_exp),
    pure("find", 2, 4, "find() expects 2 to 4 arguments", builtin_find),
    pure("floor", 1, 1, "floor() expects 1 argument", builtin_floor),
    pure("hour", 1, 1, "hour() expects 1 argument", builtin_hour),
    pure("index", 2, 2, "index() expects 2 arguments", builtin_index),
    routed("input", 2, 2, "input() expects 2 arguments", RoutedBuiltin::Input),
    pure("int", 1, 1, "int() expects 1 argument", builtin_int),
    pure("intck", 3, 3, "intck() expects 3 arguments", builtin_intck),
    routed("lag", 1, 3, "lag() expects 1 to 3 arguments", RoutedBuiltin::Lag),
    routed("lead", 1, 3, "lead() expects 1 to 3 arguments", RoutedBuiltin::Lead),
    pure("length", 1, 1, "length() expects 1 argument", builtin_length),
    pure("lengthn", 1, 1, "lengthn() expects 1 argument", builtin_length),
    pure("log", 1, 2, "log() expects 1 or 2 arguments", builtin_log),
    pure("lowcase", 1, 1, "lowcase() expects 1 argument", builtin_lowcase),
    pure("max", 0, kAny, "", builtin_max),
    pure("mdy", 3, 3, "mdy() expects 3 arguments", builtin_mdy),
    pure("mean", 0, kAny, "", builtin_mean),
    pure("min", 0, kAny, "", builtin_min),
    pure("missing", 1, 1, "missing() expects 1 argument", builtin_missing),
    pure("mod", 2, 2, "mod() expects 2 arguments", builtin_mod),
    pure("nmiss", 0, kAny, "", builtin_nmiss),
    pure("pow", 2, 2, "pow() expects 2 arguments", builtin_pow),
    pure("propcase", 1, 1, "propcase() expects 1 argument", builtin_propcase),
    pure("prxchange", 3, 3, "prxchange() expects 3 arguments", builtin_prxchange),
    pure("prxmatch", 2, 2, "prxmatch() expects 2 arguments", builtin_prxmatch),
    routed("put", 2, 2, "put() expects 2 arguments", RoutedBuiltin::Put),
    pure("repeat", 2, 2, "repeat() expects 2 arguments", builtin_repeat),
    pure("reverse", 1, 1, "reverse() expects 1 argument", builtin_reverse),
    pure("round", 1, 2, "round() expects 1 or 2 arguments", builtin_round),
    pure("scan", 2, 3, "scan() expects 2 or 3 arguments", builtin_scan),
    routed("shift", 1, 3, "shift() expects 1 to 3 arguments", RoutedBuiltin::Shift),
    pure("sign", 1, 1, "sign() expects 1 argument", builtin_sign),
    pure("sqrt", 1, 1, "sqrt() expects 1 argument", builtin_sqrt),
    pure("strip", 1, 1, "strip() expects 1 argument", builtin_strip),
    pure("substr", 2, 3, "substr() expects 2 or 3 arguments", builtin_substr),
    pure("sum", 0, kAny, "", builtin_sum),
    pure("translate", 3, 3, "translate() expects 3 arguments", builtin_translate),
    pure("tranwrd", 3, 3, "tranwrd() expects 3 arguments", builtin_tranwrd),
    pure("trim", 1, 1, "trim() expects 1 argument", builtin_trim),
    pure("upcase", 1, 1, "upcase() expects 1 argument", builtin_upcase),
    pure("year", 1, 1, "year() expects 1 argument", builtin_year),
};

// Strict less-than also rejects duplicate names. __dsl_concat__ sorts first because '_' (0x5F) is
// below every lower-case letter.
constexpr bool sorted_by_name() {
    for (std::size_t i = 1; i < kBuiltins.size(); ++i) {
        if (!(kBuiltins[i - 1].name < kBuiltins[i].name)) return false;
    }
    return true;
}
static_assert(sorted_by_name(), "builtin table must stay sorted by name");

// Adding 32 maps 'A'..'Z' onto 'a'..'z' in ASCII; all other bytes pass through unchanged.
constexpr char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Byte order of the name with ASCII letters folded to lower case. Only ASCII letters need folding:
// the table's names are ASCII, and no other character lower-cases to one of their letters.
bool folded_less(std::string_view a, std::string_view b) noexcept {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(fold(a[i]));
        const auto y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other, the shorter sorts first, so "cat" precedes "cats".
    return a.size() < b.size();
}

std::unexpected<std::string> unsupported(std::string_view name) {
    return fail("unsupported function: " + std::string(name));
}

}  // namespace

const BuiltinEntry* find_builtin(std::string_view name) noexcept {
    // Searching the table with folded_less is valid because its names contain no upper-case
    // letters, so their byte order is also their folded order.
    auto it = std::lower_bound(kBuiltins.begin(), kBuiltins.end(), name,
                               [](const BuiltinEntry& entry, std::string_view key) { return folded_less(entry.name, key); });
    // lower_bound ensures the entry is not below the key. If the key is not below the entry
    // either, they are equal after folding, so "ABS" finds "abs".
    if (it == kBuiltins.end() || folded_less(name, it->name)) return nullptr;
    return &*it;
}

Result<ScalarValue> call_builtin(const BuiltinEntry& entry, std::span<const ScalarValue> arguments,
                                 const CallContext& context) {
    // The count is checked before either path, so neither a direct function nor a routed handler
    // sees a count outside the entry's range.
    if (!entry.accepts(arguments.size())) return fail(std::string(entry.count_message));
    if (entry.function != nullptr) return entry.function(arguments, context);
    // Without a router, a routed entry reports itself as unsupported, preferring the caller's
    // spelling over the table's lower-case name.
    if (context.routed == nullptr) {
        return unsupported(context.name_as_written.empty() ? entry.name : context.name_as_written);
    }
    return context.routed->call_routed(entry.routed, arguments, context);
}

// Name-based entry point; a failed lookup gives the same unsupported message as a routed entry
// without a router.
Result<ScalarValue> call_builtin(std::string_view name, std::span<const ScalarValue> arguments,
                                 const CallContext& context) {
    const BuiltinEntry* entry = find_builtin(name);
    if (entry == nullptr) {
        return unsupported(context.name_as_written.empty() ? name : context.name_as_written);
    }
    return call_builtin(*entry, arguments, context);
}

// Exposes the whole sorted table, including routed entries whose function pointer is null.
std::span<const BuiltinEntry> builtin_table() noexcept { return kBuiltins; }

}  // namespace vantrel::functions
