"""Builtin calls as a data step makes them through execute_block: names in any letter case, values
read from input columns (missing cells, Unicode texts, dates), results reaching the output, and the
message of a call that fails."""

import datetime
import math
import re

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload


def run(*statements, inputs):
    program = tp.program(tp.data("out"), tp.set_("a"), *statements)
    return vantrel_native.execute_block(payload(program, inputs))


def out_rows(*statements, inputs):
    return outputs(run(*statements, inputs=inputs))["out"].to_pylist()


def failure(*statements, inputs):
    record = only_diagnostic(run(*statements, inputs=inputs))
    assert (record["code"], record["location"]) == ("RUNTIME_EXPRESSION_EVALUATION_ERROR", "statement")
    return record["message"]


def call(function, *arguments):
    return tp.call(function, *arguments)


def quoted(text):
    return tp.text("'" + text + "'")


TEXTS = ["Hello World", None, "h\u00e9llo w\u00f6rld", "  two  words ", "\u00df\u03a3"]


def python_propcase(text):
    return "".join(piece[:1].upper() + piece[1:].lower() for piece in re.split(r"(?<=\s)", text))


def test_character_builtins_over_rows_of_unicode_text():
    s = tp.name("s")
    rows = out_rows(
        tp.assign("up", call("UPCASE", s)),
        tp.assign("low", call("lowcase", s)),
        tp.assign("n", call("Length", s)),
        tp.assign("w", call("countw", s)),
        tp.assign("sub", call("substr", s, tp.num(2), tp.num(3))),
        tp.assign("rev", call("reverse", s)),
        tp.assign("joined", tp.concat(call("strip", s), quoted("!"))),
        tp.assign("cx", call("catx", quoted("-"), s, quoted("x"))),
        inputs={"a": {"s": pa.array(TEXTS, pa.string())}},
    )
    for text, row in zip(TEXTS, rows):
        value = text or ""
        assert row["up"] == value.upper()
        assert row["low"] == value.lower()
        assert row["n"] == len(value)
        assert row["w"] == len(value.split())
        assert row["sub"] == value[1:4]
        assert row["rev"] == value[::-1]
        assert row["joined"] == value.strip() + "!"
        assert row["cx"] == "-".join(p for p in [value.strip(), "x"] if p)


def test_regex_builtins_with_a_pattern_per_row():
    patterns = ["/o+/", "/O/i", "/\\d/", "/^\\w+$/", "/x/"]
    texts = ["foo", "hello", "ab\u0663", "\u00e9t\u00e9", "abc"]
    rows = out_rows(
        tp.assign("at", call("prxmatch", tp.name("p"), tp.name("t"))),
        tp.assign("all", call("prxchange", quoted("s/[aeiou\u00e9]/_/"), tp.num(-1), tp.name("t"))),
        tp.assign("once", call("PRXCHANGE", quoted("s/(\\w)(\\w)/$2$1/"), tp.num(1), tp.name("t"))),
        inputs={"a": {"p": patterns, "t": texts}},
    )
    assert [r["at"] for r in rows] == [2, 5, 3, 1, 0]
    assert [r["all"] for r in rows] == ["f__", "h_ll_", "_b\u0663", "_t_", "_bc"]
    assert [r["once"] for r in rows] == ["ofo", "ehllo", "ba\u0663", "t\u00e9\u00e9", "bac"]


NUMBERS = [2.5, -2.5, None, 0.0, 17.0, -0.25]


def test_numeric_and_statistical_builtins_against_python():
    x = tp.name("x")
    rows = out_rows(
        tp.assign("r", call("round", x)),
        tp.assign("r5", call("round", x, tp.num(5))),
        tp.assign("fl", call("floor", x)),
        tp.assign("ab", call("ABS", x)),
        tp.assign("md", call("mod", x, tp.num(3))),
        tp.assign("total", call("sum", x, tp.num(1), tp.missing())),
        tp.assign("avg", call("mean", x, tp.num(1))),
        tp.assign("lo", call("min", x, tp.num(1))),
        tp.assign("nm", call("nmiss", x, quoted(""), quoted(" "))),
        inputs={"a": {"x": pa.array(NUMBERS, pa.float64())}},
    )
    for value, row in zip(NUMBERS, rows):
        as_number = 0.0 if value is None else value
        away = math.copysign(math.floor(abs(as_number) + 0.5), as_number)
        assert row["r"] == away
        assert row["r5"] == math.copysign(math.floor(abs(as_number / 5) + 0.5), as_number) * 5
        assert row["fl"] == math.floor(as_number)
        assert row["ab"] == abs(as_number)
        assert row["md"] is None if value is None else row["md"] == math.fmod(value, 3)
        present = [v for v in (value, 1.0) if v is not None]
        assert row["total"] == sum(present)
        assert row["avg"] == sum(present) / len(present)
        assert row["lo"] == min(present)
        assert row["nm"] == (2 if value is None else 1)


def test_date_builtins_read_date_columns_and_build_dates():
    days = [datetime.date(2024, 1, 31), datetime.date(1999, 12, 31)]
    rows = out_rows(
        tp.assign("y", call("year", tp.name("d"))),
        tp.assign("months", call("intck", quoted("MONTH"), tp.name("d"), quoted("2024-02-01"))),
        tp.assign("h", call("hour", quoted(" 08:30 "))),
        inputs={"a": {"d": pa.array(days, pa.date32())}},
    )
    assert [(r["y"], r["months"], r["h"]) for r in rows] == [(2024, 1, 8.5), (1999, 290, 8.5)]
    made = out_rows(tp.assign("m", call("mdy", tp.num(2), tp.num(29), tp.name("yr"))),
                    inputs={"a": {"yr": [2024]}})
    assert made[0]["m"] == datetime.date(2024, 2, 29)


@pytest.mark.parametrize(
    ("expression", "message_end"),
    [
        (call("NoSuchThing", tp.name("x")), "unsupported function: NoSuchThing"),
        (call("lag2", tp.name("x")), "unsupported function: lag2"),
        (call("Substr", tp.name("x")), "substr() expects 2 or 3 arguments"),
        (call("substr", quoted("abc"), quoted("two")), "numeric value required, got 'two'"),
        (call("prxmatch", quoted("/(/"), quoted("a")), "Invalid prxmatch pattern: missing closing ): ("),
        (call("mdy", tp.num(2), tp.num(30), tp.num(2024)), "invalid date in mdy()"),
        (call("repeat", quoted("ab"), tp.num(200000000)), "repeat() result would exceed 268435456 bytes"),
    ],
    ids=["unknown", "numbered-variant", "count", "conversion", "pattern", "date", "size-bound"],
)
def test_a_failing_call_ends_the_call_with_its_message(expression, message_end):
    message = failure(tp.assign("y", expression), inputs={"a": {"x": [1]}})
    assert message.startswith("Engine statement execution failed: ")
    assert message.endswith(message_end)
