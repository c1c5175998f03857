"""Strict reading of the typed program JSON as the caller of execute_block sees it: required and
refused keys, tagged unions, integer ranges, hostile documents."""

import json

import pytest

import typed_program as tp
from test_typed_ast_validation import assert_accepted, prog, rejection


def position_at(text: str, index: int) -> str:
    """ "line L column C" of the character at `index` (1-based line and column)."""
    line = text.count("\n", 0, index) + 1
    column = index - (text.rfind("\n", 0, index) + 1) + 1
    return f"line {line} column {column}"


def position_of(text: str, needle: str, after: str = "") -> str:
    """The position of the first `needle` that follows the first `after`."""
    return position_at(text, text.index(needle, text.index(after) + len(after) if after else 0))


def pretty(document) -> str:
    return json.dumps(document, indent=2)


def test_nullable_keys_are_still_required():
    document = prog(tp.simple("RUN"))
    del document["statements"][1]["origin"]
    text = pretty(document)
    # The object of statement 1 ends at its closing brace; the message points there.
    closing = text.index("}", text.index('"apply_references"', text.index('"kind": "RUN"')))
    assert rejection(text) == f"missing field `origin` at {position_at(text, closing)}"


def test_null_is_a_value_only_where_the_key_is_nullable():
    document = prog(tp.simple("RUN"))
    document["statements"][1]["origin"] = None
    assert_accepted(document)
    document["statements"][1]["span"] = None
    text = pretty(document)
    message = rejection(text)
    assert message.startswith("invalid type: null, expected struct TypedSpan at ")
    assert message.endswith(position_at(text, text.index('"span": null') + len('"span": ')))


def test_an_extra_key_on_any_record_is_refused():
    document = prog(tp.assign("x", tp.name("y")))
    document["statements"][1]["payload"]["value"]["comment"] = "why"
    text = pretty(document)
    assert rejection(text) == (
        "unknown field `comment`, expected one of `name`, `span`, `origin` at " + position_of(text, '"comment"')
    )


def test_a_payload_of_only_its_tag_is_complete():
    assert_accepted(prog(tp.statement("STOP", {"tag": "stop"})))
    text = tp.to_json(prog(tp.statement("STOP", {"tag": "stop", "extra": 1})))
    assert rejection(text) == "unknown field `extra`, there are no fields at " + position_of(text, '"extra"')


def test_the_discriminator_may_come_last():
    statement = tp.assign("x", tp.binary("+", tp.name("a"), tp.num(1)))
    value = statement["payload"]["value"]
    statement["payload"]["value"] = {key: value[key] for key in reversed(list(value))}
    statement["payload"] = {key: statement["payload"][key] for key in reversed(list(statement["payload"]))}
    assert list(statement["payload"])[-1] == "tag"
    assert_accepted(prog(statement))


def test_unknown_tag_lists_the_variants():
    text = tp.to_json(prog(tp.statement("RUN", {"tag": "runn"})))
    assert rejection(text).startswith("unknown variant `runn`, expected one of `data`, `source`, `where`, ")
    assert rejection(text).endswith("`skipped`, `deferred` at " + position_of(text, '"runn"'))


def test_missing_discriminator():
    text = tp.to_json(prog(tp.statement("RUN", {})))
    assert rejection(text) == "missing field `tag` at " + position_at(text, text.index('"payload": {}') + 12)


@pytest.mark.parametrize(
    "value, accepted",
    [
        (5, True),
        (0, True),
        (-9223372036854775808, True),
        (-9223372036854775809, False),
        (18446744073709551616, False),
        (5.0, False),
        ("5", False),
        (True, False),
    ],
)
def test_firstobs_is_a_json_integer_in_range(value, accepted):
    document = prog(tp.set_(tp.dataset("a", firstobs=value)))
    if accepted:
        assert_accepted(document)
    else:
        text = tp.to_json(document)
        assert rejection(text) == (
            "data did not match any variant of untagged enum TypedInteger at "
            + position_of(text, json.dumps(value), after='"firstobs": ')
        )


@pytest.mark.parametrize("option", ["firstobs", "obs"])
def test_window_values_beyond_i64_are_read_but_refused_by_lowering(option):
    # The reader takes any unsigned 64-bit count; the engine works with signed counts.
    document = prog(tp.set_(tp.dataset("a", **{option: 9223372036854775808})))
    assert rejection(document) == f"{option.upper()} value 9223372036854775808 is outside the native i64 range"


@pytest.mark.parametrize(
    "value, message",
    [
        (-1, "invalid value: integer `-1`, expected u64"),
        (18446744073709551616, "invalid value: integer `18446744073709551616`, expected u64"),
        (1.5, "invalid type: floating point `1.5`, expected u64"),
        ("3", 'invalid type: string "3", expected u64'),
    ],
)
def test_span_counts_are_non_negative_64_bit_integers(value, message):
    document = prog(tp.simple("RUN"))
    document["statements"][1]["span"]["start"] = value
    text = pretty(document)
    assert rejection(text) == f"{message} at " + position_of(text, json.dumps(value), after='"start": ')


def test_where_values_are_any_json_until_validation():
    assert rejection(prog(tp.set_(tp.dataset("a", where=tp.where_cmp("x", "=", {"deep": [1, {"x": None}]}))))) == (
        "statements[1].payload.refs[0].options.where_expr.value must be a JSON scalar"
    )


@pytest.mark.parametrize(
    "text, message",
    [
        ("", "EOF while parsing a value at line 1 column 0"),
        ("   ", "EOF while parsing a value at line 1 column 3"),
        ("{", "EOF while parsing an object at line 1 column 1"),
        ('{"version": 1,}', "trailing comma at line 1 column 15"),
        ('{"version" 1}', "expected `:` at line 1 column 12"),
        ("{'version': 1}", "key must be a string at line 1 column 2"),
        ('{"version": 01}', "invalid number at line 1 column 14"),
        ('{"version": 1 2}', "expected `,` or `}` at line 1 column 15"),
        ('{"output_targets": ["a\x01"]}', "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 23"),
        ('{"output_targets": ["\\q"]}', "invalid escape at line 1 column 23"),
        ('{"output_targets": ["\\ud800"]}', "lone leading surrogate in hex escape at line 1 column 22"),
        ("nul", "EOF while parsing a value at line 1 column 3"),
        ("nux", "expected ident at line 1 column 3"),
        ("?", "expected value at line 1 column 1"),
        ("{}\n\n  x", "missing field `version` at line 1 column 2"),
    ],
)
def test_syntax_errors_point_at_their_byte(text, message):
    assert rejection(text) == message


def test_trailing_characters_after_a_complete_program():
    text = tp.to_json(prog()) + "\n  }"
    assert rejection(text) == "trailing characters at line 2 column 3"


def test_deep_nesting_is_refused_without_crashing():
    depth = 100_000
    value = "[" * depth + "]" * depth
    text = tp.to_json(prog(tp.set_(tp.dataset("a", where=tp.where_cmp("x", "=", "HOLE"))))).replace('"HOLE"', value)
    message = rejection(text)
    assert message.startswith("recursion limit exceeded")


def test_deep_expressions_within_the_limit_are_read():
    expression = tp.name("x")
    for _ in range(400):
        expression = tp.binary("+", expression, tp.num(1))
    assert_accepted(prog(tp.assign("y", expression)))


def test_text_that_is_not_utf8_cannot_reach_the_reader():
    # A lone surrogate has no UTF-8 form: the payload key itself is refused.
    record_message = rejection('{"version": "\ud800"}')
    assert record_message.startswith("payload.native_program_json must be a string: ")
