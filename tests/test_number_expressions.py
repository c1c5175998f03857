"""Arithmetic and comparisons over numbers, as a data step computes them row by row: the values and
kinds that reach the output, and the failures, for the cases where computing on doubles could go
wrong (integers a double cannot hold, not-a-number, infinities, the `=` tolerance, missing values,
kinds that are not numbers) and for columns whose kind changes from one run of rows to the next."""

import math

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload

BIG = 2**53 + 1  # the first integer a double cannot hold


def run(expression, columns):
    program = tp.program(tp.data("out"), tp.set_("a"), tp.assign("r", expression))
    return vantrel_native.execute_block(payload(program, {"a": pa.table(columns)}))


def results(expression, columns):
    table = outputs(run(expression, columns))["out"]
    return table.column("r").type, table.column("r").to_pylist()


def b(op, left, right):
    return tp.binary(op, left, right)


x, y, i, j = tp.name("x"), tp.name("y"), tp.name("i"), tp.name("j")
f64 = pa.float64()


def floats(*values):
    return pa.array(values, f64)


def ints(*values):
    return pa.array(values, pa.int64())


@pytest.mark.parametrize(
    "expression, columns, expected_type, expected",
    [
        # integers beyond a double's exact range keep their exact order and equality
        (b(">", i, j), {"i": ints(BIG), "j": ints(BIG - 1)}, pa.bool_(), [True]),
        (b("==", i, j), {"i": ints(BIG), "j": ints(BIG - 1)}, pa.bool_(), [False]),
        (b("<=", i, j), {"i": ints(BIG, 3), "j": ints(BIG - 1, 3)}, pa.bool_(), [False, True]),
        # integers and numbers mix as numbers
        (b("+", i, tp.num("0.5")), {"i": ints(5, -2)}, f64, [5.5, -1.5]),
        (b("*", i, tp.num(2)), {"i": ints(5)}, f64, [10.0]),
        (b("/", i, j), {"i": ints(7), "j": ints(2)}, f64, [3.5]),
        # the tolerance of `=`, and identical infinities
        (b("==", b("+", x, y), tp.num("0.3")), {"x": floats(0.1), "y": floats(0.2)}, pa.bool_(), [True]),
        (b("!=", b("+", x, y), tp.num("0.3")), {"x": floats(0.1), "y": floats(0.2)}, pa.bool_(), [False]),
        (b("==", x, y), {"x": floats(math.inf), "y": floats(math.inf)}, pa.bool_(), [True]),
        (b("==", x, x), {"x": floats(math.nan)}, pa.bool_(), [False]),
        (b(">", x, tp.num(1)), {"x": floats(math.inf, -math.inf)}, pa.bool_(), [True, False]),
        # operators on doubles
        (b("mod", x, tp.num(3)), {"x": floats(-7.0, 7.5)}, f64, [-1.0, 1.5]),
        (b("**", x, tp.num("0.5")), {"x": floats(16.0)}, f64, [4.0]),
        (b("/", x, tp.num(0)), {"x": floats(1.0, -1.0)}, f64, [math.inf, -math.inf]),
        (b("-", b("*", x, tp.num(2)), b("/", y, tp.num(4))), {"x": floats(3.0), "y": floats(8.0)}, f64, [4.0]),
        # a missing side gives missing in arithmetic and compares as 0
        (b("*", x, tp.num(2)), {"x": floats(None, 1.5)}, f64, [None, 3.0]),
        (b("<", x, tp.num(1)), {"x": floats(None)}, pa.bool_(), [True]),
        (b(">", x, tp.num(-1)), {"x": floats(None)}, pa.bool_(), [True]),
        (b("==", x, tp.num(0)), {"x": floats(None)}, pa.bool_(), [True]),
        # texts are not numbers
        (b("+", tp.name("s"), tp.name("t")), {"s": pa.array(["a"]), "t": pa.array(["b"])}, pa.string(), ["ab"]),
        (b(">", tp.name("s"), tp.name("t")), {"s": pa.array(["b"]), "t": pa.array(["a"])}, pa.bool_(), [True]),
    ],
)
def test_number_operators(expression, columns, expected_type, expected):
    result_type, values = results(expression, columns)
    assert result_type == expected_type
    assert values == pytest.approx(expected, nan_ok=True) if expected_type == f64 else values == expected


@pytest.mark.parametrize(
    "expression, columns, message",
    [
        (b("<", x, tp.num(1)), {"x": floats(math.nan)}, "comparison failed"),
        (b("-", i, tp.num(1)), {"i": ints(BIG)}, "9007199254740993"),
    ],
)
def test_number_failures(expression, columns, message):
    record = only_diagnostic(run(expression, columns))
    assert record["code"] == "RUNTIME_EXPRESSION_EVALUATION_ERROR"
    assert message in record["message"]


def test_a_column_whose_kind_changes_between_runs_of_rows():
    # Long runs of missing values, texts and numbers, so that every way of evaluating the
    # expressions meets every kind after another.
    pattern = [None] * 20 + [1.5, 2.5] * 10 + [None] * 20 + [4.0] * 5
    x_values = pa.array(pattern, f64)
    program = tp.program(
        tp.data("out"), tp.set_("a"),
        tp.assign("double", b("*", x, tp.num(2))),
        tp.assign("above", b(">", x, tp.num(2))),
        tp.assign("sum", b("+", b("+", x, y), tp.num(1))),
    )
    y_values = pa.array([float(n) for n in range(len(pattern))], f64)
    table = outputs(vantrel_native.execute_block(payload(program, {"a": pa.table({"x": x_values, "y": y_values})})))["out"]
    assert table.column("double").to_pylist() == [None if v is None else v * 2 for v in pattern]
    assert table.column("above").to_pylist() == [(v or 0) > 2 for v in pattern]
    assert table.column("sum").to_pylist() == [
        None if v is None else v + w + 1 for v, w in zip(pattern, y_values.to_pylist())
    ]
