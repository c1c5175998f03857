"""Reference counts and memory around 100,000 `apply` calls.

The input has 50,000 rows with a Float64, an Int64, a text, a Date32 and a Boolean column (some cells
missing); the program makes two calls per row, `y = apply('probe', x, i, s, d, b, .)` and
`t = apply('label', s)`. Both callables keep every 1,000th argument tuple they receive and return
long-lived objects: the probe a float or None in turn, the label one text. After the run the script
checks:

* the reference counts of the registry callables, the registry dict and the result objects are what
  they were before the run; those of the shared singletons (None, True, False) move by at most a few
  (the interpreter and pyarrow hold and drop references to them on their own), where a reference kept
  or dropped per call would move them by the number of calls;
* every kept argument object is held by nothing but the probe's record (the engine released its own
  references to the arguments and their tuple);
* the calls per second (the engine's `row_execution_ms`);
* memory: the resident set (VmRSS) and the C heap in use (mallinfo2) after a warm-up run and after each
  of several further runs of the same 100,000 calls.

Run: PYTHONPATH=build/release:tests:python python3 bench/measure_apply_references.py [--rows N] [--runs R]
"""

from __future__ import annotations

import argparse
import datetime as dt
import gc
import sys

import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import outputs, payload
from memory_figures import c_heap_in_use, resident_bytes

NUMBER_RESULTS = [1234.5, None, 2.5e10]
LABEL = "a result text that is long enough to be a separate object"
SINGLETONS = [None, True, False]
SINGLETON_DRIFT = 100


class Probe:
    """The registered callable: records some of its argument tuples and returns long-lived objects."""

    def __init__(self, results: list, keep_every: int):
        self.results = results
        self.calls = 0
        self.keep_every = keep_every
        self.kept: list[tuple] = []

    def __call__(self, *args):
        self.calls += 1
        if self.calls % self.keep_every == 0:
            self.kept.append(args)
        return self.results[self.calls % len(self.results)]


def input_table(rows: int) -> pa.Table:
    return pa.table({
        "x": pa.array([None if k % 10 == 3 else k * 0.5 for k in range(rows)]),
        "i": pa.array(range(rows), pa.int64()),
        "s": pa.array([f"text {k} with some length" for k in range(rows)]),
        "d": pa.array([dt.date(2020, 1, 1) + dt.timedelta(days=k % 3000) for k in range(rows)]),
        "b": pa.array([k % 2 == 0 for k in range(rows)]),
    })


def program() -> dict:
    probe = tp.call("apply", tp.text("'probe'"), tp.name("x"), tp.name("i"), tp.name("s"), tp.name("d"),
                    tp.name("b"), tp.missing())
    label = tp.call("apply", tp.text("'label'"), tp.name("s"))
    return tp.program(tp.data("out"), tp.set_("a"), tp.assign("y", probe), tp.assign("t", label), tp.keep("y", "t"))


def held_only_by_the_record(kept: list[tuple]) -> bool:
    # Inside this loop an argument is referenced by its tuple, the loop variable and getrefcount's own
    # argument; a tuple by the list, the loop variable and getrefcount's argument.
    for args in kept:
        if sys.getrefcount(args) != 3:
            return False
        for value in args:
            if value in SINGLETONS or (isinstance(value, int) and -5 <= value <= 256):  # shared objects
                continue
            if sys.getrefcount(value) != 3:
                return False
    return True


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=50_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    table = input_table(args.rows)
    text = tp.to_json(program())
    probe, label = Probe(NUMBER_RESULTS, keep_every=1000), Probe([LABEL], keep_every=1000)
    registry = {"probe": probe, "label": label, "unused": len}
    probes = [probe, label]

    def calls() -> int:
        return probe.calls + label.calls

    def forget_kept() -> None:
        probe.kept.clear()
        label.kept.clear()

    def run_once() -> float:
        result = vantrel_native.execute_block(payload(text, {"a": table}, apply_registry=registry))
        assert outputs(result)["out"].num_rows == args.rows
        return result["phase_metrics"]["row_execution_ms"]

    run_once()  # warm-up
    forget_kept()
    gc.collect()
    watched = [probe, label, registry, len, NUMBER_RESULTS[0], NUMBER_RESULTS[2], LABEL, *SINGLETONS]
    counts = [sys.getrefcount(obj) for obj in watched]
    calls_before = calls()

    ms = run_once()
    made = calls() - calls_before
    print(f"{made:,} apply calls in {ms:.0f} ms ({made / ms:.0f}k calls/s, with the rest of the row loop)")
    print(f"  {len(probe.kept) + len(label.kept)} kept argument tuples held only by the callables' records: "
          f"{all(held_only_by_the_record(p.kept) for p in probes)}")
    forget_kept()  # the records hold references to None, True and False
    gc.collect()
    after = [sys.getrefcount(obj) for obj in watched]
    names = ["probe", "label", "registry", "len", "float result", "float result", "text result", "None", "True",
             "False"]
    for name, obj, before, now in zip(names, watched, counts, after):
        tolerance = SINGLETON_DRIFT if obj in SINGLETONS else 0
        verdict = "ok" if abs(now - before) <= tolerance else "CHANGED"
        print(f"  refcount {name:12s} before {before:6d} after {now:6d} {verdict}")

    base_rss, base_heap = resident_bytes(), c_heap_in_use()
    print(f"after the warm-up and the counted run: RSS {base_rss / 1e6:.1f} MB")
    for run in range(1, args.runs + 1):
        run_once()
        forget_kept()
        gc.collect()
        rss, heap = resident_bytes(), c_heap_in_use()
        print(f"after {run} more: RSS {rss / 1e6:.1f} MB ({100 * (rss - base_rss) / base_rss:+.2f}%), "
              f"C heap {(heap - base_heap) / 1e3:+.1f} kB")
    final = [sys.getrefcount(obj) for obj in watched]
    steady = all(abs(now - before) <= (SINGLETON_DRIFT if obj in SINGLETONS else 0)
                 for obj, before, now in zip(watched, counts, final))
    print(f"total calls {calls():,}; reference counts {'unchanged' if steady else 'CHANGED'} after all runs "
          f"(None {final[-3] - counts[-3]:+d}, True {final[-2] - counts[-2]:+d}, False {final[-1] - counts[-1]:+d})")


if __name__ == "__main__":
    main()
