"""Every kind of exported column is a well-formed Arrow array: pyarrow's full validation (buffer sizes,
offsets, UTF-8, nested children) passes for columns built natively, through Python objects, gathered
from nested input, typed as all-null, and for empty targets."""

from __future__ import annotations

import datetime as dt
import decimal

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import outputs, payload, row_loop_plan

STRUCT = pa.struct([("f", pa.int64()), ("g", pa.list_(pa.string()))])


def two_batches(first: dict, second: dict) -> pa.Table:
    return pa.Table.from_batches([pa.record_batch(first), pa.record_batch(second)])


def sliced_nested_table() -> pa.Table:
    # Arrays that start part-way into their buffers: the gather must honour the offsets.
    lists = pa.array([[9], [1, 2], None, [3], [4, 5, 6]], pa.list_(pa.int64())).slice(1)
    structs = pa.array([{"f": 0, "g": ["z"]}, {"f": 1, "g": ["a", "b"]}, None, {"f": 3, "g": []},
                        {"f": 4, "g": None}], STRUCT).slice(1)
    return pa.table({"k": [1, 2, 3, 4], "l": lists, "s": structs})


def step(*statements, data=("out",), sets=("a",), **kw):
    return tp.program(tp.data(*data), tp.set_(*sets), *statements, **kw)


def when_k(value, statement):
    return tp.if_(tp.binary("==", tp.name("k"), tp.num(value)), then=statement)


CASES = {
    "plain columns passed through": (
        step(),
        {"a": pa.table({"i": pa.array([1, None, -3], pa.int64()), "u": pa.array([2**64 - 1, None, 0], pa.uint64()),
                        "f": [0.5, None, -1e300], "s": ["a", None, "Straße ✓"], "b": [True, None, False],
                        "d": pa.array([dt.date(2024, 2, 29), None, dt.date(1, 1, 1)]),
                        "ts": pa.array([10, None, -5], pa.timestamp("ms", tz="Europe/Paris")),
                        "t64": pa.array([5000, None, 0], pa.time64("ns")),
                        "t32": pa.array([1500, None, 86399999], pa.time32("ms")),
                        "dict": pa.array(["x", None, "y"]).dictionary_encode()})},
        None,
    ),
    "computed values": (
        step(tp.assign("y", tp.binary("+", tp.name("x"), tp.num("0.2"))),
             tp.assign("t", tp.call("cats", tp.name("s"), tp.text("'é'"))),
             tp.assign("c", tp.binary(">", tp.name("x"), tp.num(1))),
             tp.assign("m", tp.call("mdy", tp.num(2), tp.num(29), tp.num(2024))),
             tp.if_(tp.binary("==", tp.name("x"), tp.num(2)), then=tp.assign("y", tp.missing()))),
        {"a": {"x": [0.1, 2.0, 3.0], "s": ["a", None, ""]}},
        None,
    ),
    "columns through Python objects": (
        step(tp.if_(tp.binary("==", tp.name("x"), tp.num(2)), then=tp.assign("v", tp.text("'two'"))),
             tp.if_(tp.binary("==", tp.name("x"), tp.num(3)), then=tp.assign("v", tp.text("'three'"))),
             tp.assign("w", tp.binary("*", tp.name("x"), tp.num(2)))),
        {"a": {"x": [1.0, 2.0, 3.0], "dec": pa.array([decimal.Decimal("1.25"), None, decimal.Decimal("-0.5")],
                                                     pa.decimal128(5, 2))}},
        {"type_expectations_by_target": {"out": {"w": "int", "dec": "decimal128(10, 3)"}}},
    ),
    "nested input gathered across batches and sources with nulls between": (
        step(when_k(2, tp.assign("s", tp.missing())), when_k(4, tp.assign("l", tp.missing())), sets=("a", "b")),
        {"a": two_batches({"k": [1, 2], "l": pa.array([[1, 2], None], pa.list_(pa.int64())),
                           "s": pa.array([{"f": 1, "g": ["a"]}, {"f": 2, "g": None}], STRUCT)},
                          {"k": [3], "l": pa.array([[]], pa.list_(pa.int64())),
                           "s": pa.array([{"f": 3, "g": []}], STRUCT)}),
         "b": sliced_nested_table()},
        None,
    ),
    "fixed-size and large lists": (
        step(when_k(1, tp.assign("fl", tp.missing()))),
        {"a": pa.table({"k": [1, 2, 3],
                        "fl": pa.array([[1, 2], [3, 4], None], pa.list_(pa.int64(), 2)),
                        "ll": pa.array([["a"], None, ["b", "c"]], pa.large_list(pa.string()))})},
        None,
    ),
    "nested and plain columns missing on every row": (
        step(tp.assign("s", tp.missing()), tp.assign("x", tp.missing()), tp.assign("n", tp.missing())),
        {"a": pa.table({"s": pa.array([{"f": 1, "g": ["a"]}, None], STRUCT), "x": [1, 2]})},
        None,
    ),
    "routed targets, one left empty": (
        step(tp.if_(tp.binary(">", tp.name("x"), tp.num(1)), then=tp.output("big")),
             tp.if_(tp.binary(">", tp.name("x"), tp.num(9)), then=tp.output("none")),
             data=("big", "none"), suppress_implicit_output=True),
        {"a": pa.table({"x": [1, 2, 3], "l": pa.array([[1], [2], [3]], pa.list_(pa.int64()))})},
        None,
    ),
    "empty input": (
        step(tp.assign("y", tp.num(1))),
        {"a": pa.schema([("x", pa.int32()), ("s", STRUCT), ("t", pa.string())]).empty_table()},
        None,
    ),
}


@pytest.mark.parametrize("name", list(CASES))
def test_exported_columns_pass_full_validation(name):
    program, inputs, handoff = CASES[name]
    plan = {"row_loop_plan": row_loop_plan()}
    if handoff is not None:
        plan["output_handoff_plan"] = handoff
    tables = outputs(vantrel_native.execute_block(payload(program, inputs, execution_plan=plan)))
    assert tables
    for target, table in tables.items():
        table.validate(full=True)
        for column_name, column in zip(table.column_names, table.columns):
            for chunk in column.chunks:
                try:
                    chunk.validate(full=True)
                except pa.ArrowInvalid as error:
                    pytest.fail(f"{target}.{column_name} ({chunk.type}): {error}")


def test_gathered_sliced_nested_input_keeps_its_values():
    tables = outputs(vantrel_native.execute_block(payload(step(when_k(2, tp.assign("s", tp.missing()))),
                                                          {"a": sliced_nested_table()})))
    table = tables["out"]
    assert table.column("l").to_pylist() == [[1, 2], None, [3], [4, 5, 6]]
    assert table.column("s").to_pylist() == [{"f": 1, "g": ["a", "b"]}, None, {"f": 3, "g": []},
                                             {"f": 4, "g": None}]
