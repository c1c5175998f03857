"""The plain rendering: one line per record plus note lines, used when a record has no span or no text."""

import pytest

import vantrel_native
from render_reports import record, render, render_plain_text

SOURCE = "data out;\n  set inp;\nrun;\n"


@pytest.mark.parametrize(
    "diagnostic, expected",
    [
        ({}, "error[UNKNOWN]: "),
        ({"code": "X", "message": "m"}, "error[X]: m"),
        ({"code": "X", "message": ""}, "error[X]: "),
        ({"code": "X", "severity": "WARNING", "message": "m"}, "warning[X]: m"),
        ({"code": "X", "severity": "Note", "message": "m"}, "note[X]: m"),
        # Full Unicode lower-casing, not just ASCII.
        ({"code": "X", "severity": "ÉCHEC", "message": "m"}, "échec[X]: m"),
        ({"code": "X", "severity": "ΟΔΟΣ", "message": "m"}, "οδος[X]: m"),
        ({"code": "X", "severity": "İ", "message": "m"}, "i\u0307[X]: m"),
        ({"code": "X", "stage": "lower", "message": "bad"}, "error[X] [stage: lower]: bad"),
        ({"code": "X", "location": "statement:set", "message": "m"}, "error[X]: m (statement:set)"),
        ({"code": "X", "message": "m", "notes": ["a", "b"]}, "error[X]: m\nnote: a\nnote: b"),
        ({"code": "X", "message": "m", "notes": [""]}, "error[X]: m\nnote: "),
        ({"code": "X", "severity": "Warning", "stage": "s", "message": "m", "location": "where", "notes": ["n"]},
         "warning[X] [stage: s]: m (where)\nnote: n"),
        ({"code": "RUNTIME_SET_DATASET_NOT_FOUND", "severity": "error", "location": "statement:set",
          "message": "SET statement requires at least one input dataset."},
         "error[RUNTIME_SET_DATASET_NOT_FOUND]: SET statement requires at least one input dataset. (statement:set)"),
        # Labels are drawn only in reports.
        ({"code": "X", "message": "m", "labels": [{"span": {"start": 0, "end": 1}, "message": "l"}]}, "error[X]: m"),
    ],
)
def test_plain_line(diagnostic, expected):
    assert render([diagnostic]) == expected


def test_empty_list_renders_empty_text():
    assert render([], source_text=SOURCE) == ""


def test_record_without_span_stays_plain_even_with_a_source_text():
    assert render([record("X", "m")], source_text=SOURCE) == "error[X]: m"


def test_span_without_any_source_text_is_plain_until_the_record_brings_one():
    diagnostic = record("X", "m", span={"start": 0, "end": 4})
    assert render([diagnostic]) == "error[X]: m"
    annotated = render_plain_text([dict(diagnostic, source_text=SOURCE)])
    assert annotated.startswith("[X] Error: m\n") and " 1 │ data out;" in annotated


def test_records_are_joined_by_single_line_feeds_in_order():
    text = render([record("A", "1", notes=["n"]), record("B", "2"), record("C", "3")])
    assert text == "error[A]: 1\nnote: n\nerror[B]: 2\nerror[C]: 3"


def test_engine_records_render_as_they_come_back():
    result = vantrel_native.execute_block({})
    assert render(result["diagnostics"]) == (
        "error[PARSE_ENGINE_AST_DESERIALIZE_FAILED]: Engine native parser/runtime failed to deserialize AST "
        "payload: payload.native_program_json is required (ast)"
    )
