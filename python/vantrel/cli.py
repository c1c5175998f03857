"""The command line: `python -m vantrel run ...` and `python -m vantrel render ...`."""

from __future__ import annotations

import argparse
import importlib
import importlib.util
import json
import os
import sys
from pathlib import Path
from typing import Any, Callable, Sequence, TextIO

from ._diagnostics import ExecutionError, render
from ._files import SUPPORTED_EXTENSIONS, UnsupportedFileType, file_kind, read_table, write_table
from ._plan import PREPARATION_KINDS
from ._run import RunResult, run

EXIT_OK = 0
EXIT_RUN_FAILED = 1  # the engine returned a diagnostic
EXIT_USAGE = 2  # bad arguments, unreadable files, a malformed payload

_EPILOG_RUN = f"""\
files are read and written by extension: {SUPPORTED_EXTENSIONS}
(.csv.gz and the like are compressed CSV).

exit status: 0 success, 1 the program failed (the diagnostic is printed on stderr),
2 bad arguments or files.

example:
  python -m vantrel run examples/by_group_totals/program.json \\
      --input sales=examples/by_group_totals/sales.csv --output region_totals=totals.parquet --show 5
"""

_EPILOG_RENDER = """\
DIAGNOSTICS.json holds a list of diagnostic records, one record, or a whole render payload
({"source_text": ..., "source_id": ..., "diagnostics": [...]}), as written by
`run --diagnostics-out`. A record has the keys code, severity, location and message, and may have
stage, span, labels, notes and source_text.

exit status: 0 success, 2 unreadable or malformed file.
"""


class UsageError(Exception):
    pass


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m vantrel",
        description="Run typed data-step programs on the native engine, or render diagnostics.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    run_parser = commands.add_parser(
        "run", help="run a typed program over input files", epilog=_EPILOG_RUN,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Run a typed program (the JSON a front end produces) over input files and write or\n"
                    "summarise its output datasets.")
    run_parser.add_argument("program", metavar="PROGRAM.json", help="the typed program")
    run_parser.add_argument(
        "-i", "--input", action="append", default=[], metavar="NAME=PATH",
        help="an input dataset: NAME as the SET statement names it (work.sales or just sales), PATH a "
             "Parquet, CSV or Arrow IPC file; repeat for each dataset")
    run_parser.add_argument(
        "-o", "--output", action="append", default=[], metavar="NAME=PATH",
        help="write the output dataset NAME (as the DATA statement names it, work. optional) to PATH; "
             "outputs not named here are only summarised")
    run_parser.add_argument(
        "--output-dir", metavar="DIR",
        help="write every output dataset not named by --output to DIR/NAME.EXT (EXT from --output-format)")
    run_parser.add_argument(
        "--output-format", default="parquet", choices=["parquet", "csv", "arrow"],
        help="file type for --output-dir (default: parquet)")
    run_parser.add_argument(
        "--apply", action="append", default=[], metavar="NAME=MODULE:FUNCTION",
        help="register a Python callable for apply(NAME, ...): MODULE is an importable module or a .py "
             "file, FUNCTION an attribute of it; repeat for each name")
    run_parser.add_argument(
        "--formats", metavar="FORMATS.json",
        help='user formats and informats: {"formats": {"numeric": {NAME: ENTRIES}, "character": '
             '{NAME: ENTRIES}}, "informats": {NAME: ENTRIES}}; ENTRIES is an object {value: result} or, for '
             'non-text values, a list of [value, result] pairs')
    run_parser.add_argument(
        "--plan", metavar="PLAN.json", help="the execution plan (default: the plain row-loop plan)")
    run_parser.add_argument(
        "--preparation", default="none", choices=PREPARATION_KINDS,
        help="how the inputs were prepared (default: none)")
    run_parser.add_argument(
        "--source", metavar="FILE",
        help="the program's source text, so that a failure is drawn as an annotated report")
    run_parser.add_argument(
        "--show", type=int, default=0, metavar="ROWS", help="also print the first ROWS rows of each output")
    run_parser.add_argument(
        "--diagnostics-out", metavar="FILE.json",
        help="on failure, also write the diagnostic records to FILE.json (for the render command)")
    _add_color_option(run_parser)

    render_parser = commands.add_parser(
        "render", help="render diagnostic records as text", epilog=_EPILOG_RENDER,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Render diagnostic records as plain lines, or as annotated reports over the source\n"
                    "text for records that carry a span.")
    render_parser.add_argument("diagnostics", metavar="DIAGNOSTICS.json", help="the records to render")
    render_parser.add_argument("--source", metavar="FILE", help="the source text that the spans index")
    render_parser.add_argument("--source-id", metavar="ID", help='the source name shown in reports (default "<dsl>")')
    _add_color_option(render_parser)
    return parser


def _add_color_option(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--color", default="auto", choices=["auto", "always", "never"],
        help="ANSI colours in rendered diagnostics (default: auto, on for a terminal unless NO_COLOR is set)")


def main(argv: Sequence[str] | None = None, stdout: TextIO | None = None, stderr: TextIO | None = None) -> int:
    stdout = stdout or sys.stdout
    stderr = stderr or sys.stderr
    args = build_parser().parse_args(argv)
    try:
        if args.command == "run":
            return _run_command(args, stdout, stderr)
        return _render_command(args, stdout, stderr)
    except (UsageError, UnsupportedFileType, OSError, ValueError, TypeError, OverflowError) as error:
        print(f"error: {_describe(error)}", file=stderr)
        return EXIT_USAGE


def _describe(error: Exception) -> str:
    if isinstance(error, OSError) and error.filename is not None:
        return f"{error.strerror or error}: {error.filename}"
    return str(error)


def _run_command(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    program = _read_text(args.program)
    inputs = {name: read_table(path) for name, path in _pairs(args.input, "--input")}
    outputs = dict(_pairs(args.output, "--output"))
    for path in outputs.values():
        file_kind(path)  # refuse an unknown extension before running
    try:
        result = run(
            program,
            inputs,
            plan=_read_json(args.plan) if args.plan else None,
            preparation=args.preparation,
            apply={name: _load_callable(spec) for name, spec in _pairs(args.apply, "--apply")} or None,
            formats=formats_from_json(_read_json(args.formats)) if args.formats else None,
            source_text=_read_text(args.source) if args.source else None,
        )
    except ExecutionError as error:
        print(error.render(color=_use_color(args.color, stderr)), file=stderr)
        if args.diagnostics_out:
            payload = {"diagnostics": [error.record]}
            if error.source_text is not None:
                payload["source_text"] = error.source_text
            Path(args.diagnostics_out).write_text(json.dumps(payload, indent=2) + "\n", encoding="utf-8")
        return EXIT_RUN_FAILED

    destinations = _destinations(result, outputs, args.output_dir, args.output_format)
    for name, path in destinations.items():
        write_table(result[name], path)
    _print_summary(result, destinations, args.show, stdout)
    return EXIT_OK


def _render_command(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    document = _read_json(args.diagnostics)
    if isinstance(document, list):
        payload: dict[str, Any] = {"diagnostics": document}
    elif isinstance(document, dict) and "diagnostics" in document:
        payload = dict(document)
    elif isinstance(document, dict):
        payload = {"diagnostics": [document]}
    else:
        raise UsageError(f"{args.diagnostics} must hold a JSON list or object of diagnostic records")
    source_text = _read_text(args.source) if args.source else payload.get("source_text")
    text = render(payload["diagnostics"], source_text=source_text,
                  source_id=args.source_id if args.source_id is not None else payload.get("source_id"),
                  color=_use_color(args.color, stdout))
    if text:
        # Annotated reports end with a line feed, plain lines do not.
        stdout.write(text if text.endswith("\n") else text + "\n")
    return EXIT_OK


def formats_from_json(document: Any) -> Any:
    """The format catalogue with list-of-pairs entries turned into dicts: JSON object keys are always
    text, while a numeric format is keyed by numbers."""
    if not isinstance(document, dict):
        return document
    result = dict(document)
    groups = []
    if isinstance(result.get("formats"), dict):
        result["formats"] = dict(result["formats"])
        groups += [(result["formats"], key) for key in ("numeric", "character")]
    groups.append((result, "informats"))
    for owner, key in groups:
        catalogues = owner.get(key)
        if isinstance(catalogues, dict):
            owner[key] = {name: _entries(entries) for name, entries in catalogues.items()}
    return result


def _entries(entries: Any) -> Any:
    if isinstance(entries, list) and all(isinstance(pair, list) and len(pair) == 2 for pair in entries):
        return {_hashable(value): result for value, result in entries}
    return entries


def _hashable(value: Any) -> Any:
    if isinstance(value, list) or isinstance(value, dict):
        raise UsageError(f"a format entry value must be a number, text, boolean or null, not {value!r}")
    return value


def _pairs(items: list[str], option: str) -> list[tuple[str, str]]:
    pairs = []
    for item in items:
        name, sep, value = item.partition("=")
        if not sep or not name.strip() or not value:
            raise UsageError(f"{option} takes NAME=VALUE, got {item!r}")
        pairs.append((name.strip(), value))
    return pairs


def _load_callable(spec: str) -> Callable[..., Any]:
    module_name, sep, attribute = spec.rpartition(":")
    if not sep or not module_name or not attribute:
        raise UsageError(f"--apply takes NAME=MODULE:FUNCTION, got the target {spec!r}")
    if module_name.endswith(".py"):
        path = Path(module_name)
        if not path.is_file():
            raise UsageError(f"--apply: no such file: {module_name}")
        module_spec = importlib.util.spec_from_file_location(f"_vantrel_apply_{path.stem}", path)
        module = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(module)
    else:
        try:
            module = importlib.import_module(module_name)
        except ImportError as error:
            raise UsageError(f"--apply: cannot import {module_name}: {error}") from error
    target = getattr(module, attribute, None)
    if not callable(target):
        raise UsageError(f"--apply: {module_name} has no callable {attribute!r}")
    return target


def _destinations(result: RunResult, outputs: dict[str, str], output_dir: str | None,
                  output_format: str) -> dict[str, str]:
    """Declared target name to the file it is written to."""
    destinations = {}
    for name, path in outputs.items():
        try:
            destinations[result.target_name(name)] = path
        except KeyError as error:
            raise UsageError(f"--output {name}: {error.args[0]}") from None
    if output_dir:
        os.makedirs(output_dir, exist_ok=True)
        extension = {"parquet": ".parquet", "csv": ".csv", "arrow": ".arrow"}[output_format]
        for target in result:
            destinations.setdefault(target, os.path.join(output_dir, _file_stem(target) + extension))
    return destinations


def _file_stem(target: str) -> str:
    stem = target.strip()
    if stem.upper().startswith("WORK."):
        stem = stem[5:]
    return "".join(c if c.isalnum() or c in "._-" else "_" for c in stem) or "output"


def _print_summary(result: RunResult, destinations: dict[str, str], show: int, stdout: TextIO) -> None:
    width = max((len(name) for name in result), default=0)
    for name, table in result.items():
        line = f"{name:<{width}}  {table.num_rows} rows, {table.num_columns} columns"
        if name in destinations:
            line += f" -> {destinations[name]}"
        print(line, file=stdout)
        if show > 0 and table.num_columns:
            print(format_rows(table, show), file=stdout)
    metrics = result.metrics
    print("phases: input import {:.3f} ms, row execution {:.3f} ms, output export {:.3f} ms".format(
        metrics.get("input_import_ms", 0.0), metrics.get("row_execution_ms", 0.0),
        metrics.get("output_export_ms", 0.0)), file=stdout)


def format_rows(table: Any, limit: int, indent: str = "    ") -> str:
    """The first rows of a table as aligned text columns; a missing value shows as a period."""
    head = table.slice(0, limit).to_pylist()
    cells = [list(table.column_names)]
    cells += [["." if row[c] is None else str(row[c]) for c in table.column_names] for row in head]
    widths = [max(len(line[i]) for line in cells) for i in range(len(cells[0]))]
    lines = ["  ".join(value.ljust(width) for value, width in zip(line, widths)).rstrip() for line in cells]
    if table.num_rows > limit:
        lines.append(f"... {table.num_rows - limit} more rows")
    return "\n".join(indent + line for line in lines)


def _use_color(choice: str, stream: TextIO) -> bool:
    if choice != "auto":
        return choice == "always"
    return "NO_COLOR" not in os.environ and hasattr(stream, "isatty") and stream.isatty()


def _read_text(path: str) -> str:
    return Path(path).read_text(encoding="utf-8")


def _read_json(path: str) -> Any:
    try:
        return json.loads(_read_text(path))
    except json.JSONDecodeError as error:
        raise UsageError(f"{path} is not valid JSON: {error}") from None
