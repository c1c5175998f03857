"""Three data steps over generated rows, timed end to end (payload, run and reading the output) for
the engine and for peers doing the same work: a plain Python loop over column lists, DuckDB SQL and
Polars expressions. Prints rows per second, the engine's speed relative to each peer, the row loop's
cost per row, the export's share of the run and its cost against pyarrow building the same columns
from numpy arrays, and the peak memory the run added against the input and output Arrow bytes."""

from __future__ import annotations

import argparse
import datetime as dt
import statistics
import time

import numpy as np
import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import payload, read_stream

try:
    import duckdb
except ImportError:  # the peers are optional
    duckdb = None
try:
    import polars as pl
except ImportError:
    pl = None


def generate(rows: int) -> pa.Table:
    """Sorted runs of an Int64 group key, a Float64, a short Utf8 and a Date32 column."""
    import random

    rng = random.Random(7)
    keys, values, texts, dates = [], [], [], []
    key = 0
    epoch = dt.date(2020, 1, 1)
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta"]
    while len(keys) < rows:
        run = rng.randint(1, 20)
        for _ in range(min(run, rows - len(keys))):
            keys.append(key)
            values.append(round(rng.uniform(0, 100), 3))
            texts.append(words[rng.randrange(len(words))] + str(rng.randrange(100)))
            dates.append(epoch + dt.timedelta(days=rng.randrange(2000)))
        key += 1
    return pa.table({"g": pa.array(keys, pa.int64()), "v": pa.array(values, pa.float64()),
                     "s": pa.array(texts, pa.utf8()), "d": pa.array(dates, pa.date32())})


# ---- the three programs -------------------------------------------------------------------------

def arithmetic_program():
    band_high = tp.assign("band", tp.text("'high'"))
    band_mid = tp.assign("band", tp.text("'mid'"))
    band_low = tp.assign("band", tp.text("'low'"))
    else_if = tp.statement("ELSE IF", {"tag": "if", "condition": tp.binary(">", tp.name("y"), tp.num(50)),
                                       "then_action": tp.action(band_mid), "is_subset": False, "is_then_do": False})
    return tp.program(
        tp.data("out"), tp.set_("t"),
        tp.assign("y", tp.binary("+", tp.binary("*", tp.name("v"), tp.num(2)), tp.num(1))),
        tp.if_(tp.binary(">", tp.name("y"), tp.num(100)), then=band_high),
        else_if,
        tp.else_(band_low),
        tp.assign("z", tp.binary("/", tp.name("y"), tp.num(3))),
    )


def by_group_program():
    return tp.program(
        tp.data("out"), tp.set_("t"), tp.by("g"), tp.retain("total"),
        tp.if_(tp.name("first.g"), then=tp.assign("total", tp.num(0))),
        tp.assign("total", tp.binary("+", tp.name("total"), tp.name("v"))),
        tp.if_(tp.name("last.g"), then=tp.output()),
        suppress_implicit_output=True,
    )


def character_program():
    return tp.program(
        tp.data("out"), tp.set_("t"),
        tp.where(tp.binary(">", tp.name("v"), tp.num(50))),
        tp.assign("u", tp.call("upcase", tp.name("s"))),
        tp.assign("n", tp.call("length", tp.name("s"))),
        tp.assign("t2", tp.call("cats", tp.name("s"), tp.text("'_x'"))),
    )


# ---- peers --------------------------------------------------------------------------------------

def python_arithmetic(cols):
    out = {k: [] for k in ("g", "v", "s", "d", "y", "band", "z")}
    for g, v, s, d in zip(cols["g"], cols["v"], cols["s"], cols["d"]):
        y = v * 2 + 1
        band = "high" if y > 100 else "mid" if y > 50 else "low"
        for key, value in (("g", g), ("v", v), ("s", s), ("d", d), ("y", y), ("band", band), ("z", y / 3)):
            out[key].append(value)
    return pa.table(out)


def python_by_group(cols):
    out = {k: [] for k in ("g", "v", "s", "d", "total")}
    g_list = cols["g"]
    total = None
    count = len(g_list)
    for i in range(count):
        g = g_list[i]
        if i == 0 or g_list[i - 1] != g:
            total = 0
        total = total + cols["v"][i]
        if i + 1 == count or g_list[i + 1] != g:
            for key, value in (("g", g), ("v", cols["v"][i]), ("s", cols["s"][i]), ("d", cols["d"][i]),
                               ("total", total)):
                out[key].append(value)
    return pa.table(out)


def python_character(cols):
    out = {k: [] for k in ("g", "v", "s", "d", "u", "n", "t2")}
    for g, v, s, d in zip(cols["g"], cols["v"], cols["s"], cols["d"]):
        if not v > 50:
            continue
        for key, value in (("g", g), ("v", v), ("s", s), ("d", d), ("u", s.upper()), ("n", len(s.rstrip())),
                           ("t2", s.strip() + "_x")):
            out[key].append(value)
    return pa.table(out)


DUCKDB_SQL = {
    "arithmetic": """select g, v, s, d, v * 2 + 1 as y,
                        case when v * 2 + 1 > 100 then 'high' when v * 2 + 1 > 50 then 'mid' else 'low' end as band,
                        (v * 2 + 1) / 3 as z from t""",
    "by_group": """select g, v, s, d, total from (
                      select *, sum(v) over (partition by g order by rn) as total,
                             row_number() over (partition by g order by rn desc) as back
                      from (select *, row_number() over () as rn from t)) where back = 1 order by rn""",
    "character": "select g, v, s, d, upper(s) as u, length(rtrim(s)) as n, trim(s) || '_x' as t2 from t where v > 50",
}


def duckdb_arrow(relation):
    # The name of the Arrow fetch changed between DuckDB releases.
    fetch = getattr(relation, "to_arrow_table", None) or relation.arrow
    return fetch()


def polars_run(name, table):
    frame = pl.from_arrow(table)
    if name == "arithmetic":
        y = pl.col("v") * 2 + 1
        result = frame.with_columns(y.alias("y"),
                                    pl.when(y > 100).then(pl.lit("high")).when(y > 50).then(pl.lit("mid"))
                                    .otherwise(pl.lit("low")).alias("band"),
                                    (y / 3).alias("z"))
    elif name == "by_group":
        result = (frame.with_columns(pl.col("v").cum_sum().over("g").alias("total"))
                  .filter(pl.col("g") != pl.col("g").shift(-1).fill_null(-1)))
    else:
        result = frame.filter(pl.col("v") > 50).with_columns(
            pl.col("s").str.to_uppercase().alias("u"),
            pl.col("s").str.strip_chars_end().str.len_chars().alias("n"),
            (pl.col("s").str.strip_chars() + "_x").alias("t2"))
    return result.to_arrow()


# ---- timing -------------------------------------------------------------------------------------

def best_of(repeat, fn):
    times = []
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times), result


def _status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def peak_growth_mb(name, rows):
    """The peak resident memory one engine run of the program adds, in MB, measured in a fresh
    interpreter (this one's heap keeps what earlier runs freed, which would hide the peak)."""
    import subprocess
    import sys

    child = subprocess.run([sys.executable, __file__, "--rows", str(rows), "--peak-of", name],
                           capture_output=True, text=True, check=True)
    return float(child.stdout.strip().splitlines()[-1])


def measure_peak_here(name, rows):
    table = generate(rows)
    program = PROGRAMS[name][0]()
    before = _status_kib("VmRSS")
    run_engine(program, table)
    print((_status_kib("VmHWM") - before) / 1024)


def pyarrow_from_numpy_ms(table, repeat):
    """The time pyarrow takes to build a table of the same columns from numpy arrays."""
    arrays = {name: table.column(name).to_numpy(zero_copy_only=False) for name in table.column_names}
    types = {name: table.schema.field(name).type for name in table.column_names}
    best, _, _ = best_of(repeat, lambda: pa.table({name: pa.array(values, types[name]) for name, values in arrays.items()}))
    return best * 1000


def run_engine(program, table):
    result = vantrel_native.execute_block(payload(program, {"t": table}))
    if result["diagnostics"]:
        raise RuntimeError(result["diagnostics"])
    out = read_stream(result["output_streams"]["out"])
    return out, result["phase_metrics"]


def row_execution_ms(program, table, repeat):
    best = None
    for _ in range(repeat):
        result = vantrel_native.execute_block(payload(program, {"t": table}))
        if result["diagnostics"]:
            raise RuntimeError(result["diagnostics"])
        elapsed = result["phase_metrics"]["row_execution_ms"]
        best = elapsed if best is None else min(best, elapsed)
    return best


STATEMENTS_ADDED = 8


def statement_costs_ns(table, repeat):
    """What one more simple numeric statement costs the row loop, in ns per row: row execution of a
    program with eight more statements than another, neither writing output (so that only the
    statements differ), divided by eight. Once for assignments (a = y + 1), once for IF statements
    whose THEN assigns a constant."""
    def program(*statements):
        return tp.program(tp.data("out"), tp.set_("t"), *statements, suppress_implicit_output=True)

    first = tp.assign("y", tp.binary("+", tp.binary("*", tp.name("v"), tp.num(2)), tp.num(1)))
    names = [f"a{i}" for i in range(STATEMENTS_ADDED + 1)]
    assignments = [tp.assign(names[i + 1], tp.binary("+", tp.name("y" if i == 0 else names[i]), tp.num(1)))
                   for i in range(STATEMENTS_ADDED)]
    conditions = [tp.if_(tp.binary(">", tp.name("y"), tp.num(20 * i)), then=tp.assign("k", tp.num(i)))
                  for i in range(STATEMENTS_ADDED)]
    base = row_execution_ms(program(first), table, repeat)
    costs = {}
    for kind, added in (("assignment", assignments), ("IF", conditions)):
        longer = row_execution_ms(program(first, *added), table, repeat)
        costs[kind] = (longer - base) * 1e6 / table.num_rows / STATEMENTS_ADDED
    return costs


PROGRAMS = {"arithmetic": (arithmetic_program, python_arithmetic),
            "by_group": (by_group_program, python_by_group),
            "character": (character_program, python_character)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rows", type=int, default=1_000_000, help="rows of generated input (default 1,000,000)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement; the best is reported")
    parser.add_argument("--peak-of", choices=sorted(PROGRAMS), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak_of:
        measure_peak_here(args.peak_of, args.rows)
        return

    table = generate(args.rows)
    cols = {name: table.column(name).to_pylist() for name in table.column_names}
    programs = {name: (make_program(), python_peer) for name, (make_program, python_peer) in PROGRAMS.items()}

    print(f"{args.rows:,} input rows; best of {args.repeat} runs; rows/s counts input rows")
    print(f"{'program':<12}{'engine rows/s':>14}{'row ns':>8}{'export %':>9}{'export/pa':>10}{'peak MB':>9}"
          f"{'bound MB':>9}  ratios (engine speed / peer speed)")
    input_mb = table.nbytes / 2**20
    for name, (program, python_peer) in programs.items():
        engine_best, _, (out, metrics) = best_of(args.repeat, lambda: run_engine(program, table))
        peak_mb = peak_growth_mb(name, args.rows)
        # A run may hold at most twice the input and output Arrow bytes plus 100 MB.
        bound_mb = 2 * (input_mb + out.nbytes / 2**20) + 100
        export_share = metrics["output_export_ms"] / (engine_best * 1000) * 100
        export_vs_pyarrow = metrics["output_export_ms"] / pyarrow_from_numpy_ms(out, args.repeat)
        peers = {}
        peers["python"], _, _ = best_of(1, lambda: python_peer(cols))
        if duckdb is not None:
            connection = duckdb.connect()
            connection.register("t", table)
            peers["duckdb"], _, _ = best_of(args.repeat, lambda: duckdb_arrow(connection.sql(DUCKDB_SQL[name])))
        if pl is not None:
            peers["polars"], _, _ = best_of(args.repeat, lambda: polars_run(name, table))
        ratios = "  ".join(f"{peer} {seconds / engine_best:.2f}x" for peer, seconds in peers.items())
        row_ns = metrics["row_execution_ms"] * 1e6 / args.rows
        print(f"{name:<12}{args.rows / engine_best:>14,.0f}{row_ns:>8.0f}{export_share:>8.1f}%{export_vs_pyarrow:>9.2f}x"
              f"{peak_mb:>9.0f}{bound_mb:>9.0f}  {ratios}   ({out.num_rows:,} output rows)")
    costs = statement_costs_ns(table, args.repeat)
    print("one more simple numeric statement costs the row loop: "
          + ", ".join(f"{cost:.1f} ns per row ({kind})" for kind, cost in costs.items()))


if __name__ == "__main__":
    main()
