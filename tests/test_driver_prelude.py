"""The checks execute_block runs before reading any input: unsupported statements, the SET list, the
preparation kind, the row-loop plan contract and the type checks of the remaining payload keys."""

import types

import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, payload, row_loop_plan

PLAN_REFUSAL = "Native runtime requires the strategy-aware arrow_row_loop/targeted_output_handoff contract."


def set_program(*statements):
    return tp.program(tp.data("out"), tp.set_("a"), *statements)


def run(document, **kw):
    return vantrel_native.execute_block(payload(document, {"a": {"x": [1]}}, **kw))


def test_skipped_statement_is_reported_with_its_position_and_kind():
    document = tp.program(tp.data("out"), tp.set_("a"), tp.statement("SKIPPED", {"tag": "skipped"}))
    record = only_diagnostic(vantrel_native.execute_block({"native_program_json": tp.to_json(document)}))
    assert record == {
        "code": "RUNTIME_ENGINE_STATEMENT_UNSUPPORTED",
        "severity": "error",
        "location": "statement:3",
        "message": "Engine native runtime does not support statement kind: SKIPPED",
    }


@pytest.mark.parametrize("statements", [[], [tp.merge("a")], [tp.data("out")]], ids=["empty", "merge-only", "data"])
def test_program_without_set_dataset_is_refused_before_other_keys_are_read(statements):
    record = only_diagnostic(vantrel_native.execute_block({"native_program_json": tp.to_json(tp.program(*statements))}))
    assert (record["code"], record["location"], record["message"]) == (
        "RUNTIME_SET_DATASET_NOT_FOUND", "statement:set", "SET statement requires at least one input dataset.")


@pytest.mark.parametrize(
    "value, error, message",
    [
        ("missing", ValueError, "payload.preparation_kind is required"),
        ("NONE", ValueError, "payload.preparation_kind is invalid: NONE"),
        ("prepared", ValueError, "payload.preparation_kind is invalid: prepared"),
        (None, TypeError, None),
        (3, TypeError, None),
    ],
)
def test_preparation_kind_errors(value, error, message):
    document = payload(set_program(), {"a": {"x": [1]}})
    if value == "missing":
        del document["preparation_kind"]
    else:
        document["preparation_kind"] = value
    with pytest.raises(error) as raised:
        vantrel_native.execute_block(document)
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize(
    "overrides",
    [
        {"mode": "python_row_loop"},
        {"requested_mode": "fast"},
        {"requested_mode": None},
        {"strategy": "vector"},
        {"engine": "python"},
        {"reason_codes": ["ROW_ONLY_STRATEGY"]},  # belongs to "auto", the plan says "engine"
        {"reason_codes": ["EXPLICIT_ENGINE_ROW", "EXPLICIT_ENGINE_ROW"]},
        {"reason_codes": []},
        {"where_mode": "NONE"},
        {"rewrite_mode": "planner_owned"},
        {"cursor_kind": "row_cursor"},
        {"builder_mode": None},
        {"output_mode": "collect"},
        {"materialization_policy": "python"},
        {"mode": "arrow_row_loop ", "strategy": "Row"},
    ],
)
def test_plan_contract_violations_give_one_record(overrides):
    record = only_diagnostic(run(set_program(), execution_plan={"row_loop_plan": row_loop_plan(**overrides)}))
    assert (record["code"], record["location"], record["message"]) == (
        "ROW_LOOP_UNSUPPORTED_PLAN", "row_loop_plan", PLAN_REFUSAL)


def test_auto_mode_requires_exactly_one_reason_code():
    plan = row_loop_plan("auto", reason_codes=["ROW_ONLY_STRATEGY", "ROW_ONLY_STRATEGY"])
    record = only_diagnostic(run(set_program(), execution_plan={"row_loop_plan": plan}))
    assert record["code"] == "ROW_LOOP_UNSUPPORTED_PLAN"


@pytest.mark.parametrize("reason, code", [("WHERE_TOO_COMPLEX", "WHERE_TOO_COMPLEX"), (" SPACED_REASON ", "SPACED_REASON")])
def test_unsupported_reason_becomes_the_code(reason, code):
    record = only_diagnostic(run(set_program(), execution_plan={"row_loop_plan": row_loop_plan(unsupported_reason=reason)}))
    assert record == {
        "code": code,
        "severity": "error",
        "location": "row_loop_plan",
        "message": "Execution plan indicates row-loop unsupported condition for native runtime.",
    }


def test_blank_unsupported_reason_is_ignored_and_the_contract_still_checked():
    plan = row_loop_plan(unsupported_reason=" \t ", strategy="vector")
    assert only_diagnostic(run(set_program(), execution_plan={"row_loop_plan": plan}))["code"] == "ROW_LOOP_UNSUPPORTED_PLAN"


@pytest.mark.parametrize(
    "overrides, message",
    [
        ({"source_slot_order": "x"}, "failed to parse plan field 'source_slot_order' as list[str]: "),
        ({"source_slot_order": ["x", 1]}, "failed to parse plan field 'source_slot_order' as list[str]: "),
        ({"mode": 5}, "failed to parse plan field 'mode' as text: "),
        ({"reason_codes": "EXPLICIT_ENGINE_ROW"}, "failed to parse plan field 'reason_codes' as list[str]: "),
    ],
)
def test_plan_fields_of_the_wrong_type_raise_value_error(overrides, message):
    with pytest.raises(ValueError) as raised:
        run(set_program(), execution_plan={"row_loop_plan": row_loop_plan(**overrides)})
    assert str(raised.value).startswith(message)


def test_plan_read_through_attributes_and_attribute_errors():
    class Broken:
        @property
        def row_loop_plan(self):
            raise RuntimeError("boom")

    with pytest.raises(ValueError, match=r"^failed to read plan attr 'row_loop_plan': RuntimeError: boom$"):
        run(set_program(), execution_plan=Broken())
    plan = types.SimpleNamespace(row_loop_plan=types.SimpleNamespace(**row_loop_plan(strategy="vector")))
    assert only_diagnostic(run(set_program(), execution_plan=plan))["code"] == "ROW_LOOP_UNSUPPORTED_PLAN"


def test_prepared_merge_never_reads_the_plan():
    # A malformed plan would raise; under prepared MERGE the plan is not consulted, so the call gets past it
    # to the input checks.
    with pytest.raises(ValueError, match="^payload.input_streams must be a dict$"):
        vantrel_native.execute_block({
            "native_program_json": tp.to_json(set_program()),
            "preparation_kind": "prepared_merge",
            "execution_plan": {"row_loop_plan": {"mode": 5}},
            "input_streams": [],
        })


@pytest.mark.parametrize(
    "changes, error, message",
    [
        ({"input_streams": None}, ValueError, "payload.input_streams must be a dict"),
        ({"input_streams": []}, ValueError, "payload.input_streams must be a dict"),
        ({"apply_registry": []}, ValueError, "payload.apply_registry must be a dict"),
        ({"apply_registry": None}, ValueError, "payload.apply_registry must be a dict"),
        ({"apply_registry": {1: len}}, TypeError, None),
        ({"format_catalog_payload": None}, ValueError, "payload.format_catalog_payload must be a dict"),
        ({"format_catalog_payload": {"formats": []}}, ValueError, "payload.format_catalog_payload.formats must be a dict"),
    ],
)
def test_payload_key_type_checks(changes, error, message):
    document = payload(set_program(), {"a": {"x": [1]}})
    document.update(changes)
    with pytest.raises(error) as raised:
        vantrel_native.execute_block(document)
    if message is not None:
        assert str(raised.value) == message


def test_missing_input_streams_key():
    document = payload(set_program(), {})
    del document["input_streams"]
    with pytest.raises(ValueError, match="^payload.input_streams is required$"):
        vantrel_native.execute_block(document)
