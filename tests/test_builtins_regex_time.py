"""Patterns that make a backtracking matcher take exponential time stay linear in the text: a million
characters take milliseconds (bench/measure_regex_linear.py gives the figures); the bound is generous."""

from __future__ import annotations

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import outputs, payload

N = 1_000_000
A_THEN_B = "a" * N + "b"


@pytest.mark.parametrize(
    "call, text, expected",
    [
        (tp.call("prxmatch", tp.text("'/(a+)+$/'"), tp.name("t")), A_THEN_B, 0),
        (tp.call("prxmatch", tp.text("'/(a|aa)+c/'"), tp.name("t")), A_THEN_B, 0),
        (tp.call("prxchange", tp.text("'s/(a+)+$/X/'"), tp.num(1), tp.name("t")), A_THEN_B, A_THEN_B),
        (tp.call("prxchange", tp.text("'s/(a|aa)+c/X/'"), tp.num(-1), tp.name("t")), A_THEN_B, A_THEN_B),
        (tp.call("prxchange", tp.text("'s/(a+)+$/X$1/'"), tp.num(-1), tp.name("t")), "a" * N, "X" + "a" * N),
    ],
    ids=["prxmatch end-anchored", "prxmatch alternation", "prxchange one round", "prxchange all matches",
         "prxchange matching with a group"],
)
def test_pathological_patterns_take_linear_time(call, text, expected):
    program = tp.program(tp.data("out"), tp.set_("a"), tp.assign("r", call), tp.keep("r"))
    result = vantrel_native.execute_block(payload(program, {"a": pa.table({"t": [text]})}))
    assert outputs(result)["out"].column("r").to_pylist() == [expected]
    assert result["phase_metrics"]["row_execution_ms"] < 2000
