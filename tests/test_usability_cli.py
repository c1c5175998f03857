"""`python -m vantrel` end to end: files in, files out, exit codes and rendered diagnostics."""

from __future__ import annotations

import io
import json
import os
import subprocess

import pyarrow as pa
import pytest

import typed_program as tp
from child_process import run_vantrel
from vantrel import read_table, write_table
from vantrel.cli import main

SOURCE = "data work.out;\n  set work.people;\nrun;\n"
PEOPLE = pa.table({"name": ["Ada", "Grace", "Linus"], "age": [36, 45, 28]})


def vantrel(*args, cwd=None) -> subprocess.CompletedProcess:
    env = dict(os.environ)
    env.pop("NO_COLOR", None)
    return run_vantrel(*args, cwd=cwd, env=env)


def cli(*args, cwd) -> subprocess.CompletedProcess:
    """The same command run inside this process, for the tables of cases (a child costs a second)."""
    stdout, stderr = io.StringIO(), io.StringIO()
    previous = os.getcwd()
    os.chdir(cwd)
    try:
        code = main([str(a) for a in args], stdout=stdout, stderr=stderr)
    finally:
        os.chdir(previous)
    return subprocess.CompletedProcess(list(args), code, stdout.getvalue(), stderr.getvalue())


@pytest.fixture
def files(tmp_path):
    """A passthrough program (with spans into SOURCE) and its input as CSV."""
    program = tp.program(tp.data("work.out"), tp.set_("work.people"),
                         tp.assign("older", tp.binary("+", tp.name("age"), tp.num(1))))
    start = SOURCE.index("work.people")
    program["statements"][1]["payload"]["refs"][0]["span"] = tp.span(start, start + 11, 2, 7)
    (tmp_path / "program.json").write_text(json.dumps(program))
    (tmp_path / "source.txt").write_text(SOURCE)
    write_table(PEOPLE, tmp_path / "people.csv")
    return tmp_path


# ---- help and usage errors ------------------------------------------------------------------------


def test_help_explains_every_option_of_both_commands():
    top = vantrel("--help")
    assert top.returncode == 0 and "run" in top.stdout and "render" in top.stdout
    run_help = vantrel("run", "--help").stdout
    for option in ["--input", "--output", "--output-dir", "--output-format", "--apply", "--formats", "--plan",
                   "--preparation", "--source", "--show", "--diagnostics-out", "--color", "exit status"]:
        assert option in run_help, option
    render_help = vantrel("render", "--help").stdout
    for option in ["--source", "--source-id", "--color", "exit status"]:
        assert option in render_help, option


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--input", "people"], "--input takes NAME=VALUE, got 'people'"),
        (["--input", "=people.csv"], "--input takes NAME=VALUE"),
        (["--input", "people=absent.csv"], "No such file or directory: absent.csv"),
        (["--input", "people=people.txt"], "cannot tell the file type of 'people.txt'"),
        (["--input", "people=people.csv", "--output", "out=out.xlsx"], "cannot tell the file type of 'out.xlsx'"),
        (["--input", "people=people.csv", "--apply", "f=os"], "--apply takes NAME=MODULE:FUNCTION"),
        (["--input", "people=people.csv", "--apply", "f=no_such_module_x:f"], "cannot import no_such_module_x"),
        (["--input", "people=people.csv", "--apply", "f=os:no_such_attr"], "os has no callable 'no_such_attr'"),
        (["--input", "people=people.csv", "--apply", "f=absent.py:f"], "no such file: absent.py"),
        (["--input", "people=people.csv", "--formats", "bad_formats.json"], "format catalog group must be a dict"),
        (["--input", "people=people.csv", "--plan", "source.txt"], "source.txt is not valid JSON"),
    ],
)
def test_bad_arguments_and_files_exit_2_with_a_one_line_message(files, arguments, message):
    (files / "people.txt").write_text("x")
    (files / "bad_formats.json").write_text(json.dumps({"formats": {"numeric": []}}))
    result = cli("run", "program.json", *arguments, cwd=files)
    assert result.returncode == 2, result
    assert result.stderr.startswith("error: ") and message in result.stderr
    assert result.stdout == ""


def test_a_missing_program_file_exits_2(tmp_path):
    result = vantrel("run", tmp_path / "absent.json")
    assert result.returncode == 2 and "No such file or directory" in result.stderr


def test_an_unknown_command_is_an_argparse_error():
    result = vantrel("walk")
    assert result.returncode == 2 and "invalid choice" in result.stderr


# ---- failed runs --------------------------------------------------------------------------------


def test_a_failed_run_exits_1_with_the_plain_diagnostic(files):
    result = vantrel("run", "program.json", "--input", "persons=people.csv", cwd=files)
    assert result.returncode == 1
    assert result.stderr == (
        "error[RUNTIME_SET_INPUT_STREAM_MISSING]: Engine native runtime requires an input stream for SET "
        "source 'work.people'. (dataset:work.people)\n")
    assert result.stdout == ""


def test_with_the_source_the_diagnostic_is_an_annotated_report(files):
    result = vantrel("run", "program.json", "--source", "source.txt", cwd=files)
    assert result.returncode == 1
    assert result.stderr.startswith("[RUNTIME_SET_INPUT_STREAM_MISSING] Error: ")
    assert "<dsl>:2:7" in result.stderr and "set work.people;" in result.stderr
    assert "\x1b[" not in result.stderr  # not a terminal
    coloured = vantrel("run", "program.json", "--source", "source.txt", "--color", "always", cwd=files)
    assert "\x1b[" in coloured.stderr


def test_diagnostics_out_feeds_the_render_command(files):
    failed = vantrel("run", "program.json", "--source", "source.txt", "--diagnostics-out", "diag.json", cwd=files)
    saved = json.loads((files / "diag.json").read_text())
    assert saved["diagnostics"][0]["code"] == "RUNTIME_SET_INPUT_STREAM_MISSING"
    assert saved["source_text"] == SOURCE
    # The saved record is the engine's: without a span the renderer draws the plain line.
    rendered = vantrel("render", "diag.json", cwd=files)
    assert rendered.returncode == 0
    assert rendered.stdout.startswith("error[RUNTIME_SET_INPUT_STREAM_MISSING]")
    assert failed.returncode == 1


# ---- the render command -------------------------------------------------------------------------

RECORD = {"code": "X1", "severity": "warning", "message": "look here", "span": {"start": 2, "end": 6},
          "notes": ["a note"]}


@pytest.mark.parametrize(
    "document",
    [[RECORD], RECORD, {"diagnostics": [RECORD], "source_text": SOURCE}],
    ids=["list", "one_record", "payload"],
)
def test_render_accepts_a_list_a_record_or_a_payload(tmp_path, document):
    (tmp_path / "d.json").write_text(json.dumps(document))
    (tmp_path / "source.txt").write_text(SOURCE)
    arguments = [] if isinstance(document, dict) and "source_text" in document else ["--source", "source.txt"]
    result = cli("render", "d.json", *arguments, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("[X1] Warning: look here")
    assert "Note: a note" in result.stdout and "data work.out;" in result.stdout


def test_render_without_source_prints_plain_lines_and_an_empty_list_prints_nothing(tmp_path):
    (tmp_path / "d.json").write_text(json.dumps([RECORD, {"code": "Y", "message": "m", "location": "where"}]))
    assert vantrel("render", tmp_path / "d.json").stdout == (
        "warning[X1]: look here\nnote: a note\nerror[Y]: m (where)\n")
    (tmp_path / "empty.json").write_text("[]")
    empty = vantrel("render", tmp_path / "empty.json")
    assert (empty.returncode, empty.stdout) == (0, "")


def test_render_source_id_names_the_source(tmp_path):
    (tmp_path / "d.json").write_text(json.dumps([dict(RECORD, span={"start": 2, "end": 6, "source_id": ""})]))
    (tmp_path / "source.txt").write_text(SOURCE)
    result = vantrel("render", "d.json", "--source", "source.txt", "--source-id", "step.txt", cwd=tmp_path)
    assert "step.txt:1:3" in result.stdout


@pytest.mark.parametrize(
    "content, message",
    [
        ("{", "d.json is not valid JSON"),
        ("42", "must hold a JSON list or object of diagnostic records"),
        ('[{"labels": null}]', "error: "),
        ('[{"span": {"start": -1}}]', "error: "),
        ('["text"]', "error: "),
    ],
)
def test_render_refuses_malformed_records_with_exit_2(tmp_path, content, message):
    (tmp_path / "d.json").write_text(content)
    result = cli("render", "d.json", cwd=tmp_path)
    assert result.returncode == 2 and message in result.stderr and result.stdout == ""


# ---- successful runs ----------------------------------------------------------------------------


@pytest.mark.parametrize("output_name", ["out.parquet", "out.csv", "out.arrow", "out.arrows", "nested/out.feather"])
def test_run_writes_the_output_in_the_format_its_extension_names(files, output_name):
    (files / "nested").mkdir()
    result = cli("run", "program.json", "--input", "people=people.csv", "--output", f"out={output_name}",
                 cwd=files)
    assert result.returncode == 0, result.stderr
    table = read_table(files / output_name)
    assert table.column_names == ["name", "age", "older"]
    assert table.column("older").to_pylist() == [37, 46, 29]
    assert result.stdout.splitlines()[0] == f"work.out  3 rows, 3 columns -> {output_name}"
    assert result.stdout.splitlines()[1].startswith("phases: input import ")


def test_show_prints_the_first_rows_and_counts_the_rest(files):
    result = vantrel("run", "program.json", "-i", "work.people=people.csv", "--show", "2", cwd=files)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[1:5] == [
        "    name   age  older",
        "    Ada    36   37.0",
        "    Grace  45   46.0",
        "    ... 1 more rows",
    ]


def test_output_dir_writes_every_output_not_named_otherwise(files):
    program = tp.program(tp.data("a", "B"), tp.set_("people"), tp.output("work.a"), tp.output("work.B"),
                         suppress_implicit_output=True)
    (files / "two.json").write_text(json.dumps(program))
    result = vantrel("run", "two.json", "-i", "people=people.csv", "-o", "a=first.parquet", "--output-dir", "all",
                     "--output-format", "csv", cwd=files)
    assert result.returncode == 0, result.stderr
    assert read_table(files / "first.parquet").num_rows == 3
    assert sorted(p.name for p in (files / "all").iterdir()) == ["B.csv"]


def test_an_output_the_program_does_not_produce_exits_2(files):
    result = vantrel("run", "program.json", "-i", "people=people.csv", "-o", "summary=s.csv", cwd=files)
    assert result.returncode == 2
    assert "--output summary: no output dataset 'summary'" in result.stderr


def test_apply_functions_come_from_a_file_and_formats_from_pairs(files):
    (files / "fns.py").write_text("def shout(text):\n    return text.upper() + '!'\n")
    (files / "formats.json").write_text(json.dumps(
        {"formats": {"numeric": {"decade": [[3.0, "thirties"], [4.0, "forties"]]}}}))
    program = tp.program(
        tp.data("work.out"), tp.set_("work.people"),
        tp.assign("loud", tp.call("apply", tp.text("'shout'"), tp.name("name"))),
        tp.assign("decade", tp.call("put", tp.call("floor", tp.binary("/", tp.name("age"), tp.num(10))),
                                    tp.fmt("decade."))),
    )
    (files / "program.json").write_text(json.dumps(program))
    result = vantrel("run", "program.json", "-i", "people=people.csv", "--apply", "shout=fns.py:shout",
                     "--formats", "formats.json", "-o", "out=out.parquet", cwd=files)
    assert result.returncode == 0, result.stderr
    table = read_table(files / "out.parquet")
    assert table.column("loud").to_pylist() == ["ADA!", "GRACE!", "LINUS!"]
    assert table.column("decade").to_pylist() == ["thirties", "forties", "2"]


def test_the_apply_function_may_come_from_an_importable_module(files):
    program = tp.program(tp.data("work.out"), tp.set_("work.people"),
                         tp.assign("root", tp.call("apply", tp.text("'sqrt'"), tp.name("age"))))
    (files / "program.json").write_text(json.dumps(program))
    result = vantrel("run", "program.json", "-i", "people=people.csv", "--apply", "sqrt=math:sqrt",
                     "-o", "out=out.parquet", cwd=files)
    assert result.returncode == 0, result.stderr
    assert read_table(files / "out.parquet").column("root").to_pylist()[0] == 6.0
