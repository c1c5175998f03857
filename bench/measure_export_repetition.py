"""Memory over many runs that export outputs: does releasing the output capsules free everything?

One workload, run N times (default 1,000) after a warm-up: an input of 10,000 rows with plain, text,
temporal, decimal and nested (list and struct, over two batches) columns; the program computes a few
columns and routes rows to two targets. Each run reads the first target's stream completely with
pyarrow and drops the second target's capsule unread, so both ways of releasing an output are used.

Printed per checkpoint: the resident set (VmRSS), the C heap in use (mallinfo2: arena + mmap'd blocks)
and pyarrow's pool (pyarrow.total_allocated_bytes), with the growth since the end of the warm-up; and
whether the reference counts of the payload's shared objects stayed the same.

Run: PYTHONPATH=build/release:tests:python python3 bench/measure_export_repetition.py [--runs N] [--warmup W]
"""

from __future__ import annotations

import argparse
import datetime as dt
import decimal
import gc
import sys

import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import payload, read_stream, row_loop_plan
from memory_figures import c_heap_in_use, resident_bytes

ROWS = 10_000
STRUCT = pa.struct([("f", pa.int64()), ("g", pa.list_(pa.string()))])


def input_table() -> pa.Table:
    half = ROWS // 2

    def batch(start: int) -> pa.RecordBatch:
        keys = range(start, start + half)
        return pa.record_batch({
            "k": pa.array(keys, pa.int64()),
            "v": pa.array([k * 0.25 for k in keys]),
            "s": pa.array([f"row {k} ✓" for k in keys]),
            "d": pa.array([dt.date(2020, 1, 1) + dt.timedelta(days=k % 1000) for k in keys]),
            "ts": pa.array(list(keys), pa.timestamp("ms", tz="UTC")),
            "dec": pa.array([decimal.Decimal(k) / 100 for k in keys], pa.decimal128(12, 2)),
            "l": pa.array([[k, k + 1] if k % 7 else None for k in keys], pa.list_(pa.int64())),
            "st": pa.array([{"f": k, "g": [str(k)]} for k in keys], STRUCT),
        })

    return pa.Table.from_batches([batch(0), batch(half)])


def program() -> dict:
    return tp.program(
        tp.data("out", "odd"), tp.set_("a"),
        tp.assign("y", tp.binary("+", tp.binary("*", tp.name("v"), tp.num(2)), tp.num(1))),
        tp.assign("u", tp.call("upcase", tp.name("s"))),
        tp.if_(tp.binary("==", tp.call("mod", tp.name("k"), tp.num(5)), tp.num(0)), then=tp.assign("st", tp.missing())),
        tp.output("out"),
        tp.if_(tp.binary("==", tp.call("mod", tp.name("k"), tp.num(2)), tp.num(1)), then=tp.output("odd")),
        suppress_implicit_output=True,
    )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--warmup", type=int, default=50)
    parser.add_argument("--every", type=int, default=100)
    args = parser.parse_args()

    table = input_table()
    text = tp.to_json(program())
    plan = {"row_loop_plan": row_loop_plan(),
            "output_handoff_plan": {"type_expectations_by_target": {"out": {"dec": "decimal128(14, 3)"}}}}
    shared = [table, text, plan, plan["row_loop_plan"], plan["output_handoff_plan"]]

    def run_once() -> None:
        result = vantrel_native.execute_block(payload(text, {"a": table}, execution_plan=plan))
        assert result["diagnostics"] == [], result["diagnostics"]
        out = read_stream(result["output_streams"]["out"])
        assert out.num_rows == ROWS
        # "odd" is released unread when the result goes.

    for _ in range(args.warmup):
        run_once()
    gc.collect()
    counts = [sys.getrefcount(obj) for obj in shared]
    base = (resident_bytes(), c_heap_in_use(), pa.total_allocated_bytes())
    print(f"after {args.warmup} warm-up runs: RSS {base[0] / 1e6:.1f} MB, C heap {base[1] / 1e6:.2f} MB, "
          f"pyarrow pool {base[2] / 1e6:.2f} MB")
    peak_rss = base[0]
    for done in range(1, args.runs + 1):
        run_once()
        if done % args.every == 0 or done == args.runs:
            gc.collect()
            now = (resident_bytes(), c_heap_in_use(), pa.total_allocated_bytes())
            peak_rss = max(peak_rss, now[0])
            print(f"run {done:5d}: RSS {now[0] / 1e6:.1f} MB ({100 * (now[0] - base[0]) / base[0]:+.2f}%), "
                  f"C heap {(now[1] - base[1]) / 1e3:+.1f} kB, pyarrow pool {(now[2] - base[2]) / 1e3:+.1f} kB")
    unchanged = [sys.getrefcount(obj) for obj in shared] == counts
    print(f"{args.runs} runs: RSS growth {100 * (resident_bytes() - base[0]) / base[0]:+.2f}% "
          f"(peak {100 * (peak_rss - base[0]) / base[0]:+.2f}%), reference counts of the shared payload objects "
          f"{'unchanged' if unchanged else 'CHANGED'}")


if __name__ == "__main__":
    main()
