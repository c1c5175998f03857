"""Time of pathological patterns through prxmatch and prxchange: (a+)+$ against 'a' * n + 'b'.

A backtracking engine needs time exponential in n for this pair (every split of the a's is tried before
the b refuses the end anchor); the engine's automaton-based matcher must stay linear. A pattern that
ends in $ lets the matcher start from the end of the text and give up at once, so the same text is also
searched with (a|aa)+c, which has no such shortcut and is scanned from the start. A last line times the
matching case, 'a' * n alone, where prxchange also extracts the group for $1 over the whole text.
For each n the script runs a one-row program that calls the builtin on the text column and reports the
engine's `row_execution_ms` (best of several runs), which holds the pattern's compilation, the search
and the conversion of the text cell. The results are checked.

Run: PYTHONPATH=build/release:tests:python python3 bench/measure_regex_linear.py [--sizes 10000 100000 1000000]
"""

from __future__ import annotations

import argparse

import pyarrow as pa

import typed_program as tp
import vantrel_native
from engine import outputs, payload

def no_match(text: str):
    return {0, text}


# label: (call, text for n, accepted results for that text)
CASES = {
    "prxmatch": (tp.call("prxmatch", tp.text("'/(a+)+$/'"), tp.name("t")), lambda n: "a" * n + "b", no_match),
    "prxchange all": (tp.call("prxchange", tp.text("'s/(a+)+$/X/'"), tp.num(-1), tp.name("t")),
                      lambda n: "a" * n + "b", no_match),
    "prxchange 1 round": (tp.call("prxchange", tp.text("'s/(a+)+$/X/'"), tp.num(1), tp.name("t")),
                          lambda n: "a" * n + "b", no_match),
    "prxmatch (a|aa)+c": (tp.call("prxmatch", tp.text("'/(a|aa)+c/'"), tp.name("t")), lambda n: "a" * n + "b",
                          no_match),
    "prxchange (a|aa)+c": (tp.call("prxchange", tp.text("'s/(a|aa)+c/X/'"), tp.num(-1), tp.name("t")),
                           lambda n: "a" * n + "b", no_match),
    "prxchange matching": (tp.call("prxchange", tp.text("'s/(a+)+$/X$1/'"), tp.num(-1), tp.name("t")),
                           lambda n: "a" * n, lambda text: {"X" + text}),
}


def time_call(call: dict, text: str, accepted: set, repeat: int) -> float:
    program = tp.program(tp.data("out"), tp.set_("a"), tp.assign("r", call), tp.keep("r"))
    best = float("inf")
    for _ in range(repeat):
        result = vantrel_native.execute_block(payload(program, {"a": pa.table({"t": [text]})}))
        best = min(best, result["phase_metrics"]["row_execution_ms"])
        (value,) = outputs(result)["out"].column("r").to_pylist()
        assert value in accepted, str(value)[:40]
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 100_000, 1_000_000])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    time_call(CASES["prxmatch"][0], "ab", {0}, 1)  # warm-up
    for label, (call, text_of, accepted) in CASES.items():
        figures = []
        for n in args.sizes:
            text = text_of(n)
            ms = time_call(call, text, accepted(text), args.repeat)
            figures.append(f"n={n:,}: {ms:.3f} ms ({ms * 1e6 / n:.1f} ns/char)")
        print(f"{label:19s} " + "; ".join(figures))


if __name__ == "__main__":
    main()
