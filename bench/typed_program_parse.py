"""Time of reading and validating a large typed program through execute_block.

Builds a program of N statements (a mix of assignments, IF/THEN, sums, name lists and a DATA
statement with WHERE= options), hands it to execute_block and prints the best and median time of
the call. The program has no SET statement, so the call ends right after reading, validation and
lowering with the "no SET dataset" diagnostic: the figure is those three stages plus a small
constant for the result dictionary.

Usage: PYTHONPATH=build/release python3 bench/typed_program_parse.py [statements] [repeats]
"""

from __future__ import annotations

import json
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

import typed_program as tp  # noqa: E402
import vantrel_native  # noqa: E402


def compact_span(i: int) -> dict:
    return tp.span(start=i, end=i + 1, line=1 + i // 80, column=1 + i % 80)


def statement_mix(i: int) -> dict:
    kind = i % 5
    if kind == 0:
        return tp.assign(f"v{i}", tp.binary("+", tp.name(f"a{i % 7}"), tp.num(i)))
    if kind == 1:
        return tp.if_(tp.binary(">", tp.name("x"), tp.num(3)), tp.assign("y", tp.call("sum", tp.name("a"), tp.num(1))))
    if kind == 2:
        return tp.sum_("total", tp.name("x"))
    if kind == 3:
        return tp.retain(f"r{i}", "b")
    return tp.assign("z", tp.concat(tp.name("a"), tp.text("'-'"), tp.name("b")))


def build(statements: int) -> str:
    # No SET statement: the call ends right after lowering, before any input would be needed.
    body = [tp.data(tp.dataset("out", where=tp.where_logical(
        "and", tp.where_cmp("x", ">", 1), tp.where_not(tp.where_null("y")))))]
    body += [statement_mix(i) for i in range(statements)]
    body.append(tp.simple("RUN"))
    # Compact separators, as a serializer writes it.
    return json.dumps(tp.program(*body), separators=(",", ":"))


def main() -> None:
    statements = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    text = build(statements)
    payload = {"native_program_json": text}
    first = vantrel_native.execute_block(payload)["diagnostics"][0]["message"]
    wall, cpu = [], []
    for _ in range(repeats):
        wall_start, cpu_start = time.perf_counter(), time.thread_time()
        vantrel_native.execute_block(payload)
        cpu.append((time.thread_time() - cpu_start) * 1000)
        wall.append((time.perf_counter() - wall_start) * 1000)
    megabytes = len(text.encode()) / 1e6
    print(f"{statements} statements, {megabytes:.2f} MB of JSON")
    # CPU time of the calling thread is the steadier figure on a shared machine.
    for label, timings in (("wall", wall), ("cpu", cpu)):
        print(f"execute_block {label}: best {min(timings):.2f} ms, median {statistics.median(timings):.2f} ms "
              f"({megabytes / (min(timings) / 1000):.0f} MB/s)")
    print(f"stopped with: {first}")


if __name__ == "__main__":
    main()
