"""The exception of a failed run and the rendering of diagnostic records as text."""

from __future__ import annotations

import re
from typing import Any, Mapping, Sequence

import vantrel_native

from ._program import Program

_ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def strip_ansi(text: str) -> str:
    return _ANSI_ESCAPE.sub("", text)


def render(diagnostics: Sequence[Mapping[str, Any]], *, source_text: str | None = None,
           source_id: str | None = None, color: bool = False) -> str:
    """Renders records as text: a plain line per record, or an annotated report for a record that has a
    span when a source text is known. Colours are ANSI escape sequences, off unless asked for."""
    payload: dict[str, Any] = {"diagnostics": list(diagnostics)}
    if source_text is not None:
        payload["source_text"] = source_text
    if source_id is not None:
        payload["source_id"] = source_id
    text = vantrel_native.render_diagnostics_annotated(payload)
    return text if color else strip_ansi(text)


class ExecutionError(Exception):
    """A run that the engine refused or that failed on a row.

    `str(error)` is the rendered diagnostic; `record` is the engine's diagnostic record (a dict with
    code, severity, location and message) and `code`, `location` and `diagnostic_message` its parts.
    """

    def __init__(self, record: Mapping[str, Any], *, source_text: str | None = None,
                 source_id: str | None = None, program: Program | None = None):
        self.record = dict(record)
        self.source_text = source_text
        self.source_id = source_id
        self._render_record = (_with_span(self.record, program, source_id) if source_text is not None
                               else self.record)
        super().__init__(self.render())

    @property
    def code(self) -> str:
        return str(self.record.get("code", ""))

    @property
    def location(self) -> str:
        return str(self.record.get("location", ""))

    @property
    def diagnostic_message(self) -> str:
        return str(self.record.get("message", ""))

    def render(self, color: bool = False) -> str:
        """The diagnostic as text, without a final line feed; an annotated report over the source text
        when the run was given one and the diagnostic can be tied to one statement of the program."""
        return render([self._render_record], source_text=self.source_text, source_id=self.source_id,
                      color=color).rstrip("\n")


def _with_span(record: dict, program: Program | None, source_id: str | None) -> dict:
    """The engine's records carry no source range; the location names the statement or dataset."""
    if program is None or "span" in record:
        return record
    span = program.span_for_diagnostic(str(record.get("location", "")), str(record.get("message", "")))
    if span is None:
        return record
    if source_id is not None:
        # The caller's name for the source wins over the one the front end wrote into the spans.
        span = dict(span, source_id=source_id)
    return dict(record, span=span)
