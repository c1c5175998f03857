"""Reading and writing tables as Parquet, CSV or Arrow IPC files, chosen by the file name's extension."""

from __future__ import annotations

import errno
import os
from pathlib import Path

import pyarrow as pa

_COMPRESSION_SUFFIXES = {".gz", ".bz2", ".zst", ".lz4"}
_KINDS = {
    ".parquet": "parquet",
    ".pq": "parquet",
    ".csv": "csv",
    ".tsv": "tsv",
    ".arrow": "ipc_file",
    ".feather": "ipc_file",
    ".ipc": "ipc_file",
    ".arrows": "ipc_stream",
}

SUPPORTED_EXTENSIONS = ", ".join(sorted(_KINDS))


class UnsupportedFileType(ValueError):
    pass


def file_kind(path: str | os.PathLike) -> str:
    suffixes = [s.lower() for s in Path(path).suffixes]
    # pyarrow decompresses CSV by extension; the kind is the suffix before the compression one.
    if len(suffixes) >= 2 and suffixes[-1] in _COMPRESSION_SUFFIXES and suffixes[-2] in (".csv", ".tsv"):
        suffixes.pop()
    kind = _KINDS.get(suffixes[-1]) if suffixes else None
    if kind is None:
        raise UnsupportedFileType(
            f"cannot tell the file type of '{os.fspath(path)}': use one of the extensions {SUPPORTED_EXTENSIONS}")
    return kind


def read_table(path: str | os.PathLike) -> pa.Table:
    """Reads a whole file into a pyarrow table; the engine imports every input completely anyway."""
    kind = file_kind(path)
    path = os.fspath(path)
    if not os.path.isfile(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    if kind == "parquet":
        import pyarrow.parquet as pq

        return pq.read_table(path)
    if kind in ("csv", "tsv"):
        import pyarrow.csv as pacsv

        parse = pacsv.ParseOptions(delimiter="\t" if kind == "tsv" else ",")
        # An empty field is a missing value in text columns as in numeric ones.
        convert = pacsv.ConvertOptions(strings_can_be_null=True)
        return pacsv.read_csv(path, parse_options=parse, convert_options=convert)
    import pyarrow.ipc as ipc

    if kind == "ipc_file":
        try:
            with ipc.open_file(path) as reader:
                return reader.read_all()
        except pa.ArrowInvalid:
            # Many tools write the stream format under .arrow; accept both.
            pass
    with ipc.open_stream(path) as reader:
        return reader.read_all()


def write_table(table: pa.Table, path: str | os.PathLike) -> None:
    kind = file_kind(path)
    path = os.fspath(path)
    if kind == "parquet":
        import pyarrow.parquet as pq

        pq.write_table(table, path)
    elif kind in ("csv", "tsv"):
        import pyarrow.csv as pacsv

        _refuse_nested_columns_for_csv(table, path)
        options = pacsv.WriteOptions(delimiter="\t" if kind == "tsv" else ",")
        # output_stream compresses by extension, as read_csv decompresses.
        with pa.output_stream(path) as sink:
            pacsv.write_csv(table, sink, write_options=options)
    else:
        import pyarrow.ipc as ipc

        opener = ipc.new_file if kind == "ipc_file" else ipc.new_stream
        with pa.OSFile(path, "wb") as sink, opener(sink, table.schema) as writer:
            writer.write_table(table)


def _refuse_nested_columns_for_csv(table: pa.Table, path: str) -> None:
    for column in table.schema:
        if pa.types.is_nested(column.type):
            raise UnsupportedFileType(
                f"cannot write column '{column.name}' of type {column.type} to the CSV file '{path}': "
                "write Parquet or Arrow IPC instead")
