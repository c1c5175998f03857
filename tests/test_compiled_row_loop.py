"""The compiled row loop against the interpreter: every program here runs through both (chosen with
VANTREL_ROW_LOOP) and must give the same output tables, types and diagnostics. Programs the compiled
loop covers must complete in it; a run that fails part-way must fall back and fail exactly as the
interpreter does."""

import math

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import payload, read_stream, row_loop_plan


def else_if(condition, then=None, is_then_do=False):
    return {**tp.if_(condition, then=then, is_then_do=is_then_do), "kind": "ELSE IF"}


def end():
    return tp.simple("END")


def b(op, left, right):
    return tp.binary(op, left, right)


def n(name):
    return tp.name(name)


# Values chosen to meet every special case of the operators: missing values, NaN, infinities,
# negative zero, integers a double cannot hold, texts with spaces and non-ASCII letters, dates.
MIXED = pa.table({
    "i": pa.array([1, None, 5, -7, 0, 3], pa.int64()),
    # Beyond 2**53: exact in comparisons of integers, refused by arithmetic.
    "big": pa.array([2**53 + 1, 2**53, None, -(2**62), 2**53 + 1, 0], pa.int64()),
    "x": pa.array([1.5, None, -1e300, -0.0, float("inf"), 2.25], pa.float64()),
    # Orderings fail on NaN, so only arithmetic and equality read this column.
    "nan": pa.array([float("nan"), 1.0, None, float("nan"), 0.0, -2.0], pa.float64()),
    "s": pa.array(["ab", None, "", " pad ", "Straße", "ab"], pa.utf8()),
    "d": pa.array([0, 1, None, 18000, -3, 5], pa.date32()),
    "f": pa.array([True, None, False, True, False, True], pa.bool_()),
})

# Sorted groups with a missing key, over three batches so that neighbours cross batch borders.
GROUPS = pa.Table.from_batches([
    pa.record_batch({"g": pa.array([None, None, 1], pa.int64()), "v": pa.array([1.0, 2.0, None])}),
    pa.record_batch({"g": pa.array([1, 2], pa.int64()), "v": pa.array([4.0, 8.0])}),
    pa.record_batch({"g": pa.array([3, 3, 3], pa.int64()), "v": pa.array([16.0, None, 64.0])}),
])

PROGRAMS = {
    "arithmetic with missing and special numbers": (
        [tp.assign("a", b("+", b("*", n("x"), tp.num(2)), tp.num(1))), tp.assign("c", b("/", n("i"), n("x"))),
         tp.assign("p", b("**", n("x"), tp.num(2))), tp.assign("m", b("mod", n("i"), tp.num(4))),
         tp.assign("neg", tp.unary("-", n("x"))), tp.assign("ii", b("+", n("i"), tp.num(0))),
         tp.assign("nn", b("*", n("nan"), tp.num(3))), tp.assign("ne", b("==", n("nan"), n("nan")))],
        MIXED),
    "comparisons of every kind": (
        [tp.assign("gt", b(">", n("x"), tp.num(1))), tp.assign("eq", b("==", n("i"), n("i"))),
         tp.assign("se", b("==", n("s"), tp.text("'ab'"))), tp.assign("lt", b("<", tp.call("cats", n("s")), tp.text("'b'"))),
         tp.assign("dd", b(">", n("d"), n("d"))), tp.assign("ne", b("!=", n("x"), n("x"))),
         tp.assign("be", b("==", n("big"), tp.num(2**53))), tp.assign("bo", b(">", n("big"), n("i"))),
         tp.assign("both", b("and", n("f"), b("or", n("i"), n("x")))), tp.assign("no", tp.unary("not", n("f")))],
        MIXED),
    "text concatenation and builtins": (
        [tp.assign("u", tp.call("upcase", n("s"))), tp.assign("len", tp.call("length", n("s"))),
         tp.assign("c", tp.call("cats", n("s"), tp.text("'_x'"))), tp.assign("sub", tp.call("substr", n("s"), tp.num(2))),
         tp.assign("r", tp.call("round", n("x"), tp.num(0.1))), tp.assign("mx", tp.call("max", n("i"), n("x"))),
         tp.assign("j", b("+", n("s"), tp.text("'!'")))],
        MIXED),
    "IF, ELSE IF and ELSE with inline actions and blocks": (
        [tp.if_(b(">", n("i"), tp.num(2)), then=tp.assign("band", tp.text("'high'"))),
         else_if(b(">", n("i"), tp.num(0)), is_then_do=True), tp.assign("band", tp.text("'mid'")),
         tp.assign("k", tp.num(1)), end(),
         tp.else_(tp.assign("band", tp.text("'low'"))),
         tp.if_(n("f"), is_then_do=True), tp.if_(n("x"), then=tp.assign("inner", n("s"))), end()],
        MIXED),
    "a variable that holds a text in some rows and a number in others": (
        [tp.assign("v1", n("s")), tp.if_(n("f"), then=tp.assign("v1", b("+", n("i"), tp.num(1)))),
         tp.assign("v1", tp.call("cats", n("v1"), tp.text("'.'"))),
         tp.assign("v2", b("*", n("x"), tp.num(2))), tp.if_(b("==", n("i"), tp.num(0)), then=tp.assign("v2", n("s"))),
         tp.assign("v2", tp.call("cats", n("v2")))],
        MIXED),
    "subsetting IF, DELETE and a written input column": (
        [tp.assign("x", b("*", n("x"), tp.num(10))), tp.if_(n("i"), is_subset=True),
         tp.if_(b("==", n("s"), tp.text("'ab'")), then=tp.simple("DELETE")), tp.assign("after", n("x"))],
        MIXED),
    "STOP after an output": (
        [tp.assign("y", n("i")), tp.if_(b("==", n("_N_"), tp.num(3)), then=tp.simple("STOP"))],
        MIXED),
    "an ELSE outside a chain skips the next statement": (
        [tp.assign("a", tp.num(1)), tp.else_(tp.assign("a", tp.num(2))), tp.assign("skipped", tp.num(3)),
         tp.assign("c", tp.num(4))],
        MIXED),
    "an END outside a block ends the statements": (
        [tp.assign("a", tp.num(1)), end(), tp.assign("never", tp.num(2))],
        MIXED),
    "a format name reads as its text only where it names nothing": (
        [tp.assign("t", tp.name("best12.")), tp.assign("same", b("==", tp.name("best12."), tp.text("'best12.'")))],
        MIXED),
    "WHERE statement, RETAIN and sum statements": (
        [tp.where(b(">", n("i"), tp.num(-10))), tp.retain("kept", "KEPT"),
         tp.if_(n("x"), then=tp.assign("kept", n("s"))), tp.sum_("total", n("x")), tp.sum_("count", tp.num(1)),
         tp.assign("fresh", tp.missing()), tp.sum_("fresh", n("i"))],
        MIXED),
    "RETAIN of input columns fills their missing cells; output columns take the filled values": (
        [tp.retain("i", "s"), tp.assign("copy", n("i"))],
        MIXED),
    "KEEP hides columns, a written one kept": (
        [tp.keep("i", "y", "S", "first_seen"), tp.assign("y", b("*", n("x"), tp.num(2))), tp.assign("dropped", tp.num(1)),
         tp.assign("s", tp.call("upcase", n("s")))],
        MIXED),
    "DROP hides input and written columns": (
        [tp.drop("x", "d", "tmp"), tp.assign("tmp", n("i")), tp.assign("y", b("+", n("tmp"), tp.num(1)))],
        MIXED),
    "RENAME gives input and written columns new names": (
        [tp.rename({"x": "renamed", "Y": "why", "s": "S2"}), tp.assign("y", b("*", n("i"), tp.num(2))),
         tp.if_(n("f"), then=tp.assign("x", b("+", n("x"), tp.num(1)))), tp.assign("from_old", n("x"))],
        MIXED),
    "RENAME after KEEP, which names the old name": (
        [tp.keep("x", "i", "y"), tp.rename({"x": "xx", "i": "_N_"}), tp.assign("y", n("x"))],
        MIXED),
    "BY groups with a missing key across batches": (
        [tp.by("g"), tp.retain("total"), tp.if_(n("first.g"), then=tp.assign("total", tp.num(0))),
         tp.assign("total", b("+", n("total"), n("v"))), tp.assign("f", n("FIRST.g")), tp.assign("l", n("last.G")),
         tp.sum_("running", n("v"))],
        GROUPS),
}


def run(program, inputs, choice, monkeypatch, **payload_keys):
    monkeypatch.setenv("VANTREL_ROW_LOOP", choice)
    result = vantrel_native.execute_block(payload(program, inputs, **payload_keys))
    tables = {key: read_stream(capsule) for key, capsule in result.get("output_streams", {}).items()}
    return result["diagnostics"], tables


def comparable(table):
    """Rows with NaN made comparable, plus the schema."""
    def cell(value):
        return "NaN" if isinstance(value, float) and math.isnan(value) else value
    return table.schema, [{k: cell(v) for k, v in row.items()} for row in table.to_pylist()]


def same_results(left, right):
    (left_diagnostics, left_tables), (right_diagnostics, right_tables) = left, right
    assert left_diagnostics == right_diagnostics
    assert left_tables.keys() == right_tables.keys()
    for key in left_tables:
        assert comparable(left_tables[key]) == comparable(right_tables[key]), key


@pytest.mark.parametrize("name", PROGRAMS)
def test_compiled_loop_matches_the_interpreter(name, monkeypatch):
    statements, table = PROGRAMS[name]
    program = tp.program(tp.data("out"), tp.set_("t"), *statements)
    compiled = run(program, {"t": table}, "compiled", monkeypatch)
    assert compiled[0] == []
    same_results(compiled, run(program, {"t": table}, "interpreted", monkeypatch))


def test_output_statements_route_rows_to_targets(monkeypatch):
    program = tp.program(tp.data("low", "high"), tp.set_("t"),
                         tp.if_(b("<", n("i"), tp.num(1)), then=tp.output("low")),
                         else_if(tp.num(1), then=tp.output("work.high")),
                         tp.output("high", "HIGH"), output_targets=["low", "high"], default_target="low",
                         suppress_implicit_output=True)
    compiled = run(program, {"t": MIXED}, "compiled", monkeypatch)
    same_results(compiled, run(program, {"t": MIXED}, "interpreted", monkeypatch))
    assert compiled[1]["high"].num_rows == 2 * compiled[1]["low"].num_rows or compiled[1]["high"].num_rows > 0


def test_two_sources_with_different_columns(monkeypatch):
    program = tp.program(tp.data("out"), tp.set_(tp.dataset("a", in_var="from_a"), "b", end="eof"),
                         tp.assign("y", b("+", n("x"), n("only_b"))), tp.assign("n", n("_N_")),
                         tp.assign("ina", n("from_a")), tp.assign("last", n("eof")))
    inputs = {"a": {"x": [1, 2]}, "b": {"x": [3], "only_b": [0.5]}}
    compiled = run(program, inputs, "compiled", monkeypatch)
    same_results(compiled, run(program, inputs, "interpreted", monkeypatch))


# Dataset options of the targets, on top of the program's own lists.
TARGET_OPTIONS = {
    "KEEP=, DROP= and RENAME= after RENAME and DROP statements": (
        [tp.drop("d"), tp.rename({"x": "xr"}), tp.assign("y", b("*", n("i"), tp.num(3))),
         tp.if_(n("f"), then=tp.assign("x", tp.num(0))), tp.output("other")],
        {"out": tp.options(keep=["xr", "y", "s", "i"], rename={"xr": "xfinal", "S": "text"}),
         "other": tp.options(drop=["y"], rename={"i": "ii"})}),
    "FIRSTOBS= and OBS= count the rows offered": (
        [tp.if_(b(">", n("_N_"), tp.num(1)), then=tp.output("out")), tp.output("other"), tp.output("other")],
        {"out": tp.options(firstobs=2, obs=2), "other": tp.options(firstobs=4)}),
    "OBS=0 keeps nothing": ([tp.output("out")], {"out": tp.options(obs=0), "other": tp.options(firstobs=3, obs=100)}),
}


@pytest.mark.parametrize("name", TARGET_OPTIONS)
def test_target_dataset_options(name, monkeypatch):
    statements, options = TARGET_OPTIONS[name]
    program = tp.program(tp.data("out", "other"), tp.set_("t"), *statements, effective_output_options=options)
    compiled = run(program, {"t": MIXED}, "compiled", monkeypatch)
    assert compiled[0] == []
    same_results(compiled, run(program, {"t": MIXED}, "interpreted", monkeypatch))


@pytest.mark.parametrize("options", [tp.options(firstobs=0), tp.options(obs=-1)])
def test_a_target_option_out_of_range_fails_in_the_interpreter(options, monkeypatch):
    program = tp.program(tp.data("out"), tp.set_("t"), effective_output_options={"out": options})
    with pytest.raises(ValueError, match="gave up"):
        run(program, {"t": MIXED}, "compiled", monkeypatch)
    automatic = run(program, {"t": MIXED}, "automatic", monkeypatch)
    assert automatic[0]
    same_results(automatic, run(program, {"t": MIXED}, "interpreted", monkeypatch))


def test_a_target_where_option_runs_in_the_interpreter(monkeypatch):
    program = tp.program(tp.data("out"), tp.set_("t"), tp.assign("y", n("i")),
                         effective_output_options={"out": tp.options(where=tp.where_cmp("y", ">", 1))})
    with pytest.raises(ValueError, match="does not cover the output dataset option WHERE="):
        run(program, {"t": MIXED}, "compiled", monkeypatch)
    automatic = run(program, {"t": MIXED}, "automatic", monkeypatch)
    same_results(automatic, run(program, {"t": MIXED}, "interpreted", monkeypatch))
    assert automatic[1]["out"].column("y").to_pylist() == [5, 3]


# Runs that fail part-way: the compiled loop gives up and the interpreter reports the failure.
FAILING = {
    "text in arithmetic at the third row": [tp.assign("y", b("*", n("s"), tp.num(2)))],
    "NaN in an ordering": [tp.if_(b(">", n("nan"), tp.num(0)), then=tp.assign("y", tp.num(1)))],
    "a bare DO statement": [tp.if_(b("==", n("_N_"), tp.num(2)), then=tp.simple("STOP")), tp.do(), end()],
    "an undeclared OUTPUT target": [tp.if_(b("==", n("_N_"), tp.num(4)), then=tp.output("nowhere"))],
}


@pytest.mark.parametrize("name", FAILING)
def test_a_failing_run_falls_back_to_the_interpreter(name, monkeypatch):
    program = tp.program(tp.data("out"), tp.set_("t"), *FAILING[name])
    with pytest.raises(ValueError, match="compiled row loop gave up at row"):
        run(program, {"t": MIXED}, "compiled", monkeypatch)
    automatic = run(program, {"t": MIXED}, "automatic", monkeypatch)
    same_results(automatic, run(program, {"t": MIXED}, "interpreted", monkeypatch))


FIRST_DAY, LAST_DAY = -96465292, 95026236  # the first and last calendar days a Date32 cell may hold


@pytest.mark.parametrize("days, readable", [
    ([LAST_DAY, None, FIRST_DAY, 0], True),
    ([0, None, LAST_DAY + 1, 5], False),
    ([FIRST_DAY - 1, 0], False),
    ([0, 2**31 - 1], False),
    ([None, None], True),
])
def test_date_columns_at_the_ends_of_the_calendar(days, readable, monkeypatch):
    """A date column with a day outside the calendar is refused as a whole, as the decoder refuses it."""
    table = pa.table({"d": pa.array(days, pa.date32()), "x": pa.array(range(len(days)), pa.float64())})
    # The extreme days have no Python date, so the column is compared, not output.
    program = tp.program(tp.data("out"), tp.set_("t"), tp.drop("d"), tp.assign("y", b("+", n("x"), tp.num(1))),
                         tp.assign("same", b("==", n("d"), n("d"))))
    if readable:
        compiled = run(program, {"t": table}, "compiled", monkeypatch)
        assert compiled[0] == []
    else:
        with pytest.raises(ValueError, match="gave up"):
            run(program, {"t": table}, "compiled", monkeypatch)
        compiled = run(program, {"t": table}, "automatic", monkeypatch)
    same_results(compiled, run(program, {"t": table}, "interpreted", monkeypatch))


def test_a_nested_column_falls_back_to_the_interpreter(monkeypatch):
    table = pa.table({"l": pa.array([[1], [2, 3]], pa.list_(pa.int64())), "x": [1, 2]})
    program = tp.program(tp.data("out"), tp.set_("t"), tp.assign("y", b("+", n("x"), tp.num(1))))
    with pytest.raises(ValueError, match="gave up"):
        run(program, {"t": table}, "compiled", monkeypatch)
    automatic = run(program, {"t": table}, "automatic", monkeypatch)
    same_results(automatic, run(program, {"t": table}, "interpreted", monkeypatch))
    assert automatic[1]["out"].column("l").to_pylist() == [[1], [2, 3]]


@pytest.mark.parametrize("statements, reason", [
    ([tp.array("a", ["x"]), tp.assign("y", tp.num(1))], "an ARRAY statement"),
    ([tp.assign("y", tp.call("lag", n("x")))], "the function lag"),
    ([tp.do("k", tp.num(1), tp.num(2)), end()], "an iterative DO loop"),
    ([tp.drop("s"), tp.rename({"x": "s"})], "a RENAME onto a name the row has"),
])
def test_programs_outside_the_compiled_loop_run_in_the_interpreter(statements, reason, monkeypatch):
    program = tp.program(tp.data("out"), tp.set_("t"), *statements)
    with pytest.raises(ValueError, match=f"does not cover {reason}"):
        run(program, {"t": MIXED}, "compiled", monkeypatch)
    same_results(run(program, {"t": MIXED}, "automatic", monkeypatch),
                 run(program, {"t": MIXED}, "interpreted", monkeypatch))


def sliced_batches():
    """Two batches cut out of one table, so that every column starts at an offset into its buffers."""
    base = pa.table({
        "k": pa.array(["a", "a", "b", "b", None, None, "c", "c", "c", "d"], pa.large_utf8()),
        "i": pa.array([1, 2, None, 4, 5, 6, 7, None, 9, 10], pa.int64()),
        "x": pa.array([0.5, None, 2.5, 3.5, 4.5, 5.5, None, 7.5, 8.5, 9.5], pa.float64()),
        "f": pa.array([True, False, None, True, True, False, False, None, True, False], pa.bool_()),
        "s": pa.array(["x" * 20, "", None, "é", "y", "z" * 40, "w", None, "v", "u"], pa.utf8()),
    })
    return pa.Table.from_batches([base.slice(1, 4).to_batches()[0], base.slice(5, 5).to_batches()[0]])


def test_columns_read_from_offset_buffers_across_batches(monkeypatch):
    program = tp.program(tp.data("out"), tp.set_("t"), tp.by("k"),
                         tp.assign("first", n("first.k")), tp.assign("last", n("last.k")),
                         tp.assign("y", b("+", n("i"), n("x"))), tp.assign("nf", tp.unary("not", n("f"))),
                         tp.assign("u", tp.call("upcase", n("s"))))
    inputs = {"t": sliced_batches()}
    compiled = run(program, inputs, "compiled", monkeypatch)
    assert compiled[0] == []
    same_results(compiled, run(program, inputs, "interpreted", monkeypatch))
    rows = compiled[1]["out"].to_pylist()
    assert [r["k"] for r in rows] == ["a", "b", "b", None, None, "c", "c", "c", "d"]
    assert [(r["first"], r["last"]) for r in rows][:3] == [(True, True), (True, False), (False, True)]


def test_fixed_output_columns_hidden_by_keep_read_as_missing(monkeypatch):
    """Columns the plan fixes for the target but KEEP hides: missing, even where the row has a value."""
    program = tp.program(tp.data("out"), tp.set_("t"), tp.keep("i", "y"), tp.assign("y", b("+", n("i"), tp.num(1))),
                         tp.assign("z", tp.num(7)))
    plan = {"row_loop_plan": row_loop_plan(),
            "output_handoff_plan": {"projected_columns_by_target": {"out": ["y", "x", "z", "_N_", "i"]}}}
    compiled = run(program, {"t": MIXED}, "compiled", monkeypatch, execution_plan=plan)
    assert compiled[0] == []
    same_results(compiled, run(program, {"t": MIXED}, "interpreted", monkeypatch, execution_plan=plan))
    table = compiled[1]["out"]
    assert table.column("x").null_count == table.num_rows and table.column("z").null_count == table.num_rows


def long_runs():
    """Forty rows cut at odd offsets into three batches: leading nulls, nulls inside runs, texts with
    and without nulls, so that columns copied unchanged go in as windows of the input buffers."""
    count = 40
    base = pa.table({
        "i": pa.array([None, None] + [k * 7 - 100 if k % 9 else None for k in range(2, count)], pa.int64()),
        "x": pa.array([k / 4 if k % 11 else None for k in range(count)], pa.float64()),
        "s": pa.array([f"t{k}" * (k % 4) for k in range(count)], pa.utf8()),
        "ls": pa.array([None if k % 13 == 5 else "é" * (k % 3) for k in range(count)], pa.large_utf8()),
        "d": pa.array([None if k % 10 == 3 else k * 400 - 5000 for k in range(count)], pa.date32()),
    })
    return pa.Table.from_batches([base.slice(3, 19).to_batches()[0], base.slice(22, 11).to_batches()[0],
                                  base.slice(33, 7).to_batches()[0]])


# Statements, and whether they write every output themselves.
WINDOWS = {
    "every row": ([tp.assign("y", b("+", n("x"), tp.num(1)))], False),
    "long stretches and single rows": (
        [tp.if_(b("and", b(">", n("_N_"), tp.num(5)), b("<", n("_N_"), tp.num(30))), then=tp.output()),
         tp.if_(b("==", tp.call("mod", n("_N_"), tp.num(7)), tp.num(0)), then=tp.output())], True),
    "a STOP part-way through a batch": (
        [tp.output(), tp.if_(b("==", n("_N_"), tp.num(25)), then=tp.simple("STOP"))], True),
}


@pytest.mark.parametrize("name", WINDOWS)
def test_input_columns_copied_as_windows(name, monkeypatch):
    statements, explicit_output = WINDOWS[name]
    program = tp.program(tp.data("out"), tp.set_("t"), *statements, suppress_implicit_output=explicit_output)
    inputs = {"t": long_runs()}
    compiled = run(program, inputs, "compiled", monkeypatch)
    assert compiled[0] == []
    same_results(compiled, run(program, inputs, "interpreted", monkeypatch))

