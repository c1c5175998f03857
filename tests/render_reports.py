"""Helpers for render_diagnostics_annotated tests: records over a source text, ANSI stripping."""

from __future__ import annotations

import re

import vantrel_native

ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def strip_ansi(text: str) -> str:
    return ANSI_ESCAPE.sub("", text)


def render(diagnostics, **payload) -> str:
    return vantrel_native.render_diagnostics_annotated({"diagnostics": diagnostics, **payload})


def render_plain_text(diagnostics, **payload) -> str:
    return strip_ansi(render(diagnostics, **payload))


def span_of(text: str, fragment: str, occurrence: int = 0, **extra) -> dict:
    """The character range of a fragment of the source text."""
    start = -1
    for _ in range(occurrence + 1):
        start = text.index(fragment, start + 1)
    return {"start": start, "end": start + len(fragment), **extra}


def record(code="C", message="m", span=None, **keys) -> dict:
    result = {"code": code, "message": message, **keys}
    if span is not None:
        result["span"] = span
    return result


def report_lines(text: str) -> list[str]:
    """Lines of one annotated report with the colours removed (the report ends with a line feed)."""
    plain = strip_ansi(text)
    assert plain.endswith("\n"), plain
    return plain[:-1].split("\n")


def source_row(lines: list[str], line_number: int) -> int:
    """Index of the drawn row of a source line ("  12 │ ...")."""
    pattern = re.compile(rf"^ *{line_number} │")
    matches = [i for i, line in enumerate(lines) if pattern.match(line)]
    assert len(matches) == 1, (line_number, lines)
    return matches[0]


def text_column(row: str) -> int:
    """Where the source text area starts in a row: just after the margin's bar and its blank."""
    return row.index("│") + 2


def marked_columns(row: str, marks: str = "─┬") -> list[int]:
    """Columns (relative to the text area) of underline marks in an annotation row."""
    start = text_column(row)
    return [i - start for i, ch in enumerate(row) if i >= start and ch in marks]
