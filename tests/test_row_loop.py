"""The row loop as a data step sees it: automatic variables, SET order, BY flags, the WHERE statement,
RETAIN, DELETE, STOP and failures that end the call."""

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload


def run(*statements, inputs, **kw):
    program = tp.program(tp.data("out"), *statements, **kw)
    return vantrel_native.execute_block(payload(program, inputs))


def out_rows(*statements, inputs, **kw):
    return outputs(run(*statements, inputs=inputs, **kw))["out"].to_pylist()


def copy(to, source):
    return tp.assign(to, tp.name(source))


def test_automatic_variables_over_two_datasets():
    rows = out_rows(
        tp.set_(tp.dataset("a", in_var="in_a"), tp.dataset("b", in_var="in_b"), indsname="src", end="last"),
        copy("n", "_N_"), copy("from_a", "in_a"), copy("from_b", "in_b"), copy("ds", "src"), copy("at_end", "last"),
        inputs={"a": {"x": [1, 2]}, "b": {"x": [3, 4, 5]}},
    )
    assert [r["n"] for r in rows] == [1, 2, 3, 4, 5]
    assert [r["at_end"] for r in rows] == [False, False, False, False, True]
    assert [r["from_a"] for r in rows] == [True, True, False, False, False]
    assert [r["from_b"] for r in rows] == [False, False, True, True, True]
    assert [r["ds"] for r in rows] == ["a", "a", "b", "b", "b"]
    assert [r["x"] for r in rows] == [1, 2, 3, 4, 5]


def test_automatic_names_are_not_output_columns_of_their_own():
    result = run(tp.set_(tp.dataset("a", in_var="ina"), end="eof"), tp.by("x"), inputs={"a": {"x": [1]}})
    assert outputs(result)["out"].column_names == ["x"]


def test_empty_source_is_skipped_and_its_in_variable_never_true():
    empty = pa.table({"x": pa.array([], pa.int64())})
    rows = out_rows(tp.set_(tp.dataset("e", in_var="ine"), "a"), copy("flag", "ine"), copy("n", "_N_"),
                    inputs={"e": empty, "a": {"x": [7, 8]}})
    assert [(r["x"], r["flag"], r["n"]) for r in rows] == [(7, False, 1), (8, False, 2)]


def by_flags(values, *by_names, datasets=("a",)):
    statements = [tp.set_(*datasets), tp.by(*by_names)]
    for v in by_names:
        statements += [copy(f"f_{v}", f"first.{v}"), copy(f"l_{v}", f"LAST.{v}")]
    return out_rows(*statements, inputs=values)


def test_by_flags_depend_on_each_variables_own_values():
    rows = by_flags({"a": {"a": [1, 2], "b": [1, 1]}}, "a", "b")
    assert [(r["f_a"], r["f_b"], r["l_a"], r["l_b"]) for r in rows] == [(True, True, True, False),
                                                                        (True, False, True, True)]


def test_by_groups_never_cross_from_one_source_into_the_next():
    rows = by_flags({"a": {"k": [1, 1]}, "b": {"k": [1, 1]}}, "k", datasets=("a", "b"))
    assert [(r["f_k"], r["l_k"]) for r in rows] == [(True, False), (False, True), (True, False), (False, True)]


def test_by_groups_keep_missing_apart_from_zero():
    rows = by_flags({"a": {"k": pa.array([0, None, None, 0.0], pa.float64())}}, "k")
    assert [(r["f_k"], r["l_k"]) for r in rows] == [(True, True), (True, False), (False, True), (True, True)]


def test_where_statement_skips_rows_without_touching_retained_values():
    rows = out_rows(
        tp.set_("a"), tp.retain("total"), tp.where(tp.binary(">", tp.name("x"), tp.num(1))),
        tp.sum_("total", tp.name("x")), copy("n", "_N_"),
        inputs={"a": {"x": [5, 1, 2]}},
    )
    assert [(r["x"], r["total"], r["n"]) for r in rows] == [(5, 5, 1), (2, 7, 3)]


def test_stop_ends_the_loop_after_outputting_its_row():
    rows = out_rows(
        tp.set_("a", "b"), tp.if_(tp.binary("==", tp.name("_N_"), tp.num(3)), then=tp.simple("STOP")),
        inputs={"a": {"x": [1, 2]}, "b": {"x": [3, 4]}},
    )
    assert [r["x"] for r in rows] == [1, 2, 3]


def test_delete_drops_the_row_but_saves_its_retained_values():
    rows = out_rows(
        tp.set_("a"), tp.retain("seen"), tp.assign("seen", tp.call("sum", tp.name("seen"), tp.num(1))),
        tp.if_(tp.binary("==", tp.name("x"), tp.num(2)), then=tp.simple("DELETE")),
        inputs={"a": {"x": [1, 2, 3]}},
    )
    assert [(r["x"], r["seen"]) for r in rows] == [(1, 1), (3, 3)]


def test_retained_source_column_keeps_its_source_value_unless_missing():
    rows = out_rows(tp.set_("a"), tp.retain("x"), inputs={"a": {"x": [1, None, 3, None]}})
    assert [r["x"] for r in rows] == [1, 1, 3, 3]


def test_dataset_named_twice_is_read_once_per_repetition():
    rows = out_rows(tp.set_("a", "a"), copy("n", "_N_"), inputs={"a": {"x": [1, 2]}})
    assert [(r["x"], r["n"]) for r in rows] == [(1, 1), (2, 2), (1, 3), (2, 4)]


def test_statement_failure_returns_only_its_diagnostic():
    failing = tp.if_(tp.binary("==", tp.name("_N_"), tp.num(7)),
                     then=tp.assign("y", tp.call("nosuchfunction", tp.name("x"))))
    record = only_diagnostic(run(tp.set_("a"), failing, inputs={"a": {"x": list(range(10))}}))
    assert record["code"] == "RUNTIME_EXPRESSION_EVALUATION_ERROR"
    assert record["location"] == "statement"
    assert record["message"].startswith("Engine statement execution failed: ")
    assert "nosuchfunction" in record["message"]


def test_suppressed_implicit_output_emits_nothing():
    result = run(tp.set_("a"), inputs={"a": {"x": [1, 2]}}, suppress_implicit_output=True)
    assert outputs(result)["out"].num_rows == 0


@pytest.mark.parametrize(
    "native_cause, summary, code, message",
    [
        ("expression expected", "x >", "RUNTIME_OPERATOR_NOT_SUPPORTED", "Unsupported operator in expression 'x >': x >"),
        ("unexpected token: ;", "", "RUNTIME_OPERATOR_NOT_SUPPORTED",
         "Unsupported operator in expression 'x >': unexpected token: ;"),
        ("unknown column z", "z", "RUNTIME_EXPRESSION_EVALUATION_ERROR", "Engine WHERE evaluation failed: unknown column z"),
    ],
)
def test_deferred_where_fails_on_the_first_row(native_cause, summary, code, message):
    where = tp.deferred_statement("WHERE", display_text="x >", native_cause=native_cause, where_syntax_summary=summary)
    record = only_diagnostic(run(tp.set_("a"), where, inputs={"a": {"x": [1]}}))
    assert (record["code"], record["location"], record["message"]) == (code, "where", message)


def test_where_evaluation_error_is_reported_with_its_message():
    condition = tp.binary(">", tp.name("s"), tp.num(1))
    record = only_diagnostic(run(tp.set_("a"), tp.where(condition), inputs={"a": {"s": ["abc"]}}))
    assert record["code"] == "RUNTIME_EXPRESSION_EVALUATION_ERROR"
    assert record["location"] == "where"
    assert record["message"].startswith("Engine WHERE evaluation failed: ")
    assert "abc" in record["message"]


def test_phase_metrics_are_non_negative_floats_in_order():
    result = run(tp.set_("a"), inputs={"a": {"x": [1]}})
    assert list(result) == ["phase_metrics", "output_streams", "diagnostics"]
    metrics = result["phase_metrics"]
    assert list(metrics) == ["input_import_ms", "row_execution_ms", "output_export_ms"]
    assert all(isinstance(v, float) and v >= 0 for v in metrics.values())
    assert result["diagnostics"] == []
