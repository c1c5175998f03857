"""Builders for typed programs, so that a test reads like the data step it stands for.

Every record carries every key the reader requires; spans default to a one-character range at the
start of the program. Builders return plain dicts; `to_json` gives the text for the payload.
"""

from __future__ import annotations

import json
from typing import Any, Iterable, Mapping


def span(start=0, end=1, line=1, column=1, end_line=None, end_column=None, source_id="<dsl>"):
    return {
        "start": start,
        "end": end,
        "line": line,
        "column": column,
        "end_line": end_line,
        "end_column": end_column,
        "source_id": source_id,
    }


# ---- expressions --------------------------------------------------------------------------------


def _expr(tag: str, **keys) -> dict:
    node = {"tag": tag, "span": keys.pop("span", None) or span(), "origin": keys.pop("origin", None)}
    node.update(keys)
    return node


def num(lexeme: Any, **kw) -> dict:
    return _expr("literal", kind="numeric", lexeme=str(lexeme), **kw)


def text(value: str, **kw) -> dict:
    return _expr("literal", kind="string", lexeme=value, **kw)


def missing(lexeme: str = ".", **kw) -> dict:
    return _expr("literal", kind="missing", lexeme=lexeme, **kw)


def fmt(lexeme: str, **kw) -> dict:
    return _expr("literal", kind="format", lexeme=lexeme, **kw)


def name(identifier: str, **kw) -> dict:
    return _expr("name", name=identifier, **kw)


def unary(operator: str, operand: dict, **kw) -> dict:
    return _expr("unary", operator=operator, operand=operand, **kw)


def binary(operator: str, left: dict, right: dict, **kw) -> dict:
    return _expr("binary", operator=operator, left=left, right=right, **kw)


def call(function: str, *arguments: dict, **kw) -> dict:
    return _expr("call", name=function, arguments=list(arguments), **kw)


def subscript(base: dict, index: dict, **kw) -> dict:
    return _expr("subscript", base=base, index=index, **kw)


def concat(*parts: dict, **kw) -> dict:
    return _expr("concat", parts=list(parts), **kw)


def deferred_expr(display_text="", error_kind="", native_cause="", where_syntax_summary="", **kw) -> dict:
    return _expr(
        "deferred",
        error_kind=error_kind,
        native_cause=native_cause,
        where_syntax_summary=where_syntax_summary,
        display_text=display_text,
        apply_references=kw.pop("apply_references", []),
        **kw,
    )


# ---- dataset references and options -------------------------------------------------------------


def options(in_var=None, keep=(), drop=(), where=None, rename=None, firstobs=None, obs=None) -> dict:
    return {
        "in_var": in_var,
        "keep_vars": list(keep),
        "drop_vars": list(drop),
        "where_expr": where,
        "rename_map": dict(rename or {}),
        "firstobs": firstobs,
        "obs": obs,
    }


def dataset(dataset_name: str, **opts) -> dict:
    return {"name": dataset_name, "options": options(**opts), "span": span()}


def where_cmp(column: str, operator: str, value: Any) -> dict:
    return {"kind": "comparison", "column": column, "operator": operator, "value": value}


def where_null(column: str, negated=False) -> dict:
    return {"kind": "null", "column": column, "negated": negated}


def where_logical(operator: str, *operands: dict) -> dict:
    return {"kind": "logical", "operator": operator, "operands": list(operands)}


def where_not(operand: dict) -> dict:
    return {"kind": "not", "operand": operand}


# ---- assignment targets and inline actions ------------------------------------------------------


def target(identifier: str) -> dict:
    return {"tag": "name", "name": identifier, "span": span()}


def element(array_name: str, index: dict, delimiter: str = "(") -> dict:
    return {"tag": "array_element", "name": array_name, "delimiter": delimiter, "index": index, "span": span()}


def _as_target(value) -> dict:
    return target(value) if isinstance(value, str) else value


def action(statement: dict) -> dict:
    return {"tag": "statement", "statement": statement}


# ---- statements ---------------------------------------------------------------------------------


def statement(kind: str, payload: dict, display_text: str | None = None, apply_references=(), **kw) -> dict:
    return {
        "kind": kind,
        "payload": payload,
        "display_text": display_text if display_text is not None else kind.lower(),
        "span": kw.pop("span", None) or span(),
        "origin": kw.pop("origin", None),
        "apply_references": list(apply_references),
    }


def data(*outputs: str | dict) -> dict:
    refs = [dataset(o) if isinstance(o, str) else o for o in outputs]
    return statement("DATA", {"tag": "data", "outputs": refs})


def set_(*refs: str | dict, indsname=None, end=None, kind="SET") -> dict:
    datasets = [dataset(r) if isinstance(r, str) else r for r in refs]
    return statement(
        kind,
        {"tag": "source", "refs": datasets, "options": {"indsname_var": indsname, "end_var": end}},
    )


def merge(*refs: str | dict, **kw) -> dict:
    return set_(*refs, kind="MERGE", **kw)


def where(condition: dict) -> dict:
    return statement("WHERE", {"tag": "where", "condition": condition})


def assign(to, value: dict, display_text=None) -> dict:
    return statement("ASSIGN", {"tag": "assign", "target": _as_target(to), "value": value}, display_text)


def sum_(to, increment: dict) -> dict:
    return statement("SUM", {"tag": "sum", "target": _as_target(to), "increment": increment})


def name_list(kind: str, *names: str | dict) -> dict:
    exprs = [name(n) if isinstance(n, str) else n for n in names]
    return statement(kind, {"tag": "name_list", "names": exprs})


def by(*names: str) -> dict:
    return name_list("BY", *names)


def keep(*names: str) -> dict:
    return name_list("KEEP", *names)


def drop(*names: str) -> dict:
    return name_list("DROP", *names)


def retain(*names: str | dict) -> dict:
    return name_list("RETAIN", *names)


def rename(mapping: Mapping[str, str]) -> dict:
    return statement("RENAME", {"tag": "rename", "rename_map": dict(mapping)})


def label() -> dict:
    return statement("LABEL", {"tag": "label"})


def output(*targets: str | dict) -> dict:
    refs = [dataset(t) if isinstance(t, str) else t for t in targets]
    return statement("OUTPUT", {"tag": "output", "targets": refs})


def if_(condition: dict, then=None, is_subset=False, is_then_do=False) -> dict:
    then_action = action(then) if then is not None and "tag" not in then else then
    return statement(
        "IF",
        {"tag": "if", "condition": condition, "then_action": then_action, "is_subset": is_subset,
         "is_then_do": is_then_do},
    )


def else_(then=None, kind="ELSE") -> dict:
    act = action(then) if then is not None and "tag" not in then else then
    return statement(kind, {"tag": "else", "action": act})


def do(loop_var=None, start=None, end=None) -> dict:
    return statement("DO", {"tag": "do", "loop_var": loop_var, "start": start, "end": end})


def array(array_name: str, variables: Iterable[str], declared_size=None, wildcard_size=False,
          character_array=False) -> dict:
    return statement(
        "ARRAY",
        {"tag": "array", "array_name": array_name, "variables": list(variables), "span": span(),
         "declared_size": declared_size, "wildcard_size": wildcard_size, "character_array": character_array},
    )


def simple(kind: str) -> dict:
    """DELETE, STOP, END, RUN and skipped statements: a payload with nothing but its tag."""
    tags = {"DELETE": "delete", "STOP": "stop", "END": "end", "RUN": "run"}
    return statement(kind, {"tag": tags.get(kind, "skipped")})


def deferred_statement(kind: str, display_text="", error_kind="", native_cause="", where_syntax_summary="") -> dict:
    return statement(
        kind,
        {"tag": "deferred", "error_kind": error_kind, "native_cause": native_cause,
         "where_syntax_summary": where_syntax_summary, "span": span(), "display_text": display_text},
    )


# ---- the program --------------------------------------------------------------------------------


def program(*statements: dict, output_targets=None, default_target=None, suppress_implicit_output=False,
            effective_output_options=None, version=1) -> dict:
    if output_targets is None:
        output_targets = [
            ref["name"]
            for s in statements
            if s["payload"].get("tag") == "data"
            for ref in s["payload"]["outputs"]
        ]
    if default_target is None and output_targets:
        default_target = output_targets[0]
    if effective_output_options is None:
        # Option keys must match the targets; default to no options for each declared target.
        effective_output_options = {t: options() for t in output_targets}
    return {
        "version": version,
        "output_targets": list(output_targets),
        "default_target": default_target,
        "suppress_implicit_output": suppress_implicit_output,
        "effective_output_options": dict(effective_output_options or {}),
        "statements": list(statements),
    }


def to_json(document: Mapping) -> str:
    return json.dumps(document)
