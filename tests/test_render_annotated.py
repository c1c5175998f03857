"""Annotated reports: the fixed elements (header, location, labelled lines, notes, closing line), span
clamping, label selection, source text handling and the fallback to the plain rendering."""

import re

import pytest

from render_reports import (
    marked_columns,
    record,
    render,
    render_plain_text,
    report_lines,
    source_row,
    span_of,
    strip_ansi,
)

SOURCE = "data out;\n  set inp;\n  x = a + b;\nrun;\n"


def annotate(diagnostic, **payload) -> list[str]:
    payload.setdefault("source_text", SOURCE)
    return report_lines(render([diagnostic], **payload))


# ---- header and location --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "severity, word",
    [("error", "Error"), ("ERROR", "Error"), ("warning", "Warning"), ("WARNING", "Warning"),
     ("info", "Advice"), ("Note", "Advice"), ("fatal", "Error"), ("", "Error"), (None, "Error")],
)
def test_header_kind_follows_severity(severity, word):
    lines = annotate(record("E7", "it broke", span={"start": 0, "end": 4}, severity=severity))
    assert lines[0] == f"[E7] {word}: it broke"


def test_stage_prefixes_the_report_message():
    lines = annotate(record("X", "bad", span={"start": 0, "end": 1}, stage="lower"))
    assert lines[0] == "[X] Error: [stage: lower] bad"


def test_location_is_computed_from_offsets_not_from_span_line_and_column():
    span = span_of(SOURCE, "a + b", line=40, column=40, end_line=41, end_column=1)
    lines = annotate(record(span=span))
    assert lines[1] == "   ╭─[ <dsl>:3:7 ]"
    assert lines[2] == "   │"


@pytest.mark.parametrize(
    "span_id, payload_id, shown",
    [
        ("prog.vt", "payload.vt", "prog.vt"),
        ("", "payload.vt", "payload.vt"),
        ("", None, "<dsl>"),
        (None, "payload.vt", "<dsl>"),  # an absent span id is "<dsl>", which is not empty
    ],
)
def test_source_id_of_the_location(span_id, payload_id, shown):
    span = {"start": 0, "end": 1}
    if span_id is not None:
        span["source_id"] = span_id
    lines = annotate(record(span=span), source_id=payload_id)
    assert lines[1] == f"   ╭─[ {shown}:1:1 ]"


def test_margin_widens_with_the_line_number():
    text = "".join(f"line {n}\n" for n in range(1, 130))
    lines = annotate(record(span=span_of(text, "line 123")), source_text=text)
    assert lines[1] == "     ╭─[ <dsl>:123:1 ]"
    assert lines[source_row(lines, 123)] == " 123 │ line 123"
    assert lines[-1] == "─────╯"


# ---- labelled lines ----------------------------------------------------------------------------------


def test_labelled_line_has_marks_under_the_range_and_its_message():
    diagnostic = record("E", "bad", span=span_of(SOURCE, "a + b"),
                        labels=[{"span": span_of(SOURCE, "a + b"), "message": "this sum"}])
    lines = annotate(diagnostic)
    row = source_row(lines, 3)
    assert lines[row] == " 3 │   x = a + b;"
    assert marked_columns(lines[row + 1]) == [6, 7, 8, 9, 10]
    assert marked_columns(lines[row + 1], "┬") == [8]  # attached at the middle of the range
    message_row = lines[row + 2]
    assert message_row.index("╰") - message_row.index("│") - 2 == 8
    assert message_row.endswith("─ this sum")
    assert lines[row + 3:] == ["───╯"]


def test_only_labelled_lines_are_drawn():
    lines = annotate(record(span=span_of(SOURCE, "set")))
    drawn = [line for line in lines if re.match(r"^ *\d+ │", line)]
    assert drawn == [" 2 │   set inp;"]


def test_several_labels_each_get_their_message():
    labels = [{"span": span_of(SOURCE, "x"), "message": "target"},
              {"span": span_of(SOURCE, "a"), "message": "left"},
              {"span": span_of(SOURCE, "b"), "message": "right"}]
    text = "\n".join(annotate(record(span=span_of(SOURCE, "x"), labels=labels)))
    for message in ["target", "left", "right"]:
        assert re.search(rf"[╰├]─+ {message}$", text, re.MULTILINE), text


def test_labels_without_span_are_skipped():
    labels = [{"message": "ghost"}, {"span": None, "message": "ghost too"},
              {"span": span_of(SOURCE, "inp"), "message": "real"}]
    text = "\n".join(annotate(record(span=span_of(SOURCE, "out"), labels=labels)))
    assert "ghost" not in text and "real" in text
    assert " 1 │" not in text  # the diagnostic's own span is only the location


@pytest.mark.parametrize("labels", [[], [{"message": "no span"}], [{"span": None}]])
def test_without_any_drawable_label_the_own_span_is_marked_without_message(labels):
    lines = annotate(record(span=span_of(SOURCE, "inp"), labels=labels))
    row = source_row(lines, 2)
    assert marked_columns(lines[row + 1]) == [6, 7, 8]
    assert marked_columns(lines[row + 1], "┬") == []
    assert lines[row + 2:] == ["───╯"]


def test_label_with_empty_message_is_marked_without_message_row():
    lines = annotate(record(span=span_of(SOURCE, "inp"), labels=[{"span": span_of(SOURCE, "inp"), "message": ""}]))
    row = source_row(lines, 2)
    assert marked_columns(lines[row + 1]) == [6, 7, 8]
    assert lines[row + 2:] == ["───╯"]


def test_labels_are_drawn_against_the_diagnostics_source_whatever_id_they_name():
    label = {"span": span_of(SOURCE, "run", source_id="elsewhere.vt"), "message": "here"}
    text = "\n".join(annotate(record(span={"start": 0, "end": 1, "source_id": "main.vt"}, labels=[label])))
    assert "main.vt:1:1" in text and "elsewhere" not in text
    assert " 4 │ run;" in text


def test_multi_line_label_draws_its_first_and_last_line_and_elides_the_rest():
    text = "".join(f"  stmt {n};\n" for n in range(1, 11))
    label = {"span": {"start": text.index("stmt 2"), "end": text.index("stmt 8") + 6}, "message": "block"}
    lines = annotate(record(span=span_of(text, "stmt 2"), labels=[label]), source_text=text)
    drawn = [int(m.group(1)) for line in lines if (m := re.match(r"^ *(\d+) │", line))]
    assert drawn == [2, 8]
    assert any(line.strip().startswith("┆") for line in lines)
    assert any(line.endswith("─ block") for line in lines)
    assert lines[source_row(lines, 8)] == " 8 │ │   stmt 8;"


def test_a_single_line_between_drawn_lines_is_drawn_instead_of_elided():
    text = "a;\nb;\nc;\n"
    labels = [{"span": span_of(text, "a"), "message": "1"}, {"span": span_of(text, "c"), "message": "3"}]
    lines = annotate(record(span=span_of(text, "a"), labels=labels), source_text=text)
    assert [line for line in lines if re.match(r"^ *\d+ │", line)] == [" 1 │ a;", " 2 │ b;", " 3 │ c;"]


# ---- notes and closing line --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "notes, expected",
    [
        (["check the SET"], ["   │ Note: check the SET"]),
        (["a", "b"], ["   │ Note 1: a", "   │ Note 2: b"]),
        (["first\nsecond"], ["   │ Note: first", "   │       second"]),
    ],
)
def test_notes_follow_the_source_lines(notes, expected):
    lines = annotate(record(span=span_of(SOURCE, "set"), notes=notes))
    assert lines[-1] == "───╯"
    assert lines[-1 - len(expected):-1] == expected
    assert lines[-2 - len(expected)] == "   │"


# ---- clamping --------------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "text, start, end, column, marks",
    [
        ("abcdef", 2, 3, 3, [2]),
        ("abcdef", 2, 2, 3, [2]),  # empty range: one position
        ("abcdef", 4, 2, 5, [4]),  # backward range: one position at its start
        ("abcdef", 3, 100, 4, [3, 4, 5]),  # cut at the end of the text
        ("abcdef", 6, 6, 7, [6]),  # at the end: one position past the text
        ("abcdef", 100, 200, 7, [6]),
        ("abcdef", 2**64 - 1, 2**64 - 1, 7, [6]),
        ("", 0, 0, 1, [0]),
        ("", 5, 9, 1, [0]),
        # Offsets count characters; the clamp counts bytes, so "añb" (4 bytes) lets a range reach one
        # position past its last character, which is drawn at the end of the text.
        ("añb", 1, 2, 2, [1]),
        ("añb", 0, 10, 1, [0, 1, 2, 3]),
        ("añb", 3, 4, 4, [3]),
        ("añb", 4, 9, 4, [3]),
    ],
)
def test_span_is_clamped_to_the_text(text, start, end, column, marks):
    lines = annotate(record(span={"start": start, "end": end}), source_text=text)
    assert lines[1] == f"   ╭─[ <dsl>:1:{column} ]"
    assert marked_columns(lines[source_row(lines, 1) + 1]) == marks


def test_label_ranges_are_clamped_like_the_span():
    lines = annotate(record(span={"start": 0, "end": 1}, labels=[{"span": {"start": 4, "end": 1}, "message": "x"}]),
                     source_text="abcdef")
    row = source_row(lines, 1)
    assert marked_columns(lines[row + 1]) == [4]


# ---- source text ---------------------------------------------------------------------------------------


def test_non_ascii_source_is_marked_by_characters():
    text = "s = '日本'; t = 'naïve café'; 🙂 = u;"
    diagnostic = record(span=span_of(text, "café"), labels=[{"span": span_of(text, "café"), "message": "c"},
                                                            {"span": span_of(text, "u;"), "message": "u"}])
    lines = annotate(diagnostic, source_text=text)
    row = source_row(lines, 1)
    assert lines[row] == " 1 │ " + text
    first = text.index("café")
    assert marked_columns(lines[row + 1], "─┬")[:4] == list(range(first, first + 4))
    assert lines[1] == f"   ╭─[ <dsl>:1:{first + 1} ]"


def test_tabs_expand_to_the_next_multiple_of_four():
    text = "\tx = 1;\ny\t= 2;"
    lines = annotate(record(span=span_of(text, "x")), source_text=text)
    row = source_row(lines, 1)
    assert lines[row] == " 1 │     x = 1;"
    assert marked_columns(lines[row + 1]) == [4]
    assert lines[1] == "   ╭─[ <dsl>:1:2 ]"  # the location column counts characters
    lines = annotate(record(span=span_of(text, "= 2")), source_text=text)
    assert marked_columns(lines[source_row(lines, 2) + 1]) == [4, 5, 6]


@pytest.mark.parametrize("separator", ["\n", "\r\n", "\r", "\x0b", "\x0c", "\x85", "\u2028", "\u2029"])
def test_lines_end_at_every_mandatory_break(separator):
    text = f"first;{separator}second;{separator}third;"
    lines = annotate(record(span=span_of(text, "third")), source_text=text)
    assert lines[1] == "   ╭─[ <dsl>:3:1 ]"
    assert lines[source_row(lines, 3)] == " 3 │ third;"


def test_control_characters_in_the_source_are_shown_not_sent_to_the_terminal():
    text = "x = '\x1b[2J\x07';"
    raw = render([record(span={"start": 0, "end": 1})], source_text=text)
    assert "\x1b[2J" not in raw and "\x07" not in raw
    assert " 1 │ x = '␛[2J␇';" in strip_ansi(raw)


def test_colours_are_on_and_closed_on_every_line():
    raw = render([record(span=span_of(SOURCE, "set"), notes=["n"], labels=[{"span": span_of(SOURCE, "set"),
                                                                              "message": "here"}])],
                 source_text=SOURCE)
    assert raw.startswith("\x1b[31m[C] Error:")
    for line in raw[:-1].split("\n"):
        escapes = re.findall(r"\x1b\[[0-9;]*m", line)
        assert not escapes or escapes[-1] == "\x1b[0m", repr(line)


# ---- several diagnostics and the fallback -------------------------------------------------------------


def test_reports_and_plain_lines_are_joined_in_order():
    annotated = render([record("A", span={"start": 0, "end": 1})], source_text=SOURCE)
    text = render([record("A", span={"start": 0, "end": 1}), record("B"), record("A", span={"start": 0, "end": 1})],
                  source_text=SOURCE)
    assert text == annotated + "\n" + "error[B]: m" + "\n" + annotated


def test_each_record_may_bring_its_own_source_text():
    text = render_plain_text([record(span={"start": 0, "end": 3}, source_text="abc;"),
                              record(span={"start": 0, "end": 4})], source_text=SOURCE)
    assert " 1 │ abc;" in text and " 1 │ data out;" in text


@pytest.mark.parametrize(
    "text, labels",
    [
        # A line too long to draw.
        ("x" * 20000 + "\ny;", [{"span": {"start": 5, "end": 6}, "message": "here"}]),
        # More arrows than a report may hold.
        ("a" * 3000, [{"span": {"start": i, "end": i + 1}, "message": f"label {i}"} for i in range(0, 3000, 2)]),
        # Overlapping long labels whose underlines alone would take too long to draw.
        ("b" * 2000, [{"span": {"start": 0, "end": 2000}}] * 5000),
    ],
    ids=["long-line", "too-many-labels", "overlapping-long-labels"],
)
def test_reports_too_large_to_draw_fall_back_to_the_plain_rendering(text, labels):
    diagnostic = record("X", "m", span={"start": 0, "end": 1}, labels=labels, location="where", notes=["n"])
    assert render([diagnostic], source_text=text) == "error[X]: m (where)\nnote: n"


def test_long_lines_elsewhere_in_the_text_do_not_prevent_a_report():
    text = "x" * 20000 + "\nshort;"
    assert " 2 │ short;" in render_plain_text([record(span=span_of(text, "short"))], source_text=text)
