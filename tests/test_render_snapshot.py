"""The drawing of one report with overlapping, nested and multi-line labels, kept in a snapshot file.
Set VANTREL_UPDATE_SNAPSHOTS=1 to rewrite the file after an intended change of the drawing."""

import os
from pathlib import Path

from render_reports import render, span_of, strip_ansi

SNAPSHOT = Path(__file__).parent / "snapshots" / "render_multi_label.txt"

PROGRAM = (
    "data work.out;\n"
    "  set work.inp(keep=a b\tc);\n"
    "  total = a + b * c;\n"
    "  if total > 10 then do;\n"
    "    flag = 1;\n"
    "    note = 'größer';\n"
    "  end;\n"
    "  else flag = 0;\n"
    "  retain total;\n"
    "run;\n"
)


def label(fragment, message="", occurrence=0, through=None):
    span = span_of(PROGRAM, fragment, occurrence)
    if through is not None:
        span["end"] = span_of(PROGRAM, through)["end"]
    return {"span": span, "message": message}


def snapshot_report() -> str:
    diagnostic = {
        "code": "RUNTIME_EXPRESSION_EVALUATION_ERROR",
        "severity": "error",
        "stage": "execute",
        "message": "numeric expression needs numbers",
        "span": span_of(PROGRAM, "a + b * c", source_id=""),
        "labels": [
            label("a + b * c", "this sum is Text"),
            label("b * c", "product of\ntwo columns"),
            label("c", "c is Text('x')", occurrence=1),
            label("keep=a b\tc", "kept here"),
            label("if total", "the branch", through="  end;"),
            label("do;", "the block", through="else"),
            label("'größer'", "non-ASCII text"),
            label("retain total", ""),
        ],
        "notes": ["convert c with input()", "or drop it from KEEP="],
    }
    return strip_ansi(render([diagnostic], source_text=PROGRAM, source_id="job.vt"))


def test_multi_label_report_matches_snapshot():
    drawn = snapshot_report()
    if os.environ.get("VANTREL_UPDATE_SNAPSHOTS") == "1":
        SNAPSHOT.write_text(drawn, encoding="utf-8")
    assert drawn == SNAPSHOT.read_text(encoding="utf-8")
