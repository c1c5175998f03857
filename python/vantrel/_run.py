"""`run`: one typed program over its inputs, with pyarrow tables back."""

from __future__ import annotations

from typing import Any, Callable, Iterator, Mapping

import pyarrow as pa

import vantrel_native

from ._diagnostics import ExecutionError
from ._inputs import input_streams
from ._plan import PREPARATION_KINDS, default_plan
from ._program import Program, dataset_key


class RunResult(Mapping[str, pa.Table]):
    """The output datasets of a run, by target name as the program declares it, and its phase timings.

    Indexing also accepts any spelling with the same dataset key: result["out"] finds "work.OUT".
    """

    def __init__(self, outputs: dict[str, pa.Table], metrics: dict[str, float]):
        self.outputs = outputs
        self.metrics = metrics

    def __getitem__(self, name: str) -> pa.Table:
        return self.outputs[self.target_name(name)]

    def target_name(self, name: str) -> str:
        """The declared target name that `name` denotes, exactly or by dataset key."""
        if name in self.outputs:
            return name
        matches = [target for target in self.outputs if dataset_key(target) == dataset_key(name)]
        if len(matches) == 1:
            return matches[0]
        raise KeyError(f"no output dataset {name!r}; the run produced {sorted(self.outputs)}")

    def __iter__(self) -> Iterator[str]:
        return iter(self.outputs)

    def __len__(self) -> int:
        return len(self.outputs)

    def __repr__(self) -> str:
        shapes = ", ".join(f"{name}: {t.num_rows} rows x {t.num_columns} columns" for name, t in self.outputs.items())
        return f"RunResult({shapes}; {self.total_ms:.3f} ms)"

    @property
    def total_ms(self) -> float:
        return sum(self.metrics.values())


def run(program: Any, inputs: Mapping[str, Any], *, plan: Any = None, preparation: str = "none",
        apply: Mapping[str, Callable[..., Any]] | None = None, formats: Mapping[str, Any] | None = None,
        source_text: str | None = None, source_id: str | None = None) -> RunResult:
    """Runs a typed program over its input datasets.

    program: the typed program as a dict, its JSON text, or the path of a JSON file.
    inputs: dataset name to data: a pyarrow Table, RecordBatch or RecordBatchReader, anything with
        `__arrow_c_stream__` (Polars, DuckDB, nanoarrow...), a pandas DataFrame, a dict of columns, or
        a path to a Parquet, CSV or Arrow IPC file. A name matches its SET dataset exactly or by
        dataset key ("sales" for work.sales). Readers are consumed.
    plan: the execution plan; None gives `default_plan()`.
    preparation: "none", "prepared_set" or "prepared_merge".
    apply: name to Python callable, for the program's apply() calls.
    formats: the user format catalogue: {"formats": {"numeric": {...}, "character": {...}},
        "informats": {...}}, each group mapping a catalogue name to {value: label}.
    source_text, source_id: the program's source, so that a failure is drawn as an annotated report.

    Returns a `RunResult`. A diagnostic from the engine raises `ExecutionError`; a malformed argument
    raises `TypeError` or `ValueError`.
    """
    if preparation not in PREPARATION_KINDS:
        raise ValueError(f"preparation must be one of {', '.join(PREPARATION_KINDS)}, not {preparation!r}")
    if apply is not None and not isinstance(apply, Mapping):
        raise TypeError(f"apply must map names to callables, not {type(apply).__name__}")
    if formats is not None and not isinstance(formats, Mapping):
        raise TypeError(f"formats must be a dict, not {type(formats).__name__}")
    loaded = Program.load(program)
    payload: dict[str, Any] = {
        "native_program_json": loaded.text,
        "preparation_kind": preparation,
        "execution_plan": default_plan() if plan is None else plan,
        "input_streams": input_streams(inputs, loaded.set_datasets),
    }
    if apply is not None:
        payload["apply_registry"] = dict(apply)
    if formats is not None:
        payload["format_catalog_payload"] = dict(formats)

    result = vantrel_native.execute_block(payload)
    if result["diagnostics"]:
        raise ExecutionError(result["diagnostics"][0], source_text=source_text, source_id=source_id,
                             program=loaded)
    return RunResult(_read_outputs(result["output_streams"], loaded.output_targets),
                     dict(result["phase_metrics"]))


def _read_outputs(streams: Mapping[str, Any], declared: list[str]) -> dict[str, pa.Table]:
    order = {name: position for position, name in enumerate(declared)}
    names = sorted(streams, key=lambda name: order.get(name, len(order)))
    return {name: _read_stream(streams[name]) for name in names}


def _read_stream(capsule: Any) -> pa.Table:
    return pa.RecordBatchReader._import_from_c_capsule(capsule).read_all()
