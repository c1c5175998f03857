"""vantrel.run: the payload it builds, the result it returns and the exception of a failed run."""

from __future__ import annotations

import json
import pathlib

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel
from vantrel._program import Program

SOURCE = "data work.out;\n  set work.people;\n  where age > 40;\nrun;\n"


def located_program(source: str = SOURCE) -> dict:
    """data work.out; set work.people; where age > 40; with spans into SOURCE."""
    def span_of(fragment: str) -> dict:
        start = source.index(fragment)
        line = source.count("\n", 0, start) + 1
        return tp.span(start, start + len(fragment), line, start - source.rfind("\n", 0, start))

    data = tp.data("work.out")
    data["span"] = span_of("data work.out;")
    set_statement = tp.set_("work.people")
    set_statement["span"] = span_of("set work.people;")
    set_statement["payload"]["refs"][0]["span"] = span_of("work.people")
    where = tp.where(tp.binary(">", tp.name("age"), tp.num(40)))
    where["span"] = span_of("where age > 40;")
    return tp.program(data, set_statement, where)


PASSTHROUGH = tp.program(tp.data("work.out"), tp.set_("work.people"))
PEOPLE = pa.table({"name": ["Ada", "Grace"], "age": [36, 45]})


def test_a_missing_input_raises_the_engine_diagnostic_as_one_plain_line():
    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(PASSTHROUGH, {"persons": PEOPLE})
    error = caught.value
    assert error.record == {
        "code": "RUNTIME_SET_INPUT_STREAM_MISSING",
        "severity": "error",
        "location": "dataset:work.people",
        "message": "Engine native runtime requires an input stream for SET source 'work.people'.",
    }
    assert (error.code, error.location) == ("RUNTIME_SET_INPUT_STREAM_MISSING", "dataset:work.people")
    assert str(error) == (
        "error[RUNTIME_SET_INPUT_STREAM_MISSING]: Engine native runtime requires an input stream for SET "
        "source 'work.people'. (dataset:work.people)")


def test_with_the_source_text_the_diagnostic_is_drawn_over_the_dataset_it_names():
    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(located_program(), {}, source_text=SOURCE)
    text = str(caught.value)
    assert text.startswith("[RUNTIME_SET_INPUT_STREAM_MISSING] Error: Engine native runtime requires")
    assert "<dsl>:2:7" in text and "set work.people;" in text
    assert "\x1b[" not in text
    assert "\x1b[" in caught.value.render(color=True)
    # The record itself stays as the engine made it.
    assert "span" not in caught.value.record


def test_a_source_id_names_the_source_in_the_report():
    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(located_program(), {}, source_text=SOURCE, source_id="people.step")
    assert "people.step:2:7" in str(caught.value)


def test_a_malformed_program_text_is_the_engine_parse_diagnostic():
    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run('{"version": 1,', {}, source_text=SOURCE)
    assert caught.value.code == "PARSE_ENGINE_AST_DESERIALIZE_FAILED"
    assert caught.value.location == "ast"
    assert str(caught.value).startswith("error[PARSE_ENGINE_AST_DESERIALIZE_FAILED]: ")


def test_a_program_without_set_names_the_rule_it_broke():
    with pytest.raises(vantrel.ExecutionError, match=r"^error\[RUNTIME_SET_DATASET_NOT_FOUND\]"):
        vantrel.run(tp.program(tp.data("work.out")), {})


@pytest.mark.parametrize(
    "keywords, error, fragment",
    [
        ({"preparation": "prepared"}, ValueError, "preparation must be one of none, prepared_set, prepared_merge"),
        ({"apply": [print]}, TypeError, "apply must map names to callables"),
        ({"formats": ["x"]}, TypeError, "formats must be a dict"),
    ],
)
def test_malformed_arguments_raise_before_the_engine_runs(keywords, error, fragment):
    with pytest.raises(error, match=fragment):
        vantrel.run(PASSTHROUGH, {"people": PEOPLE}, **keywords)


def test_engine_payload_errors_pass_through_as_value_errors():
    with pytest.raises(ValueError, match="format catalog group must be a dict"):
        vantrel.run(PASSTHROUGH, {"people": PEOPLE}, formats={"formats": {"numeric": None}})


@pytest.mark.parametrize("program", [42, None, ["statements"]])
def test_a_program_that_is_no_typed_program_form_is_a_type_error(program):
    with pytest.raises(TypeError, match="program must be a typed program dict"):
        vantrel.run(program, {})


def test_programs_load_from_dicts_texts_paths_and_bytes(tmp_path):
    path = tmp_path / "program.json"
    path.write_text(json.dumps(PASSTHROUGH))
    forms = [PASSTHROUGH, json.dumps(PASSTHROUGH), path, str(path), json.dumps(PASSTHROUGH).encode()]
    for form in forms:
        program = Program.load(form)
        assert json.loads(program.text) == PASSTHROUGH
        assert program.set_datasets == ["work.people"] and program.output_targets == ["work.out"]


def test_a_text_that_is_not_json_is_handed_on_unparsed():
    program = Program.load("not json")
    assert (program.text, program.document, program.set_datasets) == ("not json", None, [])


@pytest.mark.parametrize(
    "location, expected_text",
    [
        ("statement:1", "data work.out;"),
        ("statement:3", "where age > 40;"),
        ("statement:set", "set work.people;"),
        ("dataset:work.people", "work.people"),
        ("dataset:other", "set work.people;"),
        ("where", "where age > 40;"),
    ],
)
def test_locations_point_at_the_node_they_name(location, expected_text):
    span = Program.load(located_program()).span_for_location(location)
    assert SOURCE[span["start"]:span["end"]] == expected_text


@pytest.mark.parametrize("location", ["statement:0", "statement:4", "statement:x", "statement", "output", "ast",
                                      "row_loop_plan", ""])
def test_locations_that_name_no_node_have_no_span(location):
    assert Program.load(located_program()).span_for_location(location) is None


ROW_SOURCE = "data out;\n  set work.people;\n  x = age * 2;\n  y = apply('f', age);\n  total + name;\nrun;\n"


def row_program() -> dict:
    statements = [
        tp.data("out"), tp.set_("work.people"),
        tp.assign("x", tp.binary("*", tp.name("age"), tp.num(2))),
        tp.assign("y", tp.call("apply", tp.text("'f'"), tp.name("age"))),
        tp.sum_("total", tp.name("name")),
    ]
    for statement, text in zip(statements, ROW_SOURCE.splitlines()):
        start = ROW_SOURCE.index(text.strip())
        statement["span"] = tp.span(start, start + len(text.strip()), ROW_SOURCE.count("\n", 0, start) + 1, 3)
        statement["display_text"] = text.strip()
    value_start = ROW_SOURCE.index("apply('f', age)")
    statements[3]["payload"]["value"]["span"] = tp.span(value_start, value_start + 15, 4, 7)
    return tp.program(*statements)


FAILED = "Engine statement execution failed: "


@pytest.mark.parametrize(
    "message, expected_text",
    [
        (FAILED + "assignment expression failed: 'y = apply('f', age);': ValueError: no", "y = apply('f', age);"),
        (FAILED + "assignment expression failed: 'apply('f', age)': ValueError: no", "y = apply('f', age);"),
        (FAILED + "SUM statement target 'total' requires a numeric increment: bad", "total + name;"),
        # Quoted text found in two statements, or in none: no guess.
        (FAILED + "assignment expression failed: 'age': bad", None),
        (FAILED + "assignment expression failed: 'z + 1': bad", None),
        (FAILED + "SUM statement target 'other' requires a numeric increment: bad", None),
        (FAILED + "Output target is not declared: B", None),
    ],
)
def test_a_row_failure_points_at_the_one_statement_its_message_quotes(message, expected_text):
    span = Program.load(row_program()).span_for_diagnostic("statement", message)
    assert (ROW_SOURCE[span["start"]:span["end"]] if span else None) == expected_text


def test_a_failing_assignment_is_drawn_over_its_statement():
    def f(age):
        raise ValueError("no")

    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(row_program(), {"people": PEOPLE}, apply={"f": f}, source_text=ROW_SOURCE)
    text = str(caught.value)
    assert text.startswith("[RUNTIME_EXPRESSION_EVALUATION_ERROR] Error: Engine statement execution failed: ")
    assert " 4 │   y = apply('f', age);" in text


def test_result_tables_are_found_by_declared_name_or_dataset_key():
    result = vantrel.RunResult({"work.Out": PEOPLE, "b": PEOPLE.slice(0, 1)}, {"input_import_ms": 1.0,
                                                                               "row_execution_ms": 2.0,
                                                                               "output_export_ms": 0.5})
    assert result["work.Out"] is result["out"] is result["WORK.OUT"] is result[" out "]
    assert list(result) == ["work.Out", "b"] and len(result) == 2
    assert result.total_ms == 3.5
    assert "work.Out: 2 rows x 2 columns" in repr(result)
    with pytest.raises(KeyError, match="no output dataset 'c'"):
        result["c"]


def test_render_draws_records_with_or_without_source():
    record = {"code": "X", "message": "bad", "span": {"start": 0, "end": 4}}
    assert vantrel.render([record]) == "error[X]: bad"
    report = vantrel.render([record], source_text=SOURCE)
    assert report.startswith("[X] Error: bad") and "<dsl>:1:1" in report and "\x1b[" not in report
    assert "\x1b[" in vantrel.render([record], source_text=SOURCE, color=True)


# ---- runs that need the row loop -----------------------------------------------------------------


def test_a_run_returns_pyarrow_tables_and_the_three_phase_timings():
    result = vantrel.run(PASSTHROUGH, {"people": PEOPLE})
    assert list(result) == ["work.out"]
    assert result["out"].to_pydict() == PEOPLE.to_pydict()
    assert list(result.metrics) == ["input_import_ms", "row_execution_ms", "output_export_ms"]
    assert all(isinstance(value, float) and value >= 0 for value in result.metrics.values())


def test_outputs_come_in_the_order_the_program_declares_them():
    names = ["z", "a", "m"]
    program = tp.program(tp.data(*names), tp.set_("work.people"),
                         tp.output("work.z"), tp.output("work.a"), tp.output("work.m"),
                         suppress_implicit_output=True)
    assert list(vantrel.run(program, {"people": PEOPLE})) == names


def test_output_finds_a_target_declared_with_the_work_prefix():
    program = tp.program(tp.data("work.out"), tp.set_("work.people"), tp.output("work.out"),
                         suppress_implicit_output=True)
    assert vantrel.run(program, {"people": PEOPLE})["out"].num_rows == 2


@pytest.mark.parametrize("format_literal, expected", [("comma10.2", "1,234.50"), ("8.2", "1234.50")])
def test_a_format_literal_reaches_put(format_literal, expected):
    program = tp.program(tp.data("out"), tp.set_("work.people"),
                         tp.assign("text", tp.call("put", tp.num("1234.5"), tp.fmt(format_literal))))
    assert vantrel.run(program, {"people": PEOPLE})["out"].column("text").to_pylist() == [expected] * 2


def test_a_plain_name_that_names_nothing_is_no_format():
    program = tp.program(tp.data("out"), tp.set_("work.people"),
                         tp.assign("text", tp.call("put", tp.num("1234.5"), tp.name("comma10"))))
    with pytest.raises(vantrel.ExecutionError, match=r"Unsupported format:  \(statement\)"):
        vantrel.run(program, {"people": PEOPLE})


def test_a_large_uint64_column_passes_through():
    table = pa.table({"u": pa.array([2**63 + 5], pa.uint64())})
    assert vantrel.run(tp.program(tp.data("out"), tp.set_("t")), {"t": table})["out"].column("u").to_pylist() == [
        2**63 + 5]


def test_apply_and_formats_reach_the_program():
    program = tp.program(
        tp.data("work.out"), tp.set_("work.people"),
        tp.assign("greeting", tp.call("apply", tp.text("'greet'"), tp.name("name"))),
        tp.assign("band", tp.call("put", tp.binary("/", tp.name("age"), tp.num("1.0")), tp.fmt("band."))),
    )
    result = vantrel.run(program, {"people": PEOPLE}, apply={"greet": lambda name: f"hello {name}"},
                         formats={"formats": {"numeric": {"band": {36.0: "thirties", 45.0: "forties"}}}})
    assert result["out"].column("greeting").to_pylist() == ["hello Ada", "hello Grace"]
    assert result["out"].column("band").to_pylist() == ["thirties", "forties"]


def test_a_row_failure_raises_and_returns_no_partial_output():
    program = tp.program(tp.data("work.out"), tp.set_("work.people"),
                         tp.assign("x", tp.call("apply", tp.text("'boom'"))))

    def boom():
        raise RuntimeError("exploded")

    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(program, {"people": PEOPLE}, apply={"boom": boom})
    assert caught.value.code == "RUNTIME_EXPRESSION_EVALUATION_ERROR"
    assert caught.value.location == "statement"
    assert "RuntimeError: exploded" in str(caught.value)


def test_an_explicit_plan_replaces_the_default_one():
    plan = vantrel.default_plan()
    plan["row_loop_plan"]["strategy"] = "vectorized"
    with pytest.raises(vantrel.ExecutionError) as caught:
        vantrel.run(PASSTHROUGH, {"people": PEOPLE}, plan=plan)
    assert caught.value.code == "ROW_LOOP_UNSUPPORTED_PLAN"
    assert vantrel.default_plan()["row_loop_plan"]["strategy"] == "row"


def test_an_output_handoff_plan_fixes_the_output_columns():
    plan = vantrel.default_plan()
    plan["output_handoff_plan"] = {"projected_columns_by_target": {"work.out": ["age"]},
                                   "type_expectations_by_target": {"work.out": {"age": "int"}}}
    result = vantrel.run(PASSTHROUGH, {"people": PEOPLE}, plan=plan)
    assert result["out"].to_pydict() == {"age": [36, 45]}


def test_every_file_kind_is_an_input(tmp_path):
    for name in ["p.parquet", "p.csv", "p.arrow"]:
        vantrel.write_table(PEOPLE, tmp_path / name)
        assert vantrel.run(PASSTHROUGH, {"people": tmp_path / name})["out"].equals(PEOPLE)
