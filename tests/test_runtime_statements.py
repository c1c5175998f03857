"""Statements, expressions, sum statements, RETAIN, lag/lead/shift and apply as a data step sees them
through execute_block: what reaches the output, and the message of a statement that fails."""

import math

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload


def run(*statements, inputs, **extra):
    program = tp.program(tp.data("out"), *statements)
    return vantrel_native.execute_block(payload(program, inputs, **extra))


def out_rows(*statements, inputs, **extra):
    return outputs(run(*statements, inputs=inputs, **extra))["out"].to_pylist()


def column(rows, name):
    return [r[name] for r in rows]


def failure(*statements, inputs, **extra):
    record = only_diagnostic(run(*statements, inputs=inputs, **extra))
    assert (record["code"], record["location"]) == ("RUNTIME_EXPRESSION_EVALUATION_ERROR", "statement")
    prefix = "Engine statement execution failed: "
    assert record["message"].startswith(prefix)
    return record["message"][len(prefix):]


def gt(left, right):
    return tp.binary(">", tp.name(left), tp.num(right))


def n_is(value):
    return tp.binary("==", tp.name("_N_"), tp.num(value))


ONE_TO_THREE = {"a": {"x": [1, 2, 3]}}


def else_if(condition, then):
    return {**tp.if_(condition, then=then), "kind": "ELSE IF"}


def test_if_else_if_chain_takes_the_first_true_branch_only():
    poison = tp.assign("y", tp.binary("/", tp.num(1), tp.text("'z'")))
    rows = out_rows(
        tp.set_("a"),
        tp.if_(gt("x", "1"), then=tp.assign("y", tp.num(1))),
        else_if(gt("x", "0"), tp.assign("y", tp.num(2))),
        tp.else_(poison),
        inputs={"a": {"x": [0.5, 3.0]}},
    )
    assert column(rows, "y") == [2, 1]


def test_subsetting_if_keeps_only_true_rows():
    rows = out_rows(tp.set_("a"), tp.if_(gt("x", "1"), is_subset=True), inputs=ONE_TO_THREE)
    assert column(rows, "x") == [2, 3]


def test_iterative_do_and_sum_statement():
    rows = out_rows(
        tp.set_("a"),
        tp.do("i", tp.num(1), tp.name("x")), tp.sum_("c", tp.name("i")), tp.simple("END"),
        tp.do("j", tp.num(3), tp.num(1)), tp.assign("never", tp.num(1)), tp.simple("END"),
        inputs=ONE_TO_THREE,
    )
    assert column(rows, "i") == [1, 2, 3]
    assert column(rows, "c") == [1, 4, 10]  # the running value crosses rows
    assert column(rows, "j") == [None] * 3
    assert column(rows, "never") == [None] * 3


def test_sum_statement_runs_across_datasets_and_ignores_missing_increments():
    rows = out_rows(tp.set_("a", "b"), tp.sum_("n", tp.num(1)), tp.sum_("total", tp.name("x")),
                    inputs={"a": {"x": [1.0, None]}, "b": {"x": [2.0, 3.0]}})
    assert column(rows, "n") == [1, 2, 3, 4]
    assert column(rows, "total") == [1, 1, 3, 6]


def test_retain_carries_a_value_set_on_the_first_row():
    rows = out_rows(tp.set_("a"), tp.retain("k"), tp.if_(n_is(1), then=tp.assign("k", tp.text("'first'"))),
                    inputs=ONE_TO_THREE)
    assert column(rows, "k") == ["first"] * 3


def test_array_elements_dim_and_vname():
    rows = out_rows(
        tp.set_("a"),
        tp.array("arr", ["a1", "a2", "a3"]),
        tp.do("i", tp.num(1), tp.call("dim", tp.name("arr"))),
        tp.assign(tp.element("arr", tp.name("i")), tp.binary("*", tp.name("x"), tp.name("i"))),
        tp.simple("END"),
        tp.assign("second", tp.call("vname", tp.subscript(tp.name("arr"), tp.num(2)))),
        tp.assign("third", tp.call("arr", tp.num(3))),
        inputs={"a": {"x": [1, 10]}},
    )
    assert [(r["a1"], r["a2"], r["a3"]) for r in rows] == [(1, 2, 3), (10, 20, 30)]
    assert column(rows, "second") == ["a2", "a2"]
    assert column(rows, "third") == [3, 30]


def test_expression_values_reach_the_output():
    rows = out_rows(
        tp.set_("a"),
        tp.assign("plus_missing", tp.binary("+", tp.name("x"), tp.num(1))),
        tp.assign("joined", tp.binary("+", tp.name("s"), tp.name("s"))),
        tp.assign("concat", tp.concat(tp.name("s"), tp.text("'-'"), tp.name("x"))),
        tp.assign("less", tp.binary("<", tp.name("x"), tp.num(1))),
        tp.assign("ratio", tp.binary("/", tp.num(1), tp.name("x"))),
        inputs={"a": {"x": [None, 0.0], "s": ["a", "b"]}},
    )
    assert column(rows, "plus_missing") == [None, 1]
    assert column(rows, "joined") == ["aa", "bb"]
    assert column(rows, "concat") == ["a-", "b-0"]
    assert column(rows, "less") == [True, True]
    assert rows[0]["ratio"] is None and math.isinf(rows[1]["ratio"])


def test_lag_lead_and_shift():
    rows = out_rows(
        tp.set_("a"),
        tp.assign("prev", tp.call("lag", tp.name("x"))),
        tp.assign("prev2", tp.call("lag", tp.name("x"), tp.num(2), tp.num(0))),
        tp.assign("next", tp.call("lead", tp.text("'x'"), tp.num(1), tp.num(-1))),
        tp.assign("back", tp.call("shift", tp.text("'x'"), tp.unary("-", tp.num(1)))),
        inputs=ONE_TO_THREE,
    )
    assert column(rows, "prev") == [None, 1, 2]
    assert column(rows, "prev2") == [0, 0, 1]
    assert column(rows, "next") == [2, 3, -1]
    assert column(rows, "back") == [None, 1, 2]


def test_lag_inside_a_false_condition_does_not_advance():
    rows = out_rows(tp.set_("a"), tp.if_(tp.binary("!=", tp.name("x"), tp.num(2)),
                                         then=tp.assign("prev", tp.call("lag", tp.name("x")))),
                    inputs=ONE_TO_THREE)
    assert column(rows, "prev") == [None, None, 1]


def test_lead_of_a_program_variable_gives_the_default():
    rows = out_rows(tp.set_("a"), tp.assign("v", tp.name("x")),
                    tp.assign("ahead", tp.call("lead", tp.text("'v'"), tp.num(1), tp.text("'none'"))),
                    inputs=ONE_TO_THREE)
    assert column(rows, "ahead") == ["none"] * 3


def test_apply_calls_registered_functions_in_row_order():
    seen = []

    def add(a, b):
        seen.append((a, b))
        return a + b

    rows = out_rows(tp.set_("a"), tp.assign("y", tp.call("apply", tp.text("'add'"), tp.name("x"), tp.num(10))),
                    inputs=ONE_TO_THREE, apply_registry={"add": add})
    assert column(rows, "y") == [11, 12, 13]
    assert seen == [(1, 10), (2, 10), (3, 10)]


@pytest.mark.parametrize(
    "registry, call, message",
    [
        ({"Add": lambda a: a}, tp.call("apply", tp.text("'add'"), tp.num(1)), "Unknown apply function: add"),
        ({"five": 5}, tp.call("apply", tp.text("'five'")), "Resolved apply target is not callable: five"),
        ({"bad": lambda: (_ for _ in ()).throw(ValueError("bad"))}, tp.call("apply", tp.text("'bad'")),
         "ValueError: bad"),
    ],
)
def test_apply_failures_become_statement_failures(registry, call, message):
    inline = tp.if_(tp.num(1), then=tp.assign("y", call))
    assert failure(tp.set_("a"), inline, inputs=ONE_TO_THREE, apply_registry=registry) == message


def test_assignment_failure_shows_the_expression_text():
    value = tp.binary("+", tp.name("s"), tp.num(1), span=tp.span(4, 9))
    statement = tp.assign("y", value, display_text="y = s + 1;")
    assert failure(tp.set_("a"), statement, inputs={"a": {"s": ["abc"]}}) == (
        "assignment expression failed: 's + 1': numeric value required, got 'abc'")


def test_assigning_a_nested_column_fails():
    nested = pa.table({"s": pa.array([{"f": 1}], pa.struct([("f", pa.int64())]))})
    message = failure(tp.set_("a"), tp.assign("y", tp.name("s")), inputs={"a": nested})
    assert message == ("assignment expression failed: 's': nested source cell access is unsupported for "
                       "scalar conversion (source_id=SourceId(0), row=0, slot=0)")


def test_nested_columns_pass_through_untouched_statements():
    nested = pa.table({"s": pa.array([{"f": 1}, {"f": 2}], pa.struct([("f", pa.int64())])), "x": [1, 2]})
    rows = out_rows(tp.set_("a"), tp.sum_("n", tp.name("x")), inputs={"a": nested})
    assert column(rows, "s") == [{"f": 1}, {"f": 2}]
    assert column(rows, "n") == [1, 3]


@pytest.mark.parametrize(
    "statements, message",
    [
        ([tp.do(), tp.simple("END")], "unsupported DO statement: do"),
        ([tp.if_(tp.num(0), is_then_do=True)], "IF THEN DO block missing matching END"),
        ([tp.do("i", tp.num(1), tp.num(2))], "DO statement missing matching END"),
        ([tp.sum_("t", tp.text("'abc'"))],
         "SUM statement target 't' requires a numeric increment: numeric value required, got 'abc'"),
        ([tp.assign(tp.element("arr", tp.num(1)), tp.num(1))], "array is not defined: arr"),
    ],
)
def test_statement_structure_failures(statements, message):
    assert failure(tp.set_("a"), *statements, inputs=ONE_TO_THREE) == message
