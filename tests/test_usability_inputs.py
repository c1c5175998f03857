"""What the Python package accepts as input data, and how it reaches the engine as a stream capsule."""

from __future__ import annotations

import pathlib

import pyarrow as pa
import pytest

from vantrel import read_table, write_table
from vantrel._files import UnsupportedFileType
from vantrel._inputs import input_streams, to_stream_capsule

TABLE = pa.table({"name": ["Ada", None, "Linus"], "age": [36, 45, None], "score": [1.5, None, -2.25]})


def read_capsule(capsule) -> pa.Table:
    return pa.RecordBatchReader._import_from_c_capsule(capsule).read_all()


class StreamOnly:
    """A producer that speaks only the capsule protocol, as Polars and DuckDB results do."""

    def __init__(self, table):
        self.table = table

    def __arrow_c_stream__(self, requested_schema=None):
        return self.table.__arrow_c_stream__(requested_schema)


class ToArrowOnly:
    """A producer from before the capsule protocol, with a to_arrow() method."""

    def __init__(self, table):
        self.table = table

    def to_arrow(self):
        return self.table


@pytest.mark.parametrize(
    "make",
    [
        lambda: TABLE,
        lambda: TABLE.to_batches()[0],
        lambda: pa.RecordBatchReader.from_batches(TABLE.schema, TABLE.to_batches()),
        lambda: TABLE.to_pydict(),
        lambda: TABLE.to_pylist(),
        lambda: StreamOnly(TABLE),
        lambda: ToArrowOnly(TABLE),
        lambda: TABLE.__arrow_c_stream__(),
    ],
    ids=["table", "record_batch", "reader", "column_dict", "row_dicts", "capsule_protocol", "to_arrow", "capsule"],
)
def test_table_like_values_become_streams_of_the_same_data(make):
    assert read_capsule(to_stream_capsule(make())).equals(TABLE)


@pytest.mark.parametrize("file_name", ["t.parquet", "t.pq", "t.arrow", "t.feather", "t.ipc", "t.arrows", "t.csv",
                                       "t.csv.gz", "t.tsv", "T.CSV"])
def test_files_round_trip_by_extension(tmp_path, file_name):
    path = tmp_path / file_name
    write_table(TABLE, path)
    assert read_table(path).equals(TABLE)
    assert read_capsule(to_stream_capsule(path)).equals(TABLE)
    assert read_capsule(to_stream_capsule(str(path))).equals(TABLE)


def test_arrow_extension_reads_the_stream_format_too(tmp_path):
    path = tmp_path / "stream_written.arrow"
    write_table(TABLE, tmp_path / "stream.arrows")
    (tmp_path / "stream.arrows").rename(path)
    assert read_table(path).equals(TABLE)


def test_compressed_csv_is_compressed_on_disk(tmp_path):
    write_table(TABLE, tmp_path / "t.csv.gz")
    assert (tmp_path / "t.csv.gz").read_bytes()[:2] == b"\x1f\x8b"


@pytest.mark.parametrize("file_name", ["t.txt", "t", "t.json", "t.gz"])
def test_unknown_extensions_are_refused_with_the_supported_ones(tmp_path, file_name):
    with pytest.raises(UnsupportedFileType, match=r"\.parquet.*\.csv|\.csv.*\.parquet"):
        write_table(TABLE, tmp_path / file_name)
    with pytest.raises(UnsupportedFileType, match="cannot tell the file type"):
        read_table(tmp_path / file_name)


def test_nested_columns_cannot_go_to_csv(tmp_path):
    nested = pa.table({"tags": [["a"], []]})
    with pytest.raises(UnsupportedFileType, match="column 'tags' of type list<.*Parquet or Arrow IPC"):
        write_table(nested, tmp_path / "t.csv")
    assert not (tmp_path / "t.csv").exists()


def test_missing_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        to_stream_capsule(tmp_path / "absent.parquet")


@pytest.mark.parametrize("value", [42, object(), [1, 2], {1, 2}])
def test_values_without_a_table_form_are_refused_naming_the_input(value):
    with pytest.raises(TypeError, match="input 'sales' is a .*pyarrow table"):
        to_stream_capsule(value, "sales")


@pytest.mark.skipif(not hasattr(pa, "string_view"), reason="pyarrow without view types")
def test_view_and_half_float_columns_are_cast_to_types_the_engine_reads():
    table = pa.table({
        "s": pa.array(["a", None], pa.string_view()),
        "h": pa.array([1.5, None], pa.float16()) if hasattr(pa, "float16") else pa.array([1.5, None]),
        "l": pa.array([["x"], None], pa.list_(pa.string_view())),
        "st": pa.array([{"f": "y"}, None], pa.struct([("f", pa.string_view())])),
        "keep": pa.array([1, 2], pa.int32()),
    })
    result = read_capsule(to_stream_capsule(StreamOnly(table)))
    assert result.schema.types == [pa.large_string(), pa.float32(), pa.list_(pa.large_string()),
                                   pa.struct([("f", pa.large_string())]), pa.int32()]
    assert result.column("s").to_pylist() == ["a", None]
    assert result.column("st").to_pylist() == [{"f": "y"}, None]


def test_a_reader_of_supported_types_is_streamed_without_reading_it_first():
    batches_read = []

    def batches():
        for batch in TABLE.to_batches(max_chunksize=1):
            batches_read.append(batch)
            yield batch

    capsule = to_stream_capsule(pa.RecordBatchReader.from_batches(TABLE.schema, batches()))
    assert batches_read == []
    assert read_capsule(capsule).num_rows == 3


@pytest.mark.parametrize(
    "names, set_datasets, expected_keys",
    [
        # The bare name finds the SET spelling; so does any case or a WORK. prefix.
        (["sales"], ["work.Sales"], ["work.Sales"]),
        ([" WORK.SALES "], ["sales"], ["sales"]),
        # An exact spelling is kept as it is.
        (["work.Sales"], ["work.Sales"], ["work.Sales"]),
        # Two inputs with the same key: ambiguous, so neither is renamed.
        (["sales", "SALES"], ["work.sales"], ["sales", "SALES"]),
        # An input that no SET names passes unchanged (the engine ignores it).
        (["other"], ["work.sales"], ["other"]),
        # Each SET dataset takes its own input.
        (["a", "b"], ["work.b", "work.a"], ["work.a", "work.b"]),
    ],
)
def test_input_names_match_set_datasets_by_dataset_key(names, set_datasets, expected_keys):
    streams = input_streams({name: TABLE for name in names}, set_datasets)
    assert list(streams) == expected_keys
    assert all(type(capsule).__name__ == "PyCapsule" for capsule in streams.values())


def test_inputs_must_be_a_mapping():
    with pytest.raises(TypeError, match="inputs must map dataset names"):
        input_streams([TABLE], ["work.a"])


def test_pandas_frames_lose_their_index_and_keep_their_columns():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"x": [1, 2, 3]}, index=[10, 20, 30])
    assert read_capsule(to_stream_capsule(frame)).to_pydict() == {"x": [1, 2, 3]}


def test_polars_frames_arrive_with_readable_text_columns():
    pl = pytest.importorskip("polars")
    frame = pl.DataFrame({"s": ["a", "b"], "n": [1, 2]})
    result = read_capsule(to_stream_capsule(frame))
    assert result.column("s").to_pylist() == ["a", "b"]
    assert not str(result.schema.field("s").type).endswith("view")


def test_duckdb_results_are_read_through_their_arrow_export():
    duckdb = pytest.importorskip("duckdb")
    relation = duckdb.sql("select 1 as x, 'a' as s union all select 2, 'b' order by x")
    assert read_capsule(to_stream_capsule(relation)).to_pydict() == {"x": [1, 2], "s": ["a", "b"]}


def test_path_objects_and_strings_are_both_paths(tmp_path):
    path = pathlib.Path(tmp_path) / "t.parquet"
    write_table(TABLE, path)
    assert input_streams({"t": str(path)}, ["t"]).keys() == {"t"}
