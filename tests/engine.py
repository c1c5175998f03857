"""Payloads for execute_block, input stream capsules and readers of output stream capsules."""

from __future__ import annotations

from typing import Any, Mapping

import pyarrow as pa

import typed_program as tp

REQUESTED_MODE_REASON = {"python": "LEGACY_PYTHON_BACKEND_ALIAS", "auto": "ROW_ONLY_STRATEGY",
                         "engine": "EXPLICIT_ENGINE_ROW"}


def row_loop_plan(requested_mode="engine", **overrides) -> dict:
    plan = {
        "source_slot_order": [],
        "unsupported_reason": None,
        "mode": "arrow_row_loop",
        "requested_mode": requested_mode,
        "strategy": "row",
        "engine": "engine",
        "reason_codes": [REQUESTED_MODE_REASON.get(requested_mode, "EXPLICIT_ENGINE_ROW")],
        "where_mode": "none",
        "rewrite_mode": "planner_owned_active",
        "cursor_kind": "arrow_row_cursor",
        "builder_mode": "targeted_output_handoff",
        "output_mode": "targeted_output_handoff",
        "materialization_policy": "arrow_cursor",
    }
    plan.update(overrides)
    return plan


def stream(data: Any):
    """An Arrow C stream capsule from a pyarrow table, record batch reader or a dict of columns."""
    if isinstance(data, Mapping):
        data = pa.table(dict(data))
    return data.__arrow_c_stream__()


def payload(program: Mapping | str, inputs: Mapping[str, Any] | None = None, *, preparation_kind="none",
            execution_plan: Any = "default", **extra) -> dict:
    """A complete payload; `inputs` values may be tables, readers, column dicts or ready capsules."""
    text = program if isinstance(program, str) else tp.to_json(program)
    result: dict[str, Any] = {"native_program_json": text, "preparation_kind": preparation_kind}
    if execution_plan == "default":
        execution_plan = {"row_loop_plan": row_loop_plan()}
    if execution_plan is not None:
        result["execution_plan"] = execution_plan
    result["input_streams"] = {
        key: value if type(value).__name__ == "PyCapsule" else stream(value)
        for key, value in (inputs or {}).items()
    }
    result.update(extra)
    return result


def read_stream(capsule) -> pa.Table:
    """Reads an output stream capsule into a table (consuming the stream)."""
    return pa.RecordBatchReader._import_from_c_capsule(capsule).read_all()


def outputs(result: Mapping) -> dict[str, pa.Table]:
    assert result["diagnostics"] == [], result["diagnostics"]
    return {key: read_stream(capsule) for key, capsule in result["output_streams"].items()}


def only_diagnostic(result: Mapping) -> dict:
    """The one record of a failed call, checking that nothing else came back."""
    assert list(result) == ["diagnostics"], result
    (record,) = result["diagnostics"]
    return record
