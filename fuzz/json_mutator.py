"""Structure-aware mutations of typed-program JSON documents.

A mutation keeps the document well-formed JSON and changes one place in its tree: a value replaced by
one of a set of awkward values or by a copy of another subtree, a key removed or added, a list
element duplicated or removed, a node wrapped in a further level of nesting, a tag or keyword swapped
for another. This reaches the validation, lowering and execution rules far more often than byte
mutations, which mostly break the JSON syntax."""

from __future__ import annotations

import copy
import json
import random

AWKWARD_VALUES = [
    None, True, False, 0, 1, -1, 2**31, 2**63 - 1, 2**63, 2**64 - 1, 2**64, -2**63, -2**63 - 1, 1.5, -0.0,
    1e308, "", " ", "x", "'a'", '"b"', ".", "0", "1.", "-9223372036854775808", "9223372036854775808",
    "ß", "\u0130", "\ud7ff", "\U0001F600", "a\u0000b", "\t", "work.OUT", "WORK. out ", [], {}, [1], {"tag": "x"},
]
TAGS = ["data", "source", "where", "assign", "sum", "name_list", "rename", "label", "output", "if", "else",
        "do", "array", "delete", "stop", "end", "run", "skipped", "deferred", "literal", "name", "unary",
        "binary", "call", "subscript", "concat", "statement", "array_element", "comparison", "null",
        "logical", "not"]
KINDS = ["DATA", "SET", "MERGE", "WHERE", "ASSIGN", "SUM", "IF", "ELSE IF", "ELSE", "DO", "END", "OUTPUT",
         "DELETE", "STOP", "RETAIN", "KEEP", "DROP", "BY", "ARRAY", "RENAME", "LABEL", "RUN", "FORMAT",
         "missing", "string", "numeric", "format", "comparison", "null", "logical", "not"]
KEYS = ["tag", "kind", "span", "origin", "name", "value", "left", "right", "operand", "operator", "arguments",
        "statements", "payload", "lexeme", "extra", "version", "output_targets"]


def _places(node, out, parent=None, key=None):
    out.append((parent, key, node))
    if isinstance(node, dict):
        for k, v in node.items():
            _places(v, out, node, k)
    elif isinstance(node, list):
        for i, v in enumerate(node):
            _places(v, out, node, i)
    return out


def _set(parent, key, value, root):
    if parent is None:
        return value
    parent[key] = value
    return root


def mutate_document(document, rng: random.Random):
    places = _places(document, [])
    parent, key, node = rng.choice(places)
    op = rng.randrange(10)
    if op == 0:
        return _set(parent, key, copy.deepcopy(rng.choice(AWKWARD_VALUES)), document)
    if op == 1:
        donor = rng.choice(places)[2]
        return _set(parent, key, copy.deepcopy(donor), document)
    if op == 2 and isinstance(parent, dict):
        del parent[key]
        return document
    if op == 3 and isinstance(node, dict):
        node[rng.choice(KEYS)] = copy.deepcopy(rng.choice(places)[2])
        return document
    if op == 4 and isinstance(node, list) and node:
        i = rng.randrange(len(node))
        if rng.random() < 0.5:
            node.insert(i, copy.deepcopy(node[i]))
        else:
            del node[i]
        return document
    if op == 5 and isinstance(node, dict) and "tag" in node:
        # A further level of nesting around an expression-like node.
        wrapper = {"tag": "unary", "operator": rng.choice(["not", "-"]), "operand": node,
                   "span": node.get("span"), "origin": None}
        return _set(parent, key, wrapper, document)
    if op == 6 and isinstance(node, str):
        return _set(parent, key, rng.choice(TAGS + KINDS), document)
    if op == 7 and isinstance(node, int) and not isinstance(node, bool):
        return _set(parent, key, rng.choice([node + 1, node - 1, -node, node * 2**32, 0]), document)
    if op == 8 and isinstance(node, str):
        text = node
        position = rng.randrange(len(text) + 1)
        return _set(parent, key, text[:position] + rng.choice(["'", '"', ".", "\\", " ", "\u00e9", "\U0001F600", "X"])
                    + text[position:], document)
    if op == 9 and isinstance(node, list) and node:
        rng.shuffle(node)
        return document
    return _set(parent, key, copy.deepcopy(rng.choice(AWKWARD_VALUES)), document)


def mutate_text(data: bytes, rng: random.Random, rounds: int) -> bytes | None:
    """One to `rounds` tree mutations of a JSON document; None when the bytes are not JSON."""
    try:
        document = json.loads(data)
    except (ValueError, RecursionError):
        return None
    for _ in range(1 + rng.randrange(rounds)):
        document = mutate_document(document, rng)
    return json.dumps(document, ensure_ascii=rng.random() < 0.5).encode("utf-8", "surrogatepass")
