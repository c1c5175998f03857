"""The execution plan that a front end would hand the engine for an ordinary row-by-row run."""

from __future__ import annotations

PREPARATION_KINDS = ("none", "prepared_set", "prepared_merge")


def default_plan() -> dict:
    """A fresh plan naming the one strategy the engine runs: an Arrow row loop with targeted output
    handoff. Add an `output_handoff_plan` to fix the output columns or their Arrow types."""
    return {
        "row_loop_plan": {
            "source_slot_order": [],
            "unsupported_reason": None,
            "mode": "arrow_row_loop",
            "requested_mode": "engine",
            "strategy": "row",
            "engine": "engine",
            "reason_codes": ["EXPLICIT_ENGINE_ROW"],
            "where_mode": "none",
            "rewrite_mode": "planner_owned_active",
            "cursor_kind": "arrow_row_cursor",
            "builder_mode": "targeted_output_handoff",
            "output_mode": "targeted_output_handoff",
            "materialization_policy": "arrow_cursor",
        }
    }
