"""Turning the caller's input datasets into the Arrow C stream capsules that the engine takes."""

from __future__ import annotations

import os
from typing import Any, Mapping

import pyarrow as pa

from ._files import read_table
from ._program import dataset_key


def input_streams(inputs: Mapping[str, Any], set_datasets: list[str]) -> dict[str, Any]:
    """One capsule per input, keyed the way the program's SET statement spells the dataset.

    The engine looks streams up by the exact SET spelling; callers usually write the bare name
    ("sales" for work.sales), so a name that matches no SET spelling exactly is matched by dataset key.
    """
    if not isinstance(inputs, Mapping):
        raise TypeError(f"inputs must map dataset names to data, not {type(inputs).__name__}")
    spelling = _set_spellings(list(inputs), set_datasets)
    return {spelling.get(name, name): to_stream_capsule(value, name) for name, value in inputs.items()}


def _set_spellings(names: list[str], set_datasets: list[str]) -> dict[str, str]:
    exact = set(names)
    by_key: dict[str, list[str]] = {}
    for name in names:
        by_key.setdefault(dataset_key(name), []).append(name)
    spelling = {}
    for wanted in dict.fromkeys(set_datasets):
        if wanted in exact:
            continue
        candidates = [n for n in by_key.get(dataset_key(wanted), []) if n not in set_datasets]
        if len(candidates) == 1:
            spelling[candidates[0]] = wanted
    return spelling


def to_stream_capsule(value: Any, name: str = "input") -> Any:
    """An `arrow_array_stream` capsule for a table-like value or a file path."""
    if type(value).__name__ == "PyCapsule":
        return value
    source = _as_arrow(value, name)
    return _with_supported_types(source).__arrow_c_stream__()


def _as_arrow(value: Any, name: str) -> Any:
    """A pyarrow Table or RecordBatchReader over the value, without copying where avoidable."""
    if isinstance(value, (pa.Table, pa.RecordBatchReader)):
        return value
    if isinstance(value, pa.RecordBatch):
        return pa.Table.from_batches([value])
    if isinstance(value, (str, os.PathLike)):
        return read_table(value)
    if _is_pandas_frame(value):
        # The index is the frame's row labels, not data: it does not become a column.
        return pa.Table.from_pandas(value, preserve_index=False)
    if hasattr(value, "__arrow_c_stream__"):
        from_stream = getattr(pa.RecordBatchReader, "from_stream", None)
        return from_stream(value) if from_stream is not None else pa.table(value)
    for method in ("to_arrow", "arrow"):
        # Producers that predate the capsule protocol (older Polars and DuckDB releases).
        convert = getattr(value, method, None)
        if callable(convert):
            converted = convert()
            if isinstance(converted, (pa.Table, pa.RecordBatchReader)):
                return converted
    if hasattr(value, "__arrow_c_array__"):
        return pa.table(value)
    if isinstance(value, Mapping):
        return pa.table(dict(value))
    if isinstance(value, list) and all(isinstance(row, Mapping) for row in value):
        return pa.Table.from_pylist(value)
    raise TypeError(
        f"input '{name}' is a {type(value).__name__}: give a pyarrow table or reader, an object with "
        "__arrow_c_stream__, a pandas/Polars data frame, a DuckDB result, a dict of columns, a list of "
        "row dicts or a Parquet/CSV/Arrow file path")


def _is_pandas_frame(value: Any) -> bool:
    module = type(value).__module__ or ""
    return module.partition(".")[0] == "pandas" and type(value).__name__ == "DataFrame"


def _with_supported_types(source: pa.Table | pa.RecordBatchReader) -> pa.Table | pa.RecordBatchReader:
    """Casts the column types that the engine does not read but that hold the same values.

    Producers such as Polars export text as string_view; the engine reads Utf8 and LargeUtf8.
    """
    schema = source.schema
    target = pa.schema([field.with_type(_supported_type(field.type)) for field in schema],
                       metadata=schema.metadata)
    if target.equals(schema):
        return source
    table = source.read_all() if isinstance(source, pa.RecordBatchReader) else source
    return table.cast(target)


def _supported_type(data_type: pa.DataType) -> pa.DataType:
    if _is_view(data_type, "string_view"):
        return pa.large_string()
    if data_type == pa.float16():
        return pa.float32()
    if pa.types.is_struct(data_type):
        return pa.struct([data_type.field(i).with_type(_supported_type(data_type.field(i).type))
                          for i in range(data_type.num_fields)])
    if pa.types.is_list(data_type) or pa.types.is_large_list(data_type) or pa.types.is_fixed_size_list(data_type):
        item = data_type.value_field
        new_item = item.with_type(_supported_type(item.type))
        if pa.types.is_fixed_size_list(data_type):
            return pa.list_(new_item, data_type.list_size)
        return pa.large_list(new_item) if pa.types.is_large_list(data_type) else pa.list_(new_item)
    if _is_view(data_type, "list_view") or _is_view(data_type, "large_list_view"):
        item = data_type.value_field
        return pa.large_list(item.with_type(_supported_type(item.type)))
    return data_type


def _is_view(data_type: pa.DataType, kind: str) -> bool:
    test = getattr(pa.types, f"is_{kind}", None)
    return bool(test(data_type)) if test is not None else False
