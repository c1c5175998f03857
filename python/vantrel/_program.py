"""Reading a typed program and the few facts of it that the Python layer needs.

The engine validates the program itself; this module only looks far enough to match input names to
SET datasets, order the outputs, and point a diagnostic at the statement it concerns.
"""

from __future__ import annotations

import json
import os
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Mapping


def dataset_key(name: str) -> str:
    """The form under which two dataset names denote the same dataset: trimmed, upper-cased, no WORK."""
    key = name.strip().upper()
    return key[5:] if len(key) >= 5 and key.startswith("WORK.") else key


@dataclass
class Program:
    """A typed program as JSON text, with its parsed document when the text is valid JSON."""

    text: str
    document: dict | None = None
    set_datasets: list[str] = field(default_factory=list)
    output_targets: list[str] = field(default_factory=list)

    @classmethod
    def load(cls, program: Any) -> "Program":
        """Accepts a dict, its JSON text, or the path of a JSON file (a `str` that names an existing
        file and does not begin with "{" is taken as a path: a typed program is a JSON object)."""
        if isinstance(program, str) and not program.lstrip().startswith("{") and os.path.isfile(program):
            program = Path(program)
        if isinstance(program, os.PathLike):
            with open(program, encoding="utf-8") as handle:
                program = handle.read()
        if isinstance(program, Mapping):
            document = dict(program)
            return cls._with_facts(json.dumps(document), document)
        if isinstance(program, (bytes, bytearray)):
            program = program.decode("utf-8")
        if not isinstance(program, str):
            raise TypeError(
                f"program must be a typed program dict, its JSON text or a path, not {type(program).__name__}")
        try:
            document = json.loads(program)
        except ValueError:
            # Handed on unchanged: the engine reports malformed JSON as a diagnostic with its position.
            return cls(program)
        return cls._with_facts(program, document if isinstance(document, dict) else None)

    @classmethod
    def _with_facts(cls, text: str, document: dict | None) -> "Program":
        result = cls(text, document)
        if document is None:
            return result
        targets = document.get("output_targets")
        if isinstance(targets, list):
            result.output_targets = [t for t in targets if isinstance(t, str)]
        for statement in result.statements():
            if statement.get("kind") == "SET":
                result.set_datasets.extend(ref["name"] for ref in _refs(statement) if isinstance(ref.get("name"), str))
        return result

    def statements(self) -> list[dict]:
        statements = (self.document or {}).get("statements")
        if not isinstance(statements, list):
            return []
        return [s for s in statements if isinstance(s, dict)]

    def span_for_diagnostic(self, location: str, message: str) -> dict | None:
        """The source range of the node that a diagnostic concerns, when its location names one or,
        for a statement that failed on a row, when its message quotes exactly one statement."""
        if location == "statement":
            return self._span_of_quoted_statement(message)
        return self.span_for_location(location)

    def _span_of_quoted_statement(self, message: str) -> dict | None:
        assignment = _ASSIGNMENT_FAILURE.search(message)
        if assignment:
            quoted = assignment.group(1)
            candidates = [s for s in self.statements()
                          if s.get("kind") == "ASSIGN" and quoted and quoted in str(s.get("display_text", ""))]
        else:
            total = _SUM_FAILURE.search(message)
            if not total:
                return None
            candidates = [s for s in self.statements() if s.get("kind") == "SUM" and _target_name(s) == total.group(1)]
        # Only an unambiguous match is drawn: pointing at the wrong statement is worse than none.
        return _span(candidates[0]) if len(candidates) == 1 else None

    def span_for_location(self, location: str) -> dict | None:
        """The source range of the node that a diagnostic's location names, when it names one."""
        statements = self.statements()
        if location.startswith("statement:"):
            position = location[len("statement:"):]
            if position.isdigit() and 1 <= int(position) <= len(statements):
                return _span(statements[int(position) - 1])
            if position == "set":
                return next((_span(s) for s in statements if s.get("kind") == "SET"), None)
            return None
        if location.startswith("dataset:"):
            name = location[len("dataset:"):]
            set_statements = [s for s in statements if s.get("kind") == "SET"]
            for statement in set_statements:
                for ref in _refs(statement):
                    if ref.get("name") == name:
                        return _span(ref)
            return _span(set_statements[0]) if set_statements else None
        if location == "where":
            # The driver keeps the last WHERE statement of the program.
            where = [s for s in statements if s.get("kind") == "WHERE"]
            return _span(where[-1]) if where else None
        return None


_ASSIGNMENT_FAILURE = re.compile(r"^Engine statement execution failed: assignment expression failed: '(.*?)': ",
                                 re.DOTALL)
_SUM_FAILURE = re.compile(r"^Engine statement execution failed: SUM statement target '(.*?)' requires ", re.DOTALL)


def _target_name(statement: dict) -> str | None:
    payload = statement.get("payload")
    target = payload.get("target") if isinstance(payload, dict) else None
    return target.get("name") if isinstance(target, dict) else None


def _refs(statement: dict) -> list[dict]:
    payload = statement.get("payload")
    refs = payload.get("refs") if isinstance(payload, dict) else None
    return [r for r in refs if isinstance(r, dict)] if isinstance(refs, list) else []


def _span(node: dict) -> dict | None:
    span = node.get("span")
    return span if isinstance(span, dict) else None
