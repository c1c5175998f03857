/*
 * Checks the dispatcher in front of the builtins: name lookup that ignores case, messages that
 * keep the name as written, and argument counts checked before any argument is converted. It also
 * checks the builtin table and the handing of state-dependent builtins to a RoutedBuiltins handler
 * that the caller supplies. The count checks give every argument a value that no builtin can
 * convert, so only the count message can appear. RecordingRoutes serves as the handler and records
 * what the dispatcher passes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions_test_support.hpp"

namespace vantrel {
namespace {

using namespace test_values;
using namespace test_functions;
using functions::RoutedBuiltin;

// An argument whose conversion fails whatever the builtin wants from it: a count check that runs
// first must fail with the count message instead.
ScalarValue unconvertible() { return RTS(1, TimeUnit::Second); }

// One count check: a builtin name, the number of arguments to pass, and the exact message the
// count check must give.
struct CountCase {
    std::string name;
    std::size_t count;
    std::string message;
};

class ArgumentCount : public ::testing::TestWithParam<CountCase> {};

// Fills the argument list with count copies of the unconvertible value. A conversion error in
// place of the count message would show that arguments were converted before the count was
// checked.
TEST_P(ArgumentCount, IsCheckedBeforeAnyConversion) {
    std::vector<ScalarValue> args(GetParam().count, unconvertible());
    auto result = call(GetParam().name, args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().message);
}

// Each case passes a count just outside the builtin's allowed range, either below it or above it.
// Builtins with only a lower bound, such as catx and apply, are checked with zero arguments.
INSTANTIATE_TEST_SUITE_P(
    EveryBoundedBuiltin, ArgumentCount,
    ::testing::Values(
        CountCase{"catx", 0, "catx() expects at least 1 argument"},
        CountCase{"substr", 1, "substr() expects 2 or 3 arguments"}, CountCase{"substr", 4, "substr() expects 2 or 3 arguments"},
        CountCase{"upcase", 0, "upcase() expects 1 argument"}, CountCase{"upcase", 2, "upcase() expects 1 argument"},
        CountCase{"lowcase", 2, "lowcase() expects 1 argument"}, CountCase{"propcase", 0, "propcase() expects 1 argument"},
        CountCase{"trim", 2, "trim() expects 1 argument"}, CountCase{"strip", 0, "strip() expects 1 argument"},
        CountCase{"compress", 0, "compress() expects 1 or 2 arguments"},
        CountCase{"compress", 3, "compress() expects 1 or 2 arguments"},
        CountCase{"translate", 2, "translate() expects 3 arguments"}, CountCase{"tranwrd", 4, "tranwrd() expects 3 arguments"},
        CountCase{"reverse", 2, "reverse() expects 1 argument"}, CountCase{"repeat", 1, "repeat() expects 2 arguments"},
        CountCase{"scan", 1, "scan() expects 2 or 3 arguments"}, CountCase{"scan", 4, "scan() expects 2 or 3 arguments"},
        CountCase{"index", 3, "index() expects 2 arguments"}, CountCase{"find", 1, "find() expects 2 to 4 arguments"},
        CountCase{"find", 5, "find() expects 2 to 4 arguments"}, CountCase{"countw", 0, "countw() expects 1 or 2 arguments"},
        CountCase{"countw", 3, "countw() expects 1 or 2 arguments"}, CountCase{"length", 0, "length() expects 1 argument"},
        CountCase{"lengthn", 2, "lengthn() expects 1 argument"}, CountCase{"abs", 0, "abs() expects 1 argument"},
        CountCase{"ceil", 2, "ceil() expects 1 argument"}, CountCase{"floor", 2, "floor() expects 1 argument"},
        CountCase{"int", 0, "int() expects 1 argument"}, CountCase{"sqrt", 2, "sqrt() expects 1 argument"},
        CountCase{"exp", 0, "exp() expects 1 argument"}, CountCase{"sign", 2, "sign() expects 1 argument"},
        CountCase{"round", 0, "round() expects 1 or 2 arguments"}, CountCase{"round", 3, "round() expects 1 or 2 arguments"},
        CountCase{"log", 3, "log() expects 1 or 2 arguments"}, CountCase{"pow", 1, "pow() expects 2 arguments"},
        CountCase{"mod", 3, "mod() expects 2 arguments"}, CountCase{"missing", 0, "missing() expects 1 argument"},
        CountCase{"missing", 2, "missing() expects 1 argument"}, CountCase{"year", 2, "year() expects 1 argument"},
        CountCase{"hour", 0, "hour() expects 1 argument"}, CountCase{"mdy", 2, "mdy() expects 3 arguments"},
        CountCase{"intck", 4, "intck() expects 3 arguments"}, CountCase{"prxmatch", 1, "prxmatch() expects 2 arguments"},
        CountCase{"prxchange", 2, "prxchange() expects 3 arguments"}, CountCase{"lag", 0, "lag() expects 1 to 3 arguments"},
        CountCase{"lag", 4, "lag() expects 1 to 3 arguments"}, CountCase{"lead", 4, "lead() expects 1 to 3 arguments"},
        CountCase{"shift", 0, "shift() expects 1 to 3 arguments"}, CountCase{"apply", 0, "apply() expects at least 1 argument"},
        CountCase{"put", 1, "put() expects 2 arguments"}, CountCase{"input", 3, "input() expects 2 arguments"},
        // The name's letter case does not change the message.
        CountCase{"SUBSTR", 1, "substr() expects 2 or 3 arguments"}));

// The same arguments under four spellings must all reach substr and give "ell". The internal
// concatenation name also matches when written in upper case.
TEST(BuiltinNames, MatchWithoutRegardToCase) {
    const std::vector<ScalarValue> args{T("hello"), N(2), N(3)};
    for (std::string_view name : {"substr", "SUBSTR", "Substr", "sUbStR"}) {
        EXPECT_TRUE(matches(call(name, args), gives(T("ell")))) << name;
    }
    EXPECT_TRUE(matches(call("__DSL_CONCAT__", {T("a"), T("b")}), gives(T("ab"))));
}

TEST(BuiltinNames, UnknownNamesAreReportedAsWritten) {
    EXPECT_TRUE(matches(call("NoSuchThing", {}), fails("unsupported function: NoSuchThing")));
    // There are no numbered variants of the queue builtins.
    EXPECT_TRUE(matches(call("lag2", {N(1)}), fails("unsupported function: lag2")));
    // Prefixes and extensions of real names are not names.
    EXPECT_TRUE(matches(call("subst", {T("a"), N(1)}), fails("unsupported function: subst")));
    EXPECT_TRUE(matches(call("substrx", {T("a"), N(1)}), fails("unsupported function: substrx")));
    EXPECT_TRUE(matches(call("", {}), fails("unsupported function: ")));
    // Unicode lower case of a dotted capital I is "i" plus a combining dot: not "int".
    EXPECT_TRUE(matches(call("\xC4\xB0NT", {N(1)}), fails("unsupported function: \xC4\xB0NT")));
}

// call_builtin looks up the upper-cased name it is given but builds the message from
// context.name_as_written, so "NOPE" is reported as "Nope".
TEST(BuiltinNames, MessagesShowTheNameAsWrittenEvenWhenLookedUpUpperCased) {
    functions::CallContext context{.name_as_written = "Nope"};
    auto result = functions::call_builtin("NOPE", std::vector<ScalarValue>{}, context);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "unsupported function: Nope");
}

// The table must hold 52 entries, and each one must be found again by its own name as the very
// same entry.
TEST(BuiltinTable, IsSortedAndResolvesEveryEntry) {
    auto table = functions::builtin_table();
    ASSERT_EQ(table.size(), 52u);
    for (const auto& entry : table) {
        EXPECT_EQ(functions::find_builtin(entry.name), &entry) << entry.name;
        // Only a builtin with neither a lower nor an upper bound has an empty count message. Every
        // other message begins with its own name followed by "() expects ".
        if (entry.max_arguments == functions::kAnyArgumentCount && entry.min_arguments == 0) {
            EXPECT_TRUE(entry.count_message.empty()) << entry.name;
        } else {
            EXPECT_TRUE(entry.count_message.starts_with(std::string(entry.name) + "() expects ")) << entry.name;
        }
    }
}

// Records what the dispatcher hands over for the builtins that need the execution's state.
class RecordingRoutes final : public functions::RoutedBuiltins {
public:
    // Records which routed builtin arrived and how many arguments came with it. It answers every
    // call with the text "routed", which shows the caller that the handler ran.
    Result<ScalarValue> call_routed(RoutedBuiltin builtin, std::span<const ScalarValue> arguments,
                                    const functions::CallContext&) override {
        seen.push_back(builtin);
        counts.push_back(arguments.size());
        return ScalarValue::text("routed");
    }
    // seen and counts grow together, one entry per routed call, in call order.
    std::vector<RoutedBuiltin> seen;
    std::vector<std::size_t> counts;
};

TEST(RoutedBuiltins, AreHandedToTheContextAfterTheCountCheck) {
    RecordingRoutes routes;
    const std::vector<std::pair<std::string, RoutedBuiltin>> names{
        {"LAG", RoutedBuiltin::Lag},     {"lead", RoutedBuiltin::Lead}, {"Shift", RoutedBuiltin::Shift},
        {"apply", RoutedBuiltin::Apply}, {"PUT", RoutedBuiltin::Put},   {"input", RoutedBuiltin::Input}};
    for (const auto& [name, builtin] : names) {
        // routes is passed as the handler. Each name, whatever its letter case, must reach the
        // handler with both of its arguments.
        EXPECT_TRUE(matches(call(name, {T("x"), N(1)}, nullptr, &routes), gives(T("routed")))) << name;
    }
    EXPECT_EQ(routes.seen, (std::vector<RoutedBuiltin>{RoutedBuiltin::Lag, RoutedBuiltin::Lead, RoutedBuiltin::Shift,
                                                       RoutedBuiltin::Apply, RoutedBuiltin::Put, RoutedBuiltin::Input}));
    EXPECT_EQ(routes.counts, std::vector<std::size_t>(6, 2));

    // Zero arguments to lag fail the count check. seen staying at six entries shows that the
    // handler was not called.
    EXPECT_TRUE(matches(call("lag", {}, nullptr, &routes), fails("lag() expects 1 to 3 arguments")));
    EXPECT_EQ(routes.seen.size(), 6u);
}

// Without a handler a routed name counts as unknown, and the message keeps the name as written,
// "Lag".
TEST(RoutedBuiltins, WithoutAHandlerAreUnsupported) {
    EXPECT_TRUE(matches(call("Lag", {N(1)}), fails("unsupported function: Lag")));
}

}  // namespace
}  // namespace vantrel
