"""Source setup before the first row: required streams, preparation kinds, stream import failures,
slot order, registration under prepared MERGE and input options that must already be applied."""

import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload, row_loop_plan


def program(*refs):
    return tp.program(tp.data("out"), tp.set_(*refs))


def execute(document, inputs, **kw):
    return vantrel_native.execute_block(payload(document, inputs, **kw))


def test_missing_stream_names_the_dataset():
    record = only_diagnostic(execute(program("a", "b"), {"a": {"x": [1]}}))
    assert record == {
        "code": "RUNTIME_SET_INPUT_STREAM_MISSING",
        "severity": "error",
        "location": "dataset:b",
        "message": "Engine native runtime requires an input stream for SET source 'b'.",
    }


def test_stream_keys_are_exact():
    record = only_diagnostic(execute(program("A"), {"a": {"x": [1]}}))
    assert record["location"] == "dataset:A"


def test_prepared_set_needs_only_the_first_stream():
    result = execute(program("a", "b"), {"a": {"x": [1, 2]}}, preparation_kind="prepared_set")
    assert outputs(result)["out"].column("x").to_pylist() == [1, 2]
    record = only_diagnostic(execute(program("a", "b"), {"b": {"x": [1]}}, preparation_kind="prepared_set"))
    assert (record["code"], record["location"]) == ("RUNTIME_SET_INPUT_STREAM_MISSING", "dataset:a")


def test_prepared_merge_refuses_two_loaded_sources_without_reading_the_plan():
    result = execute(program("a", "b"), {"a": {"x": [1]}, "b": {"x": [2]}}, preparation_kind="prepared_merge",
                     execution_plan={"row_loop_plan": {"mode": 5}})
    assert only_diagnostic(result) == {
        "code": "RUNTIME_PREPARED_MERGE_MULTIPLE_SOURCES",
        "severity": "error",
        "location": "statement:set",
        "message": "Prepared MERGE requires exactly one loaded SET source carrier.",
    }


def test_prepared_merge_with_one_source_runs():
    result = execute(program("a"), {"a": {"x": [1, 2]}}, preparation_kind="prepared_merge")
    assert outputs(result)["out"].column("x").to_pylist() == [1, 2]


@pytest.mark.parametrize("stream", [5, "not a capsule", {"x": 1}])
def test_unreadable_stream_is_reported_per_dataset(stream):
    document = payload(program("a"), {})
    document["input_streams"] = {"a": stream}
    record = only_diagnostic(vantrel_native.execute_block(document))
    assert (record["code"], record["location"]) == ("RUNTIME_ENGINE_BRIDGE_ARROW_EXPORT_FAILED", "dataset:a")
    assert record["message"].startswith("Engine native runtime failed to read input rows: ")


def test_slot_order_is_checked_against_each_cursor():
    plan = {"row_loop_plan": row_loop_plan(source_slot_order=["y", "x"])}
    record = only_diagnostic(execute(program("a"), {"a": {"x": [1], "y": [2]}}, execution_plan=plan))
    assert (record["code"], record["location"]) == ("ROW_LOOP_UNSUPPORTED_PLAN", "dataset:a")
    assert record["message"].startswith("Engine row cursor failed source slot order validation: ")
    ok = {"row_loop_plan": row_loop_plan(source_slot_order=["x", "y"])}
    assert outputs(execute(program("a"), {"a": {"x": [1], "y": [2]}}, execution_plan=ok))["out"].num_rows == 1


@pytest.mark.parametrize(
    "refs",
    [
        [tp.dataset("a", keep=["x"])],
        [tp.dataset("a", drop=["x"])],
        [tp.dataset("a", rename={"x": "y"})],
        [tp.dataset("a", where=tp.where_cmp("x", ">", 1))],
        [tp.dataset("a", firstobs=2)],
        [tp.dataset("a", obs=1)],
        [tp.dataset("A", keep=["x"]), "a"],  # an earlier reference of the same name counts too
    ],
)
def test_input_options_must_already_be_applied(refs):
    record = only_diagnostic(execute(program(*refs), {"a": {"x": [1]}, "A": {"x": [1]}}))
    assert record == {
        "code": "RUNTIME_PREPARED_INPUT_OPTION_REMAINING",
        "severity": "error",
        "location": "statement:set",
        "message": "Input dataset options must be consumed by Arrow preparation before native row execution.",
    }


def test_in_option_may_remain():
    result = execute(program(tp.dataset("a", in_var="ina")), {"a": {"x": [1]}})
    assert outputs(result)["out"].num_rows == 1
