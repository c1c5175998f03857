"""Output datasets as the caller receives them: column types and values, nested data passed through,
the front end's handoff plan, and export failures."""

import datetime as dt
import decimal

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload, row_loop_plan


def run(*statements, inputs, plan=None, **kw):
    program = tp.program(*statements, **kw)
    execution_plan = "default"
    if plan is not None:
        execution_plan = {"row_loop_plan": row_loop_plan(), "output_handoff_plan": plan}
    return vantrel_native.execute_block(payload(program, inputs, execution_plan=execution_plan))


def out_table(*statements, inputs, target="out", **kw):
    return outputs(run(tp.data(target), *statements, inputs=inputs, **kw))[target]


def test_output_stream_is_an_arrow_c_stream_capsule():
    result = run(tp.data("out"), tp.set_("a"), inputs={"a": {"x": [1]}})
    capsule = result["output_streams"]["out"]
    assert type(capsule).__name__ == "PyCapsule"
    assert "arrow_array_stream" in repr(capsule)


@pytest.mark.parametrize(
    "column, expected_type",
    [
        (pa.array([1, None, 3], pa.int64()), pa.int64()),
        (pa.array([1.5, None], pa.float64()), pa.float64()),
        (pa.array(["a", None, "ü"]), pa.string()),
        (pa.array([True, None]), pa.bool_()),
        (pa.array([dt.date(2024, 2, 29), None]), pa.date32()),
        (pa.array([10, None], pa.timestamp("ms", tz="Europe/Paris")), pa.timestamp("ms", tz="Europe/Paris")),
        (pa.array([5000, None], pa.time64("ns")), pa.time64("ns")),
        (pa.array([decimal.Decimal("1.25"), None], pa.decimal128(5, 2)), pa.decimal128(3, 2)),
    ],
    ids=["int64", "float64", "utf8", "bool", "date32", "timestamp", "time64", "decimal"],
)
def test_input_columns_pass_through_with_pyarrows_type(column, expected_type):
    table = out_table(tp.set_("a"), inputs={"a": pa.table({"c": column})})
    assert table.schema.field("c").type == expected_type
    assert table.column("c").to_pylist() == pa.array(column.to_pylist(), expected_type).to_pylist()


def test_computed_numbers_are_snapped_and_keep_not_a_number():
    table = out_table(
        tp.set_("a"),
        tp.assign("s", tp.binary("+", tp.name("x"), tp.num("0.2"))),
        tp.assign("q", tp.binary("/", tp.name("x"), tp.num(0))),
        inputs={"a": {"x": [0.1, 1e-13]}},
    )
    assert table.column("s").to_pylist() == [0.3, 0.2]
    assert table.column("x").to_pylist() == [0.1, 0.0]
    assert table.schema.field("s").type == pa.float64()


def test_nested_input_passes_through_exactly_and_missing_rows_become_null():
    struct_type = pa.struct([("f", pa.int64()), ("g", pa.list_(pa.string()))])
    batches = [
        pa.record_batch({"s": pa.array([{"f": 1, "g": ["a"]}, {"f": 2, "g": None}], struct_type), "k": [1, 2]}),
        pa.record_batch({"s": pa.array([{"f": 3, "g": []}], struct_type), "k": [3]}),
    ]
    table = out_table(
        tp.set_("a"),
        tp.if_(tp.binary("==", tp.name("k"), tp.num(2)), then=tp.assign("s", tp.missing())),
        inputs={"a": pa.Table.from_batches(batches)},
    )
    assert table.schema.field("s").type == struct_type
    assert table.column("s").to_pylist() == [{"f": 1, "g": ["a"]}, None, {"f": 3, "g": []}]


def test_nested_column_missing_on_every_row_keeps_its_type():
    struct_type = pa.struct([("f", pa.int64())])
    table = out_table(
        tp.set_("a"), tp.assign("s", tp.missing()),
        inputs={"a": pa.table({"s": pa.array([{"f": 1}], struct_type)})},
    )
    assert table.schema.field("s").type == struct_type
    assert table.column("s").to_pylist() == [None]


def test_empty_input_still_gives_typed_columns():
    schema = pa.schema([("x", pa.int32()), ("s", pa.list_(pa.int64()))])
    table = out_table(tp.set_("a"), inputs={"a": schema.empty_table()})
    assert table.num_rows == 0
    assert table.schema == schema


def test_handoff_plan_fixes_columns_and_types():
    plan = {
        "projected_columns_by_target": {"out": ["y", "x"]},
        "type_expectations_by_target": {"out": {"y": "int", "x": "decimal128(10, 2)"}},
    }
    result = run(
        tp.data("out"), tp.set_("a"), tp.assign("y", tp.binary("*", tp.name("x"), tp.num(2))),
        tp.assign("z", tp.num(1)),
        inputs={"a": {"x": pa.array([decimal.Decimal("1.50"), None], pa.decimal128(4, 2))}}, plan=plan,
    )
    table = outputs(result)["out"]
    assert table.column_names == ["y", "x"]
    assert table.schema.field("y").type == pa.int64()
    assert table.column("y").to_pylist() == [3, None]
    assert table.schema.field("x").type == pa.decimal128(10, 2)


def test_renamed_target_column_finds_its_nested_input_type():
    plan = {"projected_columns_by_target": {"out": ["t"]}, "rename_map_by_target": {"out": {"s": "t"}}}
    result = run(
        tp.data("out"), tp.set_("a"),
        inputs={"a": pa.table({"s": pa.array([[1]], pa.list_(pa.int64()))})}, plan=plan,
    )
    table = outputs(result)["out"]
    assert table.schema.field("t").type == pa.list_(pa.int64())
    assert table.column("t").to_pylist() == [None]


@pytest.mark.parametrize(
    "plan, message",
    [
        ({"projected_columns_by_target": {"out": "xy"}}, "failed to deserialize projected columns for 'out': "),
        ({"projected_columns_by_target": None}, "failed to read 'projected_columns_by_target[out]': "),
        ({"rename_map_by_target": {"out": [1]}}, "failed to deserialize rename map for 'out': "),
    ],
)
def test_bad_handoff_plan_is_an_unsupported_plan(plan, message):
    record = only_diagnostic(run(tp.data("out"), tp.set_("a"), inputs={"a": {"x": [1]}}, plan=plan))
    assert record["code"] == "ROW_LOOP_UNSUPPORTED_PLAN"
    assert record["location"] == "output_handoff_plan"
    assert record["message"].startswith("Engine output handoff plan resolution failed: " + message)


def test_export_failure_drops_every_output():
    plan = {"type_expectations_by_target": {"out": {"t": "timestamp[ns]"}}}
    result = run(
        tp.data("out", "other"), tp.set_("a"), tp.output("other"), tp.output("out"),
        inputs={"a": {"t": pa.array([1], pa.timestamp("us", tz="UTC"))}}, plan=plan,
    )
    record = only_diagnostic(result)
    assert record == {
        "code": "RUNTIME_ENGINE_NATIVE_EXECUTION_FAILED",
        "severity": "error",
        "location": "output_streams",
        "message": "Engine native runtime failed to export output streams: output column 't' contains incompatible "
                   "temporal values: expected Timestamp { unit: Nanosecond, timezone: None }, got Timestamp { unit: "
                   "Microsecond, timezone: Some(\"UTC\") }",
    }


def test_mixed_kinds_in_one_column_fail_like_pyarrow():
    result = run(
        tp.data("out"), tp.set_("a"),
        tp.if_(tp.binary("==", tp.name("x"), tp.num(1)), then=tp.assign("v", tp.text("'a'"))),
        tp.if_(tp.binary("==", tp.name("x"), tp.num(2)), then=tp.assign("v", tp.num(5))),
        inputs={"a": {"x": [1, 2]}},
    )
    record = only_diagnostic(result)
    assert record["location"] == "output_streams"
    assert record["message"].startswith(
        "Engine native runtime failed to export output streams: failed to build Arrow array for 'v': ")


def test_output_routing_with_target_options():
    where = tp.where_cmp("x", ">", 1)
    program_statements = [
        tp.data(tp.dataset("big", where=where, obs=2), tp.dataset("Skip", firstobs=3, keep=["x"]),
                tp.dataset("ren", rename={"x": "y"}, drop=["z"])),
        tp.set_("a"), tp.assign("z", tp.binary("*", tp.name("x"), tp.num(10))),
        tp.output("work.BIG", "skip", "skip"), tp.output("ren"),
    ]
    options = {"big": tp.options(where=where, obs=2), "Skip": tp.options(firstobs=3, keep=["x"]),
               "ren": tp.options(rename={"x": "y"}, drop=["z"])}
    result = run(*program_statements, inputs={"a": {"x": [1, 2, 3, 4, 5]}}, effective_output_options=options,
                 suppress_implicit_output=True)
    tables = outputs(result)
    assert tables["big"].to_pydict() == {"x": [2, 3], "z": [20.0, 30.0]}
    assert tables["Skip"].to_pydict() == {"x": [3, 4, 5]}
    assert tables["ren"].to_pydict() == {"y": [1, 2, 3, 4, 5]}


def test_where_option_sees_the_targets_own_names():
    where = tp.where_cmp("x", ">", 1)
    options = {"out": tp.options(where=where, keep=["y"])}
    result = run(tp.data(tp.dataset("out", where=where, keep=["y"])), tp.set_("a"),
                 inputs={"a": {"x": [1], "y": [2]}}, effective_output_options=options)
    record = only_diagnostic(result)
    assert record["location"] == "output"
    assert record["message"] == ("Engine output projection failed: Invalid dataset option for output 'out': "
                                 "column 'x' is not visible during dataset WHERE=")


def test_output_statement_errors_name_the_target():
    result = run(tp.data("a"), tp.set_("s"), tp.output("a", "b"), inputs={"s": {"x": [1]}})
    record = only_diagnostic(result)
    assert record["location"] == "statement"
    assert record["message"].endswith("Output target is not declared: B")


def test_large_output_round_trips():
    n = 50_000
    table = out_table(
        tp.set_("a"), tp.assign("t", tp.call("cats", tp.name("s"), tp.text("'!'"))),
        inputs={"a": {"x": list(range(n)), "s": [str(i) for i in range(n)]}},
    )
    assert table.column("x").to_pylist() == list(range(n))
    assert table.column("t").to_pylist() == [f"{i}!" for i in range(n)]
