"""Importing and decoding a large Int64 input: 10 million rows in 10 record batches (80 MB of values).

Two figures, each the best and median of several runs after a warm-up call on a small table (the
first call of a process also pays for lazy module imports):

* import: a program that stops on its first row without reading any column or writing output
  (`DATA out; SET t; STOP;` with the implicit output suppressed). The time is the engine's
  `input_import_ms` phase; the memory figure is the growth of the process's peak resident set
  (VmHWM, reset through /proc/self/clear_refs just before the call) against the resident set before
  it. Zero-copy import keeps that growth far below the 80 MB of values.
* decode: the same row-one program, but it reads column `x` from one row of each of the 10 batches
  through `shift("x", k)` look-ups (k = 0, 1e6, ... 9e6). Decoding is per batch column, so this
  decodes every cell of the column once while the row loop runs a single row; the time is the
  engine's `row_execution_ms`, which is then almost entirely the decoding of the 10 million cells.
  The row's output checks the values read.

Run: PYTHONPATH=build/release:tests:python python3 bench/measure_arrow_import.py [--rows N] [--batches B]
"""

from __future__ import annotations

import argparse
import statistics

import numpy as np
import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import payload, read_stream
from memory_figures import peak_growth


def int64_batches(rows: int, batches: int) -> pa.Table:
    per_batch = rows // batches
    return pa.Table.from_batches([
        pa.record_batch({"x": pa.array(np.arange(i * per_batch, (i + 1) * per_batch, dtype=np.int64))})
        for i in range(batches)
    ])


def import_only_program() -> dict:
    return tp.program(tp.data("out"), tp.set_("t"), tp.simple("STOP"), suppress_implicit_output=True)


def decode_program(batch_starts: list[int]) -> dict:
    reads = [tp.assign(f"a{i}", tp.call("shift", tp.text("'x'"), tp.num(start)))
             for i, start in enumerate(batch_starts)]
    return tp.program(tp.data("out"), tp.set_("t"), *reads, tp.output(), tp.simple("STOP"),
                      suppress_implicit_output=True)


def run(program: dict, table: pa.Table) -> tuple[dict, dict, int]:
    """The result, its phase metrics and the peak resident growth of one call."""
    call_payload = payload(program, {"t": table})
    result, growth = peak_growth(lambda: vantrel_native.execute_block(call_payload))
    assert result["diagnostics"] == [], result["diagnostics"]
    return result, result["phase_metrics"], growth


def summarise(label: str, times: list[float], growths: list[int], data_bytes: int) -> None:
    print(f"{label}: best {min(times):.3f} ms, median {statistics.median(times):.3f} ms; "
          f"peak RSS growth max {max(growths) / 1e6:.1f} MB "
          f"({100 * max(growths) / data_bytes:.1f}% of the {data_bytes / 1e6:.0f} MB of values)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--batches", type=int, default=10)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    table = int64_batches(args.rows, args.batches)
    data_bytes = table.nbytes
    per_batch = args.rows // args.batches
    starts = [i * per_batch for i in range(args.batches)]
    run(import_only_program(), table.slice(0, 10))  # warm-up

    import_times, import_growths = [], []
    for _ in range(args.repeat):
        _, metrics, growth = run(import_only_program(), table)
        import_times.append(metrics["input_import_ms"])
        import_growths.append(growth)

    decode_times, decode_growths = [], []
    for _ in range(args.repeat):
        result, metrics, growth = run(decode_program(starts), table)
        decode_times.append(metrics["row_execution_ms"])
        decode_growths.append(growth)
        row = read_stream(result["output_streams"]["out"]).to_pylist()[0]
        assert [row[f"a{i}"] for i in range(args.batches)] == starts, row

    print(f"{args.rows:,} Int64 rows in {args.batches} batches ({data_bytes / 1e6:.0f} MB of values)")
    summarise("import (input_import_ms)", import_times, import_growths, data_bytes)
    summarise("decode of column x (row_execution_ms)", decode_times, decode_growths, data_bytes)
    print(f"decode rate: {args.rows / (min(decode_times) / 1000) / 1e6:.0f} million cells per second")


if __name__ == "__main__":
    main()
