"""Every example runs, through the API and the command line, and gives its expected output."""

from __future__ import annotations

import json
import sys
from pathlib import Path

import pytest

from child_process import run_vantrel
from vantrel import read_table

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES_DIR = ROOT / "examples"
sys.path.insert(0, str(EXAMPLES_DIR))

import build_examples  # noqa: E402

NAMES = [name for name, _, _ in build_examples.EXAMPLES]


def expected(name: str) -> dict:
    return json.loads((EXAMPLES_DIR / name / "expected.json").read_text(encoding="utf-8"))


def test_there_are_examples_for_each_listed_folder():
    folders = sorted(p.name for p in EXAMPLES_DIR.iterdir() if (p / "source.txt").exists())
    assert folders == sorted(NAMES)


def test_committed_programs_are_what_the_builders_write(tmp_path):
    build_examples.main(["build_examples.py", str(tmp_path)])
    for name in NAMES:
        for file_name in ("program.json", "example.json"):
            assert (tmp_path / name / file_name).read_text() == (EXAMPLES_DIR / name / file_name).read_text(), \
                f"{name}/{file_name} is stale: run python3 examples/build_examples.py"


@pytest.mark.parametrize("name", NAMES)
def test_statement_spans_cover_their_text_in_the_source(name):
    source = (EXAMPLES_DIR / name / "source.txt").read_text(encoding="utf-8")
    program = json.loads((EXAMPLES_DIR / name / "program.json").read_text(encoding="utf-8"))
    for statement in program["statements"]:
        span = statement["span"]
        assert source[span["start"]:span["end"]] == statement["display_text"]
        assert source.splitlines()[span["line"] - 1][span["column"] - 1:].startswith(
            statement["display_text"].splitlines()[0])


@pytest.mark.parametrize("name", NAMES)
def test_example_through_the_api(name):
    result = build_examples.run_example(name)
    assert {target: build_examples.tabulate(table) for target, table in result.items()} == expected(name)


@pytest.mark.parametrize("name", NAMES)
def test_example_through_the_command_line(name, tmp_path):
    folder = EXAMPLES_DIR / name
    manifest = json.loads((folder / "example.json").read_text(encoding="utf-8"))
    arguments = [f"--input={dataset}={folder / file}" for dataset, file in manifest["inputs"].items()]
    arguments += [f"--apply={function}={folder / target}" for function, target in manifest.get("apply", {}).items()]
    if "formats" in manifest:
        arguments.append(f"--formats={folder / manifest['formats']}")
    result = run_vantrel("run", folder / "program.json", *arguments,
                         "--output-dir", tmp_path, "--output-format", "arrow")
    assert result.returncode == 0, result.stderr
    wanted = expected(name)
    summary = result.stdout.splitlines()
    assert len(summary) == len(wanted) + 1 and summary[-1].startswith("phases: ")
    for target, table in wanted.items():
        assert build_examples.tabulate(read_table(tmp_path / f"{target}.arrow")) == table
        assert any(line.startswith(f"{target} ") and f" {len(table['rows'])} rows" in line for line in summary)
