"""Rendering cost and reference hygiene: a large source with many diagnostics renders quickly, and
repeated calls, successful or failing, leave the payload's reference counts unchanged."""

import random
import sys
import time

import pytest

from render_reports import record, render, strip_ansi

LINE = "  total_{n} = amount_{n} * rate_{n} + fee('größe', {n});\n"


def large_source(size: int = 1_000_000) -> str:
    lines = []
    length = 0
    n = 0
    while length < size:
        line = LINE.format(n=n)
        lines.append(line)
        length += len(line.encode())
        n += 1
    return "".join(lines)


def many_diagnostics(text: str, count: int) -> list[dict]:
    rng = random.Random(7)
    diagnostics = []
    for i in range(count):
        start = rng.randrange(0, len(text) - 200)
        diagnostics.append(record(
            "RUNTIME_EXPRESSION_EVALUATION_ERROR", f"failure {i}", span={"start": start, "end": start + 6},
            labels=[{"span": {"start": start, "end": start + 6}, "message": "here"},
                    {"span": {"start": start + 3, "end": start + 150}, "message": "and up to here"}],
            notes=["a note"], stage="execute"))
    return diagnostics


def test_one_megabyte_source_with_a_thousand_diagnostics_renders_quickly():
    text = large_source()
    diagnostics = many_diagnostics(text, 1000)
    started = time.perf_counter()
    rendered = render(diagnostics, source_text=text)
    elapsed = time.perf_counter() - started
    assert strip_ansi(rendered).count("╭─[ <dsl>:") == 1000
    print(f"1 MB source, 1000 reports: {elapsed * 1000:.1f} ms")
    assert elapsed < 1.0, f"{elapsed:.3f} s"


@pytest.mark.parametrize(
    "diagnostic",
    [
        record("X", "annotated", span={"start": 3, "end": 40}, notes=["n"],
               labels=[{"span": {"start": 5, "end": 9}, "message": "label"}, {"span": None}]),
        record("X", "plain", location="where", notes=["n"]),
        record("X", "bad label", labels=[{"span": {"start": -1}}]),
        record("X", "bad note", notes=["n", 3]),
    ],
    ids=["annotated", "plain", "negative-offset", "non-str-note"],
)
def test_repeated_calls_do_not_leak_references(diagnostic):
    source = "data out;\n  set inp;\n  x = a + b;\nrun;\n" * 3
    payload_diagnostics = [diagnostic]
    watched = [source, payload_diagnostics, diagnostic, *diagnostic.values(), *diagnostic.get("labels", []),
               *diagnostic.get("notes", [])]
    before = [sys.getrefcount(item) for item in watched]
    for _ in range(1000):
        try:
            render(payload_diagnostics, source_text=source, source_id="prog.vt")
        except (TypeError, OverflowError):
            pass
    after = [sys.getrefcount(item) for item in watched]
    assert after == before
