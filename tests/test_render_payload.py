"""Reading the render payload: required keys, None rules, types, integer ranges and reading order."""

import numpy as np
import pytest

import vantrel_native
from render_reports import record, render, render_plain_text

SOURCE = "data out;\n  set inp;\nrun;\n"
render_payload = vantrel_native.render_diagnostics_annotated


def test_missing_diagnostics_is_a_value_error():
    with pytest.raises(ValueError) as raised:
        render_payload({"source_text": SOURCE})
    assert str(raised.value) == "payload.diagnostics is required"


@pytest.mark.parametrize(
    "payload, exception, path",
    [
        ({"diagnostics": None}, TypeError, "payload.diagnostics"),
        ({"diagnostics": ({"code": "X"},)}, TypeError, "payload.diagnostics"),
        ({"diagnostics": {"code": "X"}}, TypeError, "payload.diagnostics"),
        ({"diagnostics": [None]}, TypeError, "payload.diagnostics[0]"),
        ({"diagnostics": [{}, ["code", "X"]]}, TypeError, "payload.diagnostics[1]"),
        ({"source_id": 7, "diagnostics": []}, TypeError, "payload.source_id"),
        ({"source_text": b"data", "diagnostics": []}, TypeError, "payload.source_text"),
        ({"diagnostics": [{"labels": None}]}, TypeError, "payload.diagnostics[0].labels"),
        ({"diagnostics": [{"labels": ({"message": "a"},)}]}, TypeError, "payload.diagnostics[0].labels"),
        ({"diagnostics": [{"labels": [{}, "label"]}]}, TypeError, "payload.diagnostics[0].labels[1]"),
        ({"diagnostics": [{"labels": [{"span": [0, 1]}]}]}, TypeError, "payload.diagnostics[0].labels[0].span"),
        ({"diagnostics": [{"labels": [{"message": 1}]}]}, TypeError, "payload.diagnostics[0].labels[0].message"),
        ({"diagnostics": [{"labels": [{"kind": 1}]}]}, TypeError, "payload.diagnostics[0].labels[0].kind"),
        ({"diagnostics": [{"notes": None}]}, TypeError, "payload.diagnostics[0].notes"),
        ({"diagnostics": [{"notes": "one note"}]}, TypeError, "payload.diagnostics[0].notes"),
        ({"diagnostics": [{"notes": ["a", None]}]}, TypeError, "payload.diagnostics[0].notes[1]"),
        ({"diagnostics": [{"code": 1}]}, TypeError, "payload.diagnostics[0].code"),
        ({"diagnostics": [{"severity": 2}]}, TypeError, "payload.diagnostics[0].severity"),
        ({"diagnostics": [{"message": ["m"]}]}, TypeError, "payload.diagnostics[0].message"),
        ({"diagnostics": [{"location": 3.0}]}, TypeError, "payload.diagnostics[0].location"),
        ({"diagnostics": [{"stage": b"lower"}]}, TypeError, "payload.diagnostics[0].stage"),
        ({"diagnostics": [{"span": "0..1"}]}, TypeError, "payload.diagnostics[0].span"),
        ({"diagnostics": [{"source_text": 1}]}, TypeError, "payload.diagnostics[0].source_text"),
        ({"diagnostics": [{"span": {"start": 1.0}}]}, TypeError, "payload.diagnostics[0].span.start"),
        ({"diagnostics": [{"span": {"end": "2"}}]}, TypeError, "payload.diagnostics[0].span.end"),
        ({"diagnostics": [{"span": {"column": 1.5}}]}, TypeError, "payload.diagnostics[0].span.column"),
        ({"diagnostics": [{"span": {"end_column": "x"}}]}, TypeError, "payload.diagnostics[0].span.end_column"),
        ({"diagnostics": [{"span": {"source_id": 1}}]}, TypeError, "payload.diagnostics[0].span.source_id"),
        ({"diagnostics": [{"span": {"start": -1}}]}, OverflowError, "payload.diagnostics[0].span.start"),
        ({"diagnostics": [{"span": {"end": 2**64}}]}, OverflowError, "payload.diagnostics[0].span.end"),
        # Never used for drawing, still checked.
        ({"diagnostics": [{"span": {"line": -1}}]}, OverflowError, "payload.diagnostics[0].span.line"),
        ({"diagnostics": [{"span": {"end_line": -5}}]}, OverflowError, "payload.diagnostics[0].span.end_line"),
        ({"diagnostics": [{"labels": [{"span": {"start": -1}}]}]}, OverflowError,
         "payload.diagnostics[0].labels[0].span.start"),
    ],
)
def test_malformed_values_raise_with_their_path(payload, exception, path):
    with pytest.raises(exception) as raised:
        render_payload(payload)
    assert type(raised.value) is exception
    assert str(raised.value).startswith(path + ": "), str(raised.value)


def test_text_with_a_lone_surrogate_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        render([record(message="\ud800")])


@pytest.mark.parametrize("key", ["code", "severity", "message", "location", "stage", "span", "source_text"])
def test_none_counts_as_absent_for_text_and_span_keys(key):
    assert render([{key: None}], source_text=SOURCE) == "error[UNKNOWN]: "


def test_payload_level_none_values_count_as_absent():
    diagnostic = record(span={"start": 0, "end": 4, "source_id": ""})
    assert render([diagnostic], source_text=None) == "error[C]: m"
    assert "╭─[ <dsl>:1:1 ]" in render_plain_text([diagnostic], source_text=SOURCE, source_id=None)


@pytest.mark.parametrize(
    "span",
    [
        {"start": None, "end": None, "line": None, "column": None, "end_line": None, "end_column": None,
         "source_id": None},
        {},
    ],
)
def test_span_fields_default_when_absent_or_none(span):
    # start 0, end 1, source id "<dsl>".
    lines = render_plain_text([record(span=span)], source_text=SOURCE, source_id="payload.sas")
    assert lines.splitlines()[1].strip() == "╭─[ <dsl>:1:1 ]"


@pytest.mark.parametrize(
    "number",
    [True, np.int64(3), np.uint64(2**64 - 1), 2**64 - 1],
    ids=["bool", "numpy-int64", "numpy-uint64-max", "u64-max"],
)
def test_integer_like_span_numbers_are_accepted(number):
    text = render_plain_text([record(span={"start": 0, "end": 2, "line": number, "end_column": number})],
                             source_text=SOURCE)
    assert "╭─[ <dsl>:1:1 ]" in text


def test_labels_and_notes_absent_mean_none():
    assert render([{"code": "X", "message": "m"}]) == "error[X]: m"


def test_first_bad_diagnostic_ends_the_call_even_after_good_ones():
    with pytest.raises(TypeError, match=r"payload\.diagnostics\[2\]\.code"):
        render([record(), record(span={"start": 0}), record(code=5)], source_text=SOURCE)


def first_error_path(payload) -> str:
    with pytest.raises((TypeError, OverflowError, ValueError)) as raised:
        render_payload(payload)
    return str(raised.value).split(": ")[0]


def test_payload_keys_are_read_in_order():
    payload = {"source_id": 1, "source_text": 2}
    assert first_error_path(payload) == "payload.source_id"
    payload["source_id"] = "x"
    assert first_error_path(payload) == "payload.source_text"
    payload["source_text"] = "y"
    assert first_error_path(payload) == "payload.diagnostics is required"


def test_diagnostic_keys_are_read_in_order():
    # Every key wrong; fixing them one at a time reveals the reading order.
    bad = {"labels": None, "notes": None, "code": 1, "severity": 1, "message": 1, "location": 1, "stage": 1,
           "span": 1, "source_text": 1}
    fixed = {"labels": [], "notes": [], "code": "X", "severity": "error", "message": "", "location": "",
             "stage": "", "span": {}, "source_text": "t"}
    diagnostic = dict(bad)
    for key in ["labels", "notes", "code", "severity", "message", "location", "stage", "span", "source_text"]:
        assert first_error_path({"diagnostics": [diagnostic]}) == f"payload.diagnostics[0].{key}"
        diagnostic[key] = fixed[key]
    render_payload({"diagnostics": [diagnostic]})


def test_label_and_span_keys_are_read_in_order():
    label = {"span": {"start": "a", "end": "b", "line": "c", "column": "d", "end_line": "e", "end_column": "f",
                      "source_id": 1},
             "message": 1, "kind": 1}
    prefix = "payload.diagnostics[0].labels[0]"
    for key, value in [("start", 0), ("end", 1), ("line", 1), ("column", 1), ("end_line", None),
                       ("end_column", None), ("source_id", "s")]:
        assert first_error_path({"diagnostics": [{"labels": [label]}]}) == f"{prefix}.span.{key}"
        label["span"][key] = value
    for key, value in [("message", "m"), ("kind", "primary")]:
        assert first_error_path({"diagnostics": [{"labels": [label]}]}) == f"{prefix}.{key}"
        label[key] = value
    render_payload({"diagnostics": [{"labels": [label]}]})


def test_dict_and_list_subclasses_are_accepted():
    class Record(dict):
        pass

    class Records(list):
        pass

    assert render(Records([Record(code="X", message="m")])) == "error[X]: m"


def test_index_hook_that_empties_the_payload_does_not_crash():
    diagnostics = []

    class Shrinking:
        def __index__(self):
            diagnostics.clear()
            return 1

    diagnostics.extend([record(span={"start": Shrinking()}), record(code="Y"), record(code="Z")])
    text = render(diagnostics, source_text=SOURCE)
    assert text.startswith("\x1b[")
    assert "Y" not in text
