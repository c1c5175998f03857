"""Validation of the typed program: the version check and every structural rule, with the path of
the offending node, as the caller of execute_block sees them."""

import copy

import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic

PREFIX = "Engine native parser/runtime failed to deserialize AST payload: "


def run(document):
    text = document if isinstance(document, str) else tp.to_json(document)
    return vantrel_native.execute_block({"native_program_json": text})


def rejection(document) -> str:
    """The reader's or validator's text for a refused program."""
    record = only_diagnostic(run(document))
    assert record["code"] == "PARSE_ENGINE_AST_DESERIALIZE_FAILED"
    assert record["location"] == "ast"
    assert record["message"].startswith(PREFIX)
    return record["message"][len(PREFIX):]


def assert_accepted(document):
    # The payload carries nothing but the program, so a later stage refuses the call (no SET statement,
    # or no preparation kind); it must not be the reader, the validator or lowering.
    try:
        result = run(document)
    except ValueError as error:
        assert str(error) == "payload.preparation_kind is required"
        return
    record = only_diagnostic(result)
    assert record["code"] != "PARSE_ENGINE_AST_DESERIALIZE_FAILED", record["message"]


def bad_span(**fields):
    return tp.span(**{"start": 0, "end": 1, "line": 1, "column": 1, **fields})


def prog(*statements, **kw):
    return tp.program(tp.data("out"), *statements, **kw)


# ---- version ------------------------------------------------------------------------------------


@pytest.mark.parametrize("version", [0, 2, 4294967295])
def test_only_version_one_is_read(version):
    assert rejection(prog(version=version)) == f"unsupported typed payload version {version}; expected 1"


def test_version_is_checked_after_the_whole_document_is_read():
    document = prog(version=2)
    document["statements"][0]["comment"] = "x"
    assert rejection(document).startswith("unknown field `comment`")


# ---- output targets and their options ------------------------------------------------------------


def test_targets_and_option_keys_meet_in_their_dataset_key():
    assert_accepted(tp.program(tp.data("work.out"), output_targets=["work.out", " OUT", "Out\t"],
                               effective_output_options={"OUT": tp.options()}))


def test_non_ascii_names_are_upper_cased_fully():
    assert_accepted(tp.program(output_targets=["stra\u00dfe", "\u00a0Work.x"],
                               effective_output_options={"STRASSE": tp.options(), "X": tp.options()}))


def test_option_keys_that_normalise_alike_name_the_later_key_in_byte_order():
    document = tp.program(output_targets=["out"],
                          effective_output_options={"out": tp.options(), "WORK.OUT": tp.options()})
    assert rejection(document) == 'effective output option keys contain a normalized duplicate: "out"'


def test_a_work_prefix_is_removed_only_once_and_only_when_leading():
    document = tp.program(output_targets=["WORK.WORK.A"], effective_output_options={"work.a": tp.options()})
    assert rejection(document) == "normalized output option keys must match normalized output targets"


@pytest.mark.parametrize(
    "targets, option_keys",
    [(["a", "b"], ["a"]), (["a"], ["a", "b"]), ([], ["a"]), (["a"], [])],
    ids=["target-without-options", "options-without-target", "no-targets", "no-options"],
)
def test_option_keys_must_match_targets(targets, option_keys):
    document = tp.program(output_targets=targets, effective_output_options={k: tp.options() for k in option_keys})
    assert rejection(document) == "normalized output option keys must match normalized output targets"


def test_option_entries_are_validated_in_key_order_with_the_quoted_key():
    bad = tp.options(where=tp.where_cmp("x", "=", None))
    document = tp.program(output_targets=["b", 'a"\n'],
                          effective_output_options={"b": bad, 'a"\n': copy.deepcopy(bad)})
    assert rejection(document) == 'effective_output_options["a\\"\\n"].where_expr.value must be a JSON scalar'


# ---- spans -----------------------------------------------------------------------------------------

SPAN_CASES = [
    (bad_span(start=5, end=4, line=0), "{p}.end must not precede {p}.start"),
    (bad_span(line=0), "{p}.line and {p}.column are 1-based"),
    (bad_span(column=0), "{p}.line and {p}.column are 1-based"),
    (bad_span(end_line=0), "{p}.end_line and {p}.end_column are 1-based"),
    (bad_span(end_line=None, end_column=0), "{p}.end_line and {p}.end_column are 1-based"),
]


@pytest.mark.parametrize("bad, template", SPAN_CASES)
def test_span_rules_in_order(bad, template):
    statement = tp.simple("RUN")
    statement["span"] = bad
    assert rejection(prog(tp.simple("RUN"), tp.simple("RUN"), statement)) == template.format(p="statements[3].span")


def test_zero_width_span_with_end_position_passes():
    statement = tp.simple("RUN")
    statement["span"] = bad_span(start=3, end=3, end_line=1, end_column=4)
    assert_accepted(prog(statement))


def with_span(node, key="span"):
    node[key] = bad_span(line=0)
    return node


def with_payload_span(statement):
    statement["payload"]["span"] = bad_span(line=0)
    return statement


def span_message(path):
    return f"{path}.line and {path}.column are 1-based"


def apply_ref(call_span=None, owner_span=None):
    return {"target": "f", "call_span": call_span or tp.span(), "owner_span": owner_span or tp.span()}


# Each case: a statement with one bad span somewhere, and the path the message must name.
NODE_PATH_CASES = [
    ("statement origin", with_span(tp.simple("RUN"), "origin"), "statements[1].origin"),
    ("apply call span",
     tp.statement("RUN", {"tag": "run"}, apply_references=[apply_ref(), apply_ref(call_span=bad_span(line=0))]),
     "statements[1].apply_references[1].call_span"),
    ("apply owner span",
     tp.statement("RUN", {"tag": "run"}, apply_references=[apply_ref(owner_span=bad_span(line=0))]),
     "statements[1].apply_references[0].owner_span"),
    ("data reference span", tp.data("out", with_span(tp.dataset("out2"))), "statements[1].payload[1].span"),
    ("output reference span", tp.output(with_span(tp.dataset("out"))), "statements[1].payload[0].span"),
    ("set reference span", tp.set_("a", with_span(tp.dataset("b"))), "statements[1].payload.refs[1].span"),
    ("where condition", tp.where(with_span(tp.name("x"))), "statements[1].payload.condition.span"),
    ("where origin", tp.where(with_span(tp.name("x"), "origin")), "statements[1].payload.condition.origin"),
    ("assign target", tp.assign(with_span(tp.target("x")), tp.name("y")), "statements[1].payload.target.span"),
    ("assign element index", tp.assign(tp.element("a", with_span(tp.num(1))), tp.name("y")),
     "statements[1].payload.target.index.span"),
    ("assign element span", tp.assign(with_span(tp.element("a", tp.num(1))), tp.name("y")),
     "statements[1].payload.target.span"),
    ("assign value", tp.assign("x", with_span(tp.name("y"))), "statements[1].payload.value.span"),
    ("sum target", tp.sum_(with_span(tp.target("x")), tp.num(1)), "statements[1].payload.target.span"),
    ("sum increment", tp.sum_("x", with_span(tp.num(1))), "statements[1].payload.increment.span"),
    ("name list entry", tp.retain("a", with_span(tp.name("b"))), "statements[1].payload.names[1].span"),
    ("if condition", tp.if_(with_span(tp.name("x"))), "statements[1].payload.condition.span"),
    ("if then statement", tp.if_(tp.name("x"), with_span(tp.simple("STOP"))),
     "statements[1].payload.then_action.statement.span"),
    ("if then deferred",
     tp.if_(tp.name("x"), {"tag": "deferred", "error_kind": "", "native_cause": "", "where_syntax_summary": "",
                           "span": bad_span(line=0), "display_text": ""}),
     "statements[1].payload.then_action.span"),
    ("else action", tp.else_(with_span(tp.simple("DELETE"))), "statements[1].payload.action.statement.span"),
    ("nested else if", tp.else_(tp.if_(tp.name("x"), tp.assign("y", with_span(tp.num(1)))), kind="ELSE"),
     "statements[1].payload.action.statement.payload.then_action.statement.payload.value.span"),
    ("do start", tp.do("i", with_span(tp.num(1)), tp.num(2)), "statements[1].payload.start.span"),
    ("do end", tp.do("i", tp.num(1), with_span(tp.num(2))), "statements[1].payload.end.span"),
    ("array span", with_payload_span(tp.array("a", ["x"])), "statements[1].payload.span"),
    ("deferred statement", with_payload_span(tp.deferred_statement("SET")), "statements[1].payload.span"),
    ("unary operand", tp.assign("x", tp.unary("-", with_span(tp.num(1)))), "statements[1].payload.value.operand.span"),
    ("binary left", tp.assign("x", tp.binary("+", with_span(tp.num(1)), tp.num(2))),
     "statements[1].payload.value.left.span"),
    ("binary right", tp.assign("x", tp.binary("+", tp.num(1), with_span(tp.num(2)))),
     "statements[1].payload.value.right.span"),
    ("call argument", tp.assign("x", tp.call("f", tp.num(1), with_span(tp.num(2)))),
     "statements[1].payload.value.arguments[1].span"),
    ("subscript base", tp.assign("x", tp.subscript(with_span(tp.name("a")), tp.num(1))),
     "statements[1].payload.value.base.span"),
    ("subscript index", tp.assign("x", tp.subscript(tp.name("a"), with_span(tp.num(1)))),
     "statements[1].payload.value.index.span"),
    ("concat part", tp.assign("x", tp.concat(tp.name("a"), tp.name("b"), with_span(tp.name("c")))),
     "statements[1].payload.value.parts[2].span"),
    ("deferred expression apply reference",
     tp.assign("x", tp.deferred_expr(apply_references=[apply_ref(owner_span=bad_span(line=0))])),
     "statements[1].payload.value.apply_references[0].owner_span"),
]


@pytest.mark.parametrize("statement, path", [c[1:] for c in NODE_PATH_CASES], ids=[c[0] for c in NODE_PATH_CASES])
def test_paths_name_the_offending_node(statement, path):
    assert rejection(prog(statement)) == span_message(path)


# ---- statement kinds and payload tags -------------------------------------------------------------


def test_statement_kinds_are_exact_and_case_sensitive():
    statement = tp.simple("RUN")
    statement["kind"] = "run"
    assert rejection(prog(statement)) == 'statements[1].kind has unknown statement kind "run"'


def test_a_kind_with_a_foreign_payload_names_both_tags():
    statement = tp.statement("SET", {"tag": "data", "outputs": []})
    assert rejection(prog(statement)) == 'statements[1].payload.tag is "data"; statement kind "SET" requires "source"'


@pytest.mark.parametrize("kind", ["SET", "WHERE", "ELSE IF", "RUN", "SKIPPED"])
def test_a_deferred_payload_stands_for_any_kind(kind):
    assert_accepted(prog(tp.deferred_statement(kind, native_cause="later")))


def test_every_kind_accepts_its_own_payload():
    statements = [
        tp.set_("a"), tp.merge("a", "b"), tp.where(tp.name("x")), tp.assign("x", tp.num(1)), tp.sum_("x", tp.num(1)),
        tp.by("a"), tp.keep("a"), tp.drop("a"), tp.retain("a"), tp.label(), tp.simple("SKIPPED"),
        tp.rename({"a": "b"}), tp.output("out"), tp.if_(tp.name("x"), tp.simple("STOP")),
        tp.else_(tp.simple("DELETE")), tp.do(), tp.array("arr", ["a", "b"], declared_size=2), tp.simple("END"),
        tp.simple("RUN"),
    ]
    else_if = tp.if_(tp.name("y"))
    else_if["kind"] = "ELSE IF"
    assert_accepted(prog(*statements, else_if))


def test_kind_checked_after_spans_and_before_the_payload():
    statement = tp.statement("SET", {"tag": "data", "outputs": []}, span=bad_span(line=0))
    assert rejection(prog(statement)) == span_message("statements[1].span")
    unknown = tp.where(with_span(tp.name("x")))
    unknown["kind"] = "WHEREVER"
    assert rejection(prog(unknown)) == 'statements[1].kind has unknown statement kind "WHEREVER"'


def test_nested_statements_are_checked_in_full():
    nested = tp.statement("STOP", {"tag": "delete"})
    assert rejection(prog(tp.if_(tp.name("x"), nested))) == (
        'statements[1].payload.then_action.statement.payload.tag is "delete"; statement kind "STOP" requires "stop"'
    )


# ---- structural rules -------------------------------------------------------------------------------


def test_sum_target_must_be_a_name_but_its_index_is_checked_first():
    assert rejection(prog(tp.sum_(tp.element("a", tp.num(1)), tp.num(1)))) == (
        "statements[1].payload.target must use the name variant for SUM"
    )
    assert rejection(prog(tp.sum_(tp.element("a", with_span(tp.num(1))), tp.num(1)))) == span_message(
        "statements[1].payload.target.index.span"
    )


def test_name_lists_hold_only_names():
    assert rejection(prog(tp.retain("a", tp.num(1)))) == (
        "statements[1].payload.names[1] must use the name expression variant"
    )
    assert_accepted(prog(tp.retain("a", "b", "true")))


@pytest.mark.parametrize(
    "loop_var, start, end, accepted",
    [
        (None, None, None, True),
        ("i", tp.num(1), tp.num(3), True),
        ("i", None, None, False),
        (None, tp.num(1), tp.num(3), False),
        ("i", tp.num(1), None, False),
    ],
)
def test_do_loop_parts_come_together(loop_var, start, end, accepted):
    document = prog(tp.do(loop_var, start, end))
    if accepted:
        assert_accepted(document)
    else:
        assert rejection(document) == (
            "statements[1].payload DO loop variable and bounds must be all present or all null"
        )


def test_concatenation_needs_two_parts():
    assert rejection(prog(tp.assign("x", tp.concat(tp.name("a"))))) == (
        "statements[1].payload.value.parts must contain at least two expressions"
    )
    assert rejection(prog(tp.assign("x", tp.concat()))) == (
        "statements[1].payload.value.parts must contain at least two expressions"
    )
    assert_accepted(prog(tp.assign("x", tp.concat(tp.name("a"), tp.name("b")))))


# ---- WHERE= conditions ------------------------------------------------------------------------------


def where_option_program(condition, where_on="set"):
    ref = tp.dataset("a", where=condition)
    if where_on == "set":
        return prog(tp.set_(tp.dataset("z"), ref))
    return tp.program(tp.data(tp.dataset("out", where=condition)))


@pytest.mark.parametrize("value", [True, 0, -7, 18446744073709551615, 1.5, "", "text"])
def test_where_comparison_values_may_be_scalars(value):
    assert_accepted(where_option_program(tp.where_cmp("x", "=", value)))


@pytest.mark.parametrize("value", [None, [], [1], {}, {"a": 1}])
def test_where_comparison_values_must_be_scalars(value):
    assert rejection(where_option_program(tp.where_cmp("x", "==", value))) == (
        "statements[1].payload.refs[1].options.where_expr.value must be a JSON scalar"
    )


def test_where_tree_paths():
    condition = tp.where_not(tp.where_logical("or", tp.where_null("x"), tp.where_logical("and")))
    assert rejection(where_option_program(condition, where_on="data")) == (
        "statements[0].payload[0].options.where_expr.operand.operands[1].operands must not be empty for a logical "
        "WHERE expression"
    )
    nested = tp.where_logical("and", tp.where_cmp("x", "<", 1), tp.where_not(tp.where_cmp("y", ">=", [])))
    assert rejection(where_option_program(nested)) == (
        "statements[1].payload.refs[1].options.where_expr.operands[1].operand.value must be a JSON scalar"
    )


def test_option_entries_are_checked_before_statements():
    document = tp.program(tp.data("out"), tp.where(with_span(tp.name("x"))),
                          effective_output_options={"out": tp.options(where=tp.where_logical("and"))})
    assert rejection(document) == (
        'effective_output_options["out"].where_expr.operands must not be empty for a logical WHERE expression'
    )


def test_the_first_failing_statement_wins():
    document = prog(tp.assign("x", tp.concat(tp.name("a"))), tp.where(with_span(tp.name("x"))))
    assert rejection(document).startswith("statements[1].")
