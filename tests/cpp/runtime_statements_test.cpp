/*
 * Parameterized tests that run lowered statement lists against the single row of kRow through
 * execute_typed_statement_block. Each case checks either the exact error text, or the row flags,
 * the rendered variable values and the recorded OUTPUT calls. A case builds its program only when
 * it runs, and the mutable names collected from it are handed to the fixture before the source
 * starts. poison() marks any part that must not be evaluated, because evaluating it fails with
 * kPoison. The instantiations group IF chains, DO blocks, DO loops, and assignments with the
 * remaining statements.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/statement_executor.hpp"
#include "runtime/statement_structure.hpp"
#include "support/program_builders.hpp"
#include "support/runtime_row_fixture.hpp"
#include "support/statement_runner.hpp"

namespace vantrel::test {
namespace {

using lowering::LoweredStatement;

using Program = std::function<std::vector<LoweredStatement>()>;
using Values = std::vector<std::pair<std::string, std::string>>;  // variable, expected rendering

// One case. A non-empty error means the run must fail with exactly that text, and nothing else is
// then checked. Otherwise the deleted and stopped flags, each listed variable's rendering and the
// output calls must all match.
struct StatementCase {
    const char* label;
    Program program;
    std::string error;  // empty when the statements succeed
    Values values = {};
    // Defaults to neither deleted nor stopped.
    runtime::RowFlags flags = {};
    // One recorded string per OUTPUT call: target names joined by spaces, or "" for a bare OUTPUT.
    std::vector<std::string> outputs = {};
};

// Lets gtest print the case label instead of the struct's raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.label; }

// One row: x = 0.5, so x > 0 holds but x > 1 does not; n is int64 1; s is a struct column in slot
// 3, which a nested-access error message names.
constexpr const char* kRow =
    "pa.table({'x': [0.5], 'n': pa.array([1], pa.int64()), 'a': ['a'],"
    " 's': pa.array([{'f': 1}], pa.struct([('f', pa.int64())]))})";

class Statements : public ::testing::TestWithParam<StatementCase> {};

TEST_P(Statements, OnOneRow) {
    const StatementCase& c = GetParam();
    std::vector<LoweredStatement> program = c.program();
    // The names come from the program itself, so every target a case writes is known to the
    // fixture before the row is loaded.
    RuntimeRows rows({kRow}, runtime::collect_typed_mutable_column_names(program));
    rows.start_source(0);
    rows.move_to_row(0);
    RecordingOutput output;
    auto flags = runtime::execute_typed_statement_block(program, rows.state, output);
    if (!c.error.empty()) {
        ASSERT_FALSE(flags) << "no failure";
        EXPECT_EQ(flags.error(), c.error);
        return;
    }
    ASSERT_TRUE(flags) << flags.error();
    EXPECT_EQ(flags->deleted, c.flags.deleted);
    EXPECT_EQ(flags->stopped, c.flags.stopped);
    // shown renders values such as "Number(2.0)", "Integer(1)" or "Null"; "Null" is what a listed
    // variable shows when nothing wrote it.
    for (const auto& [variable, expected] : c.values) EXPECT_EQ(shown(rows.value_of(variable)), expected) << variable;
    EXPECT_EQ(output.calls, c.outputs);
}

// Evaluating this fails: it stands in for a branch that must not run.
Expression poison() { return bin(Op::Divide, num(1), text("z")); }
// The message from dividing 1 by the text "z".
const std::string kPoison = "numeric value required, got 'z'";

using namespace stmt;

INSTANTIATE_TEST_SUITE_P(
    IfChains, Statements,
    ::testing::Values(
        StatementCase{"middle branch taken, later ones not evaluated",
                      [] {
                          // x > 1 is false and x > 0 is true, so y = 2. If the later ELSE IF
                          // condition or the ELSE value were evaluated, the run would fail with
                          // kPoison.
                          return list(if_then(bin(Op::Greater, name("x"), num(1)), action(assign("y", num(1)))),
                                      if_then(bin(Op::Greater, name("x"), num(0)), action(assign("y", num(2))), "ELSE IF"),
                                      if_then(poison(), action(assign("y", num(9))), "ELSE IF"),
                                      else_(action(assign("y", poison()))));
                      },
                      "", {{"y", "Number(2.0)"}}},
        StatementCase{"else when nothing matched",
                      [] {
                          // With no branch taken, the ELSE sets y = 3, and the statement after the
                          // chain still runs.
                          return list(if_then(bin(Op::Greater, name("x"), num(1)), action(assign("y", num(1)))),
                                      if_then(bin(Op::Greater, name("x"), num(2)), action(assign("y", num(2))), "ELSE IF"),
                                      else_(action(assign("y", num(3)))), assign("z", num(4)));
                      },
                      "", {{"y", "Number(3.0)"}, {"z", "Number(4.0)"}}},
        StatementCase{"subsetting IF false deletes the row",
                      [] { return list(subsetting_if(bin(Op::Greater, name("x"), num(1))), assign("y", num(1))); }, "",
                      {{"y", "Null"}}, {.deleted = true}},
        StatementCase{"subsetting IF true continues",
                      [] { return list(subsetting_if(name("x")), assign("y", num(1))); }, "", {{"y", "Number(1.0)"}}},
        StatementCase{"condition errors are returned",
                      [] { return list(if_then(poison(), action(assign("y", num(1))))); }, kPoison},
        StatementCase{"a bare ELSE IF payload starts its own chain",
                      [] { return list(if_then(name("x"), action(assign("y", num(1))), "ELSE IF")); }, "",
                      {{"y", "Number(1.0)"}}},
        StatementCase{"an ELSE outside a chain skips itself and the next statement",
                      [] {
                          // With no IF before it, the ELSE skips itself and the assignment to z,
                          // so z stays Null and w is set.
                          return list(assign("y", num(1)), else_(action(assign("y", num(2)))), assign("z", num(3)),
                                      assign("w", num(4)));
                      },
                      "", {{"y", "Number(1.0)"}, {"z", "Null"}, {"w", "Number(4.0)"}}},
        StatementCase{"an ELSE without action ends the chain",
                      [] {
                          // The action-less ELSE closes the chain. The second ELSE is then outside
                          // any chain and skips itself and z's assignment, so only w runs.
                          return list(if_then(num(0), action(assign("y", num(1)))), else_(),
                                      else_(action(assign("y", num(2)))), assign("z", num(3)), assign("w", num(4)));
                      },
                      "", {{"y", "Null"}, {"z", "Null"}, {"w", "Number(4.0)"}}},
        StatementCase{"THEN DELETE ends the chain and the row",
                      [] {
                          // DELETE in the taken branch sets deleted and ends execution, so neither
                          // the poisoned ELSE IF nor the assignment to y runs.
                          return list(if_then(num(1), action(delete_())), if_then(poison(), std::nullopt, "ELSE IF"),
                                      assign("y", num(1)));
                      },
                      "", {{"y", "Null"}}, {.deleted = true}},
        StatementCase{"a deferred ELSE IF after a taken branch is skipped",
                      [] {
                          // Once a branch is taken, a deferred ELSE IF is passed over without
                          // failing, and so is the ELSE, so y stays 1.
                          return list(if_then(num(1), action(assign("y", num(1)))),
                                      deferred_statement("ELSE IF", "cannot lower"), else_(action(assign("y", num(3)))));
                      },
                      "", {{"y", "Number(1.0)"}}},
        StatementCase{"a deferred ELSE IF that is reached fails",
                      [] {
                          // The same chain with a false IF reaches the deferred ELSE IF, and the
                          // run fails with its cause.
                          return list(if_then(num(0), action(assign("y", num(1)))),
                                      deferred_statement("ELSE IF", "cannot lower"), else_(action(assign("y", num(3)))));
                      },
                      "cannot lower"},
        StatementCase{"a deferred ELSE ends the chain",
                      [] {
                          // The deferred ELSE closes the chain, so the following ELSE IF starts a
                          // new chain; its true condition sets y = 3.
                          return list(if_then(num(1), std::nullopt), deferred_statement("ELSE", "cannot lower"),
                                      if_then(num(1), action(assign("y", num(3))), "ELSE IF"));
                      },
                      "", {{"y", "Number(3.0)"}}},
        StatementCase{"a deferred THEN action fails when taken",
                      [] { return list(if_then(num(1), deferred_descriptor("no action"))); }, "no action"},
        StatementCase{"a deferred THEN action is not run when false",
                      [] { return list(if_then(num(0), deferred_descriptor("no action")), assign("y", num(1))); }, "",
                      {{"y", "Number(1.0)"}}},
        StatementCase{"unsupported inline action",
                      [] { return list(if_then(num(1), action(array("arr", {"a1"})))); },
                      "unsupported typed inline action kind: ARRAY"},
        StatementCase{"inline sum, STOP and OUTPUT",
                      [] {
                          // Summing 2 into an unset c gives 2. The OUTPUT records "c", and STOP
                          // sets stopped before y is assigned.
                          return list(if_then(num(1), action(sum("c", num(2)))), if_then(num(1), action(output({"c"}))),
                                      if_then(num(1), action(stop())), assign("y", num(1)));
                      },
                      "", {{"c", "Number(2.0)"}, {"y", "Null"}}, {.stopped = true}, {"c"}}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, Statements,
    ::testing::Values(
        StatementCase{"THEN DO runs its block",
                      [] {
                          // The true THEN DO runs both statements up to its END, and execution
                          // continues after it.
                          return list(if_then_do(name("x")), assign("y", num(1)), assign("z", num(2)), end(),
                                      assign("w", num(3)));
                      },
                      "", {{"y", "Number(1.0)"}, {"z", "Number(2.0)"}, {"w", "Number(3.0)"}}},
        StatementCase{"a false THEN DO skips its block",
                      [] { return list(if_then_do(num(0)), assign("y", poison()), end(), assign("w", num(3))); }, "",
                      {{"y", "Null"}, {"w", "Number(3.0)"}}},
        StatementCase{"THEN DO without END fails even when false",
                      [] { return list(if_then_do(num(0)), assign("y", num(1))); },
                      "IF THEN DO block missing matching END"},
        StatementCase{"ELSE IF THEN DO without END fails after a taken branch",
                      [] { return list(if_then(num(1), std::nullopt), if_then_do(num(1), "ELSE IF"), assign("y", num(1))); },
                      "ELSE IF THEN DO block missing matching END"},
        StatementCase{"ELSE IF THEN DO runs its block",
                      [] {
                          // The IF is false and the ELSE IF THEN DO is true, so its block sets y =
                          // 1. The ELSE after its END belongs to the same chain and is skipped.
                          return list(if_then(num(0), std::nullopt), if_then_do(num(1), "ELSE IF"), assign("y", num(1)),
                                      end(), else_(action(assign("y", num(2)))));
                      },
                      "", {{"y", "Number(1.0)"}}},
        StatementCase{"ELSE DO runs its block",
                      [] {
                          // An ELSE whose action is a plain DO opens a block that runs to its END
                          // when the IF is false.
                          return list(if_then(num(0), action(assign("y", num(1)))), else_(action(plain_do())),
                                      assign("y", num(2)), end(), assign("z", num(3)));
                      },
                      "", {{"y", "Number(2.0)"}, {"z", "Number(3.0)"}}},
        StatementCase{"a skipped ELSE DO block",
                      [] {
                          // The taken IF skips the whole ELSE DO block, poisoned assignment
                          // included; execution resumes after the END.
                          return list(if_then(num(1), action(assign("y", num(1)))), else_(action(plain_do())),
                                      assign("y", poison()), end(), assign("z", num(3)));
                      },
                      "", {{"y", "Number(1.0)"}, {"z", "Number(3.0)"}}},
        StatementCase{"ELSE DO without END",
                      [] { return list(if_then(num(1), std::nullopt), else_(action(plain_do())), assign("y", num(1))); },
                      "ELSE DO block missing matching END"},
        StatementCase{"THEN DO opened by an iterative DO",
                      [] {
                          // A LoweredIf built directly with its last flag set, whose action is an
                          // iterative DO, opens a loop block ending at the END. The sum runs
                          // twice, and i is left at the end bound 2.
                          return list(make("IF", lowering::LoweredIf{lowered(num(1)), action(do_loop("i", num(1), num(2))),
                                                                     false, true}),
                                      sum("c", num(1)), end());
                      },
                      "", {{"c", "Number(2.0)"}, {"i", "Number(2.0)"}}},
        StatementCase{"THEN DO opened by something else",
                      [] {
                          // An IF built this way, but with an assignment as its action, fails
                          // rather than running a block.
                          return list(make("IF", lowering::LoweredIf{lowered(num(1)), action(assign("q", num(1))), false,
                                                                     true}),
                                      end());
                      },
                      "invalid typed DO action"},
        StatementCase{"THEN DO opened by a deferred DO",
                      [] {
                          // A deferred descriptor in the DO position fails with its own cause.
                          return list(make("IF", lowering::LoweredIf{lowered(num(1)), deferred_descriptor("no loop"),
                                                                     false, true}),
                                      end());
                      },
                      "no loop"},
        StatementCase{"an END outside blocks ends the statements normally",
                      [] { return list(assign("y", num(1)), end(), assign("z", num(2))); }, "",
                      {{"y", "Number(1.0)"}, {"z", "Null"}}}));

// Cases on DO i = start TO end: the iteration count, how bounds are read, the loop counter,
// nesting, and how STOP, DELETE and errors leave a loop.
INSTANTIATE_TEST_SUITE_P(
    DoLoops, Statements,
    ::testing::Values(
        StatementCase{"three iterations",
                      [] { return list(do_loop("i", num(1), num(3)), sum("c", num(1)), end()); }, "",
                      {{"c", "Number(3.0)"}, {"i", "Number(3.0)"}}},
        StatementCase{"end below start never runs",
                      [] { return list(do_loop("i", num(3), num(1)), sum("c", num(1)), end()); }, "",
                      {{"c", "Null"}, {"i", "Null"}}},
        StatementCase{"bounds truncate toward zero",
                      [] {
                          // Bounds 1.9 and 3.9 truncate to 1 and 3, giving three iterations, with
                          // last = 3.
                          return list(do_loop("i", num(1.9), num(3.9)), assign("last", name("i")), sum("c", num(1)), end());
                      },
                      "", {{"c", "Number(3.0)"}, {"last", "Number(3.0)"}}},
        StatementCase{"missing bounds read as zero",
                      [] { return list(do_loop("i", missing(), name("nosuch")), sum("c", num(1)), end()); }, "",
                      {{"c", "Number(1.0)"}, {"i", "Number(0.0)"}}},
        StatementCase{"the counter is the loop's own",
                      [] {
                          // Setting i to 10 in the body does not cut the loop short: c reaches 3,
                          // yet i reads 10 afterwards, so the count is kept apart from the
                          // variable.
                          return list(do_loop("i", num(1), num(3)), sum("c", num(1)), assign("i", num(10)), end());
                      },
                      "", {{"c", "Number(3.0)"}, {"i", "Number(10.0)"}}},
        StatementCase{"the end is evaluated once",
                      [] {
                          // The end bound is read once as 2; changing limit to 5 in the body still
                          // gives two iterations.
                          return list(assign("limit", num(2)), do_loop("i", num(1), name("limit")),
                                      assign("limit", num(5)), sum("c", num(1)), end());
                      },
                      "", {{"c", "Number(2.0)"}}},
        StatementCase{"nested loops",
                      [] {
                          // 2 × 3 = 6 inner iterations, and the inner counter j is left at 3.
                          return list(do_loop("i", num(1), num(2)), do_loop("j", num(1), num(3)), sum("c", num(1)),
                                      end(), end());
                      },
                      "", {{"c", "Number(6.0)"}, {"j", "Number(3.0)"}}},
        StatementCase{"STOP in a body ends the loop and the statements",
                      [] {
                          // STOP in the second iteration leaves c = 2, ends the loop and skips the
                          // assignment after the END.
                          return list(do_loop("i", num(1), num(3)), sum("c", num(1)),
                                      if_then(bin(Op::Equal, name("i"), num(2)), action(stop())), end(),
                                      assign("y", num(1)));
                      },
                      "", {{"c", "Number(2.0)"}, {"y", "Null"}}, {.stopped = true}},
        StatementCase{"DELETE in a body",
                      [] {
                          // DELETE in the second iteration ends the row before that iteration's
                          // sum, so c = 1 and i = 2.
                          return list(do_loop("i", num(1), num(3)),
                                      if_then(bin(Op::Equal, name("i"), num(2)), action(delete_())), sum("c", num(1)),
                                      end());
                      },
                      "", {{"c", "Number(1.0)"}, {"i", "Number(2.0)"}}, {.deleted = true}},
        StatementCase{"bound errors are returned",
                      [] { return list(do_loop("i", num(1), text("many")), end()); },
                      "numeric value required, got 'many'"},
        StatementCase{"a body error is returned",
                      [] { return list(do_loop("i", num(1), num(3)), deferred_statement("LABEL", "bad body"), end()); },
                      "bad body"},
        StatementCase{"a plain DO on its own",
                      [] { return list(plain_do("do;"), assign("y", num(1)), end()); }, "unsupported DO statement: do;"},
        StatementCase{"a DO without END", [] { return list(do_loop("i", num(1), num(2)), assign("y", num(1))); },
                      "DO statement missing matching END"},
        StatementCase{"a DO with only a loop variable",
                      [] { return list(make("DO", lowering::LoweredDo{"i", std::nullopt, std::nullopt}), end()); },
                      "invalid typed DO loop: it needs a loop variable and both bounds"}));

// Cases on assignment error text, array elements, deferred statements, OUTPUT routing and
// statements passed over.
INSTANTIATE_TEST_SUITE_P(
    AssignmentsAndOthers, Statements,
    ::testing::Values(
        StatementCase{"assignment errors are wrapped with the expression text",
                      [] { return list(assign("y", poison(), "1 / 'z'")); },
                      "assignment expression failed: '1 / 'z'': " + kPoison},
        StatementCase{"inline assignment errors are bare", [] { return list(if_then(num(1), action(assign("y", poison())))); },
                      kPoison},
        StatementCase{"assigning a source column overrides it",
                      [] { return list(assign("X", bin(Op::Add, name("x"), num(1))), assign("y", name("x"))); }, "",
                      {{"x", "Number(1.5)"}, {"y", "Number(1.5)"}}},
        StatementCase{"a nested column cannot be assigned", [] { return list(assign("y", name("s"), "s")); },
                      "assignment expression failed: 's': nested source cell access is unsupported for scalar "
                      "conversion (source_id=SourceId(0), row=0, slot=3)"},
        StatementCase{"array elements",
                      [] {
                          // Array indexes are 1-based: 2 selects a2, and 3.7 truncates to 3,
                          // selecting a3. a3 takes n as Integer(1), keeping its type, and a1 is
                          // never written.
                          return list(array("arr", {"a1", "a2", "a3"}), assign_element("arr", num(2), num(5)),
                                      assign_element("arr", num(3.7), name("n")));
                      },
                      "", {{"a1", "Null"}, {"a2", "Number(5.0)"}, {"a3", "Integer(1)"}}},
        StatementCase{"array index errors are bare",
                      [] { return list(array("arr", {"a1"}), assign_element("arr", num(4), num(1))); },
                      "array index out of bounds: arr[4]"},
        StatementCase{"an array used before its ARRAY statement",
                      [] { return list(assign_element("arr", num(1), num(1)), array("arr", {"a1"})); },
                      "array is not defined: arr"},
        StatementCase{"deferred statements fail with their cause",
                      [] { return list(assign("y", num(1)), deferred_statement("LABEL", "cannot run this")); },
                      "cannot run this"},
        StatementCase{"a deferred assignment shows its text",
                      [] { return list(deferred_statement("ASSIGN", "bad call", "y = f(")); },
                      "assignment expression failed: 'y = f(': bad call"},
        StatementCase{"a deferred DO without END",
                      [] { return list(deferred_statement("DO", "bad loop"), assign("y", num(1))); },
                      "DO statement missing matching END"},
        StatementCase{"a deferred DO with END",
                      [] { return list(deferred_statement("DO", "bad loop"), end()); }, "bad loop"},
        StatementCase{"OUTPUT statements go to the router",
                      [] { return list(output(), output({"a", "b"}), if_then(num(1), action(output({"c"})))); }, "",
                      {}, {}, {"", "a b", "c"}},
        StatementCase{"an OUTPUT failure is returned", [] { return list(output({"broken"}), assign("y", num(1))); },
                      "Output target is not declared: broken"},
        StatementCase{"statements the driver handles are passed over",
                      [] {
                          // KEEP, RUN and RETAIN have no effect on the row here, and the
                          // assignment after them runs.
                          return list(make("KEEP", lowering::LoweredNameList{}), make("RUN", lowering::LoweredRun{}),
                                      retain({"y"}), assign("z", num(1)));
                      },
                      "", {{"z", "Number(1.0)"}}},
        StatementCase{"STOP and DELETE end the statements",
                      [] { return list(stop(), assign("y", num(1))); }, "", {{"y", "Null"}}, {.stopped = true}}));

}  // namespace
}  // namespace vantrel::test
