"""Rows per second of `upcase` and `substr` over a text column of 1 million rows, ASCII and not.

Each program assigns one builtin call to a new column (`u = upcase(s)`, `u = substr(s, 3, 5)`) and
keeps only that column; a baseline program assigns the column itself (`u = s`) so that the cost of the
row loop, the name look-ups and the output is visible apart from the builtin's. Two figures, each the
best of several runs: the engine's `row_execution_ms` (wall clock) and the CPU time the process spent
in the whole call (user + system, from getrusage), which a machine busy with other work distorts less;
rows per second and the cost over the baseline come from the CPU time. ASCII texts take the fast paths that need no ICU
call; texts with non-ASCII letters show what the full case mapping costs.

To check that the ASCII runs call into ICU not at all, profile one of them and look for ICU's libraries:
  PYTHONPATH=build/release:tests:python perf record -o /tmp/ascii.data \
      python3 bench/measure_text_builtins.py --only ascii
  perf report -i /tmp/ascii.data --sort dso --stdio | grep -i icu

Run: PYTHONPATH=build/release:tests:python python3 bench/measure_text_builtins.py [--rows N] [--only ascii|unicode]
"""

from __future__ import annotations

import argparse
import resource

import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import outputs, payload

ALPHABETS = {"ascii": ["alpha", "Beta", "gamma", "DELTA", "epsilon"],
             "unicode": ["straße", "Ärger", "façade", "öl", "ζήτα"]}
CALLS = {
    "u = s (baseline)": tp.name("s"),
    "u = upcase(s)": tp.call("upcase", tp.name("s")),
    "u = substr(s, 3, 5)": tp.call("substr", tp.name("s"), tp.num(3), tp.num(5)),
}


def texts(alphabet: str, rows: int) -> pa.Array:
    words = ALPHABETS[alphabet]
    return pa.array([f"{words[i % len(words)]} row {i}" for i in range(rows)])


def cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def best_times(call: dict, table: pa.Table, repeat: int) -> tuple[float, float, pa.Table]:
    """Best row-phase wall time and best CPU time of the call, in ms, and the output."""
    program = tp.program(tp.data("out"), tp.set_("a"), tp.assign("u", call), tp.keep("u"))
    best_wall, best_cpu, out = float("inf"), float("inf"), None
    for _ in range(repeat):
        call_payload = payload(program, {"a": table})
        started = cpu_seconds()
        result = vantrel_native.execute_block(call_payload)
        best_cpu = min(best_cpu, 1000 * (cpu_seconds() - started))
        best_wall = min(best_wall, result["phase_metrics"]["row_execution_ms"])
        out = outputs(result)["out"]
    return best_wall, best_cpu, out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", choices=list(ALPHABETS))
    args = parser.parse_args()
    for alphabet in [args.only] if args.only else list(ALPHABETS):
        table = pa.table({"s": texts(alphabet, args.rows)})
        source = table.column("s").to_pylist()
        baseline = None
        for label, call in CALLS.items():
            wall, ms, out = best_times(call, table, args.repeat)
            produced = out.column("u").to_pylist()
            expected = {"u = s (baseline)": source,
                        "u = upcase(s)": [s.upper() for s in source],
                        "u = substr(s, 3, 5)": [s[2:7] for s in source]}[label]
            assert produced[:1000] == expected[:1000] and produced[-1] == expected[-1], label
            baseline = ms if baseline is None else baseline
            extra = "" if ms == baseline else f", {1e6 * (ms - baseline) / args.rows:+.0f} ns per row over the baseline"
            print(f"{alphabet:7s} {label:20s} row phase {wall:7.1f} ms, CPU {ms:7.1f} ms, "
                  f"{args.rows / ms / 1e3:5.2f} million rows/s{extra}")


if __name__ == "__main__":
    main()
