"""Deeply nested programs are refused when read, with a clear message, and never overflow the stack in
reading, lowering or execution; programs just inside the bounds run."""

import json

import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload

DEEP = 100_000
PARSE_FAILED = "PARSE_ENGINE_AST_DESERIALIZE_FAILED"


def program_with_value(value_json: str) -> str:
    """A data step `y = <value>;` whose value is spliced in as JSON text (too deep for json.dumps)."""
    text = tp.to_json(tp.program(tp.data("out"), tp.set_("a"), tp.assign("y", {"SPLICE": 0})))
    return text.replace('{"SPLICE": 0}', value_json)


def nested(wrapper: dict, hole: str, leaf: dict, levels: int) -> str:
    before, after = json.dumps(wrapper).split(json.dumps(hole))
    return before * levels + json.dumps(leaf) + after * levels


def run(program) -> dict:
    return vantrel_native.execute_block(payload(program, {"a": {"x": [1, 2]}}))


def parse_failure(program) -> str:
    record = only_diagnostic(run(program))
    assert record["code"] == PARSE_FAILED, record
    return record["message"]


@pytest.mark.parametrize(
    "value_json",
    [
        nested(tp.binary("+", "HOLE", tp.num(1)), "HOLE", tp.num(1), DEEP),
        nested(tp.unary("-", "HOLE"), "HOLE", tp.num(1), DEEP),
        nested(tp.call("abs", "HOLE"), "HOLE", tp.num(1), DEEP),
    ],
    ids=["binary", "unary", "call"],
)
def test_expressions_nested_past_the_reader_bound_are_refused(value_json):
    message = parse_failure(program_with_value(value_json))
    assert "recursion limit exceeded: objects and arrays nest deeper than 512 levels" in message


def test_deep_bare_arrays_are_refused_where_an_expression_is_expected():
    # The reader checks the kind of each value as it descends, so the first "[" is already refused.
    message = parse_failure(program_with_value("[" * DEEP + "]" * DEEP))
    assert "invalid type: sequence, expected internally tagged enum TypedExpression" in message


def test_inline_actions_nested_past_the_reader_bound_are_refused():
    wrapper = tp.if_(tp.num(1), then=tp.action({"SPLICE": 1}))
    before, after = json.dumps(wrapper).split('{"SPLICE": 1}')
    innermost = json.dumps(tp.assign("y", tp.num(1)))
    document = tp.program(tp.data("out"), tp.set_("a"))
    document["statements"].append({"SPLICE": 2})
    text = tp.to_json(document)
    text = text.replace('{"SPLICE": 2}', before * DEEP + innermost + after * DEEP)
    assert "nest deeper than 512 levels" in parse_failure(text)


def test_where_trees_nested_past_the_reader_bound_are_refused():
    condition = nested(tp.where_not("HOLE"), "HOLE", tp.where_null("x"), DEEP)
    text = tp.to_json(tp.program(tp.data(tp.dataset("out", where={"SPLICE": 3})), tp.set_("a")))
    assert "nest deeper than 512 levels" in parse_failure(text.replace('{"SPLICE": 3}', condition))


def concatenation(parts: int) -> dict:
    return tp.concat(*[tp.text("'a'")] * parts)


def blocks(opener, levels: int) -> list[dict]:
    return [opener] * levels + [tp.assign("y", tp.num(1))] + [tp.simple("END")] * levels


@pytest.mark.parametrize(
    "statements, message",
    [
        ([tp.assign("y", concatenation(DEEP))],
         "statements[2] holds an expression nested deeper than 1024 levels"),
        ([tp.if_(tp.num(1), then=tp.assign("y", concatenation(2000)))],
         "statements[2] holds an expression nested deeper than 1024 levels"),
        (blocks(tp.do("i", tp.num(1), tp.num(1)), DEEP),
         "statements[514] opens DO blocks nested deeper than 512 levels"),
        (blocks(tp.if_(tp.num(1), is_then_do=True), DEEP),
         "statements[514] opens DO blocks nested deeper than 512 levels"),
        (blocks(tp.deferred_statement("DO", native_cause="unsupported DO"), DEEP),
         "statements[514] opens DO blocks nested deeper than 512 levels"),
    ],
    ids=["concat-100000-parts", "concat-in-inline-action", "do-loops", "then-do-blocks", "deferred-do"],
)
def test_nesting_that_lowering_builds_is_refused_when_read(statements, message):
    program = tp.program(tp.data("out"), tp.set_("a"), *statements)
    assert parse_failure(program).endswith(message)


def test_many_blocks_one_after_another_are_not_nesting():
    sequential = [s for _ in range(2000) for s in (tp.do("i", tp.num(1), tp.num(1)), tp.simple("END"))]
    rows = outputs(run(tp.program(tp.data("out"), tp.set_("a"), *sequential, tp.assign("y", tp.num(5)))))
    assert rows["out"].column("y").to_pylist() == [5, 5]


def test_programs_just_inside_the_bounds_run():
    deep_blocks = blocks(tp.do("i", tp.num(1), tp.num(1)), 512)
    deep_value = json.loads(nested(tp.binary("+", "HOLE", tp.num(1)), "HOLE", tp.num(0), 200))
    program = tp.program(tp.data("out"), tp.set_("a"), *deep_blocks,
                         tp.assign("z", deep_value), tp.assign("s", concatenation(1000)))
    row = outputs(run(program))["out"].to_pylist()[0]
    assert (row["y"], row["z"], row["s"]) == (1, 200, "a" * 1000)
