"""Generates whole execute_block payloads (typed program, small Arrow inputs, plan, format catalogue,
apply registry) from a fuzzer's byte stream.

Choices are drawn from a `Choices` reader over the bytes, so that libFuzzer's mutations of the input
move between neighbouring programs. Names come from small pools shared by the columns, the
statements and the options, so that generated programs mostly refer to things that exist and reach
the row loop instead of stopping at the first unknown name.
"""

from __future__ import annotations

import datetime
import decimal

import pyarrow as pa

import engine
import typed_program as tp

COLUMN_NAMES = ["x", "y", "s", "d", "X ", "n", "l", "st"]
NEW_NAMES = ["v", "w", "total", "flag", "x", "s"]
AUTOMATIC_NAMES = ["_N_", "_ERROR_", "first.x", "LAST.x", "ina", "src", "eof"]
DATASETS = ["a", "b"]
TARGETS = ["out", "work.Out2", "other"]

BUILTINS = [
    ("abs", 1, 1), ("apply", 1, 3), ("cat", 0, 3), ("cats", 0, 3), ("catt", 0, 3), ("catx", 1, 4),
    ("ceil", 1, 1), ("cmiss", 0, 3), ("compress", 1, 2), ("countw", 1, 2), ("exp", 1, 1),
    ("find", 2, 4), ("floor", 1, 1), ("hour", 1, 1), ("index", 2, 2), ("input", 2, 2), ("int", 1, 1),
    ("intck", 3, 3), ("lag", 1, 3), ("lead", 1, 3), ("length", 1, 1), ("lengthn", 1, 1), ("log", 1, 2),
    ("lowcase", 1, 1), ("max", 0, 3), ("mdy", 3, 3), ("mean", 0, 3), ("min", 0, 3), ("missing", 1, 1),
    ("mod", 2, 2), ("nmiss", 0, 3), ("pow", 2, 2), ("propcase", 1, 1), ("prxchange", 3, 3),
    ("prxmatch", 2, 2), ("put", 2, 2), ("repeat", 2, 2), ("reverse", 1, 1), ("round", 1, 2),
    ("scan", 2, 3), ("shift", 1, 3), ("sign", 1, 1), ("sqrt", 1, 1), ("strip", 1, 1), ("substr", 2, 3),
    ("sum", 0, 3), ("translate", 3, 3), ("tranwrd", 3, 3), ("trim", 1, 1), ("upcase", 1, 1),
    ("year", 1, 1), ("dim", 1, 1), ("vname", 1, 1), ("__dsl_concat__", 0, 3), ("nosuch", 0, 2),
]

# Mostly the operators the reader accepts; one unknown spelling keeps the refusal path alive.
BINARY_OPERATORS = ["or", "and", "==", "!=", ">", ">=", "<", "<=", "+", "-", "*", "/", "**", "mod"] * 8 + ["||"]
UNARY_OPERATORS = ["not", "-"] * 20 + ["+"]
NUMERIC_LEXEMES = ["0", "1", "-1", "2.5", "3", "7", "-0", ".5", "5.", "20000", "86399.5", "2147483648",
                   "9223372036854775807", "-9223372036854775808", "9223372036854775808", "1000000000000000000000.0"]
BAD_NUMERIC_LEXEMES = ["1e308", "nan", "1.2.3", "18446744073709551616", "+1", ""]
TEXT_VALUES = ["", "a", " padded ", "A,b c", "ß", "é\u0301", "\U0001F600", "(\\d+)", "s/a/b/",
                 "s/(a*)*/x/", "/[/", "x" * 40, "%", "$", "\t\n", "0", "1", "01JAN2020", "12:30:00"]
FORMAT_LEXEMES = ["best12.", "8.2", "$char10.", "z5.", "date9.", "yymmdd10.", "time8.", "$up.",
                  "numfmt.", "e10.", "comma10.2", "dollar8.", "percent5.", "$", "", "w.d", "32767."]
WHERE_OPERATORS = ["=", "==", "!=", ">", ">=", "<", "<="] * 2 + ["like"]


class Choices:
    """Reads decisions from the fuzzer's bytes; once they run out every decision takes its first option
    and every chance is refused."""

    def __init__(self, data: bytes):
        self.data = data
        self.pos = 0

    def byte(self) -> int:
        if self.pos >= len(self.data):
            return 0
        value = self.data[self.pos]
        self.pos += 1
        return value

    def below(self, n: int) -> int:
        if n <= 1:
            return 0
        if n <= 256:
            return self.byte() % n
        return (self.byte() << 8 | self.byte()) % n

    def pick(self, options):
        return options[self.below(len(options))]

    def chance(self, in_256: int) -> bool:
        return not self.exhausted() and self.byte() < in_256

    def exhausted(self) -> bool:
        return self.pos >= len(self.data)


# ---- inputs -----------------------------------------------------------------------------------------

EXTREME_TYPES = [pa.int64(), pa.uint64(), pa.int32(), pa.timestamp("s"), pa.timestamp("ns", tz="UTC"),
                 pa.timestamp("ms", tz="+05:30"), pa.date32(), pa.date64(), pa.time32("s"), pa.time64("ns"),
                 pa.duration("s"), pa.float32(), pa.float16()]
EXTREME_INTEGERS = [0, 1, -1, 2**31 - 1, -2**31, 2**53 + 1, 2**63 - 1, -2**63, 86400, -86400 * 1000]


def _extreme_column(c: Choices, rows: int) -> pa.Array:
    """Values at the ends of their types' ranges, where conversions to dates, times and numbers overflow."""
    dtype = c.pick(EXTREME_TYPES)
    values = [None if c.chance(30) else c.pick(EXTREME_INTEGERS) for _ in range(rows)]
    if pa.types.is_unsigned_integer(dtype):
        return pa.array([None if v is None else v % 2**64 for v in values], dtype)
    if pa.types.is_time(dtype):
        # Arrow requires a time of day to lie within the day: keep the values valid, at its two ends.
        per_day = 86400 * {"s": 1, "ms": 10**3, "us": 10**6, "ns": 10**9}[dtype.unit]
        values = [None if v is None else v % per_day if v % 2 == 0 else per_day - 1 for v in values]
    if pa.types.is_floating(dtype):
        return pa.array([None if v is None else float(v) for v in values], pa.float64()).cast(dtype, safe=False)
    if pa.types.is_int32(dtype) or pa.types.is_date32(dtype) or pa.types.is_time32(dtype):
        values = [None if v is None else max(-2**31, min(2**31 - 1, v)) for v in values]
        storage = pa.array(values, pa.int32())
    else:
        storage = pa.array(values, pa.int64())
    return storage.view(dtype) if storage.type != dtype else storage


def _column(c: Choices, rows: int) -> pa.Array:
    kind = c.below(16)
    if kind == 14:
        return _extreme_column(c, rows)
    if kind == 15:
        digits = c.pick([1, 18, 38])
        return pa.array([None if c.chance(40) else decimal.Decimal(c.pick(["9" * digits, "-" + "9" * digits, "0"]))
                         for _ in range(rows)], pa.decimal128(38, 0))
    def maybe(values):
        return [None if c.chance(40) else v for v in values]
    if kind == 0:
        return pa.array(maybe([c.pick([0, 1, -1, 7, 2**62, -2**63]) for _ in range(rows)]), pa.int64())
    if kind == 1:
        return pa.array(maybe([c.pick([0.0, 1.5, -2.0, float("nan"), float("inf"), 1e-300, 3.0])
                               for _ in range(rows)]), pa.float64())
    if kind == 2:
        return pa.array(maybe([c.pick(TEXT_VALUES) for _ in range(rows)]), pa.string())
    if kind == 3:
        return pa.array(maybe([c.chance(128) for _ in range(rows)]), pa.bool_())
    if kind == 4:
        return pa.array(maybe([datetime.date(1960, 1, 1) + datetime.timedelta(days=c.below(40000))
                               for _ in range(rows)]), pa.date32())
    if kind == 5:
        return pa.array(maybe([c.below(86400) * 10**6 for _ in range(rows)]), pa.timestamp("us"))
    if kind == 6:
        return pa.array(maybe([decimal.Decimal(c.pick(["1.25", "-0.01", "99999.99", "0"])) for _ in range(rows)]),
                        pa.decimal128(7, 2))
    if kind == 7:
        return pa.array(maybe([[c.below(5)] * c.below(3) for _ in range(rows)]), pa.list_(pa.int64()))
    if kind == 8:
        return pa.array(maybe([{"p": c.below(9), "q": c.pick(["a", "b"])} for _ in range(rows)]),
                        pa.struct([("p", pa.int64()), ("q", pa.string())]))
    if kind == 9:
        return pa.array(maybe([c.pick(["u", "v", "w"]) for _ in range(rows)]),
                        pa.dictionary(pa.int8(), pa.string()))
    if kind == 10:
        return pa.nulls(rows)
    if kind == 11:
        return pa.array(maybe([c.below(86400) for _ in range(rows)]), pa.time32("s"))
    if kind == 12:
        return pa.array(maybe([c.pick([0, 1, 255]) for _ in range(rows)]), pa.uint8())
    return pa.array(maybe([c.pick(TEXT_VALUES) for _ in range(rows)]), pa.large_string())


def generate_table(c: Choices) -> pa.Table:
    rows = c.below(5)
    names = []
    for _ in range(1 + c.below(4)):
        name = c.pick(COLUMN_NAMES)
        if name not in names:
            names.append(name)
    return pa.table({name: _column(c, rows) for name in names})


# ---- expressions ------------------------------------------------------------------------------------

def generate_expression(c: Choices, depth: int = 0) -> dict:
    kind = c.below(11) if depth < 4 else c.below(4)
    if kind == 0:
        return tp.num(c.pick(BAD_NUMERIC_LEXEMES if c.chance(6) else NUMERIC_LEXEMES))
    if kind == 1:
        return tp.text(_quoted(c, c.pick(TEXT_VALUES)))
    if kind == 2:
        return tp.name(c.pick(COLUMN_NAMES + NEW_NAMES + AUTOMATIC_NAMES))
    if kind == 3:
        if c.chance(6):
            return tp.missing("._")
        return c.pick([tp.missing(), tp.fmt(c.pick(FORMAT_LEXEMES))])
    if kind in (4, 5):
        return tp.binary(c.pick(BINARY_OPERATORS), generate_expression(c, depth + 1),
                         generate_expression(c, depth + 1))
    if kind == 6:
        return tp.unary(c.pick(UNARY_OPERATORS), generate_expression(c, depth + 1))
    if kind in (7, 8):
        function, low, high = c.pick(BUILTINS)
        count = low + c.below(high - low + 2)  # sometimes one too many
        arguments = [_argument(c, function, i, depth) for i in range(count)]
        return tp.call(c.pick([function, function.upper()]), *arguments)
    if kind == 9:
        return tp.subscript(tp.name(c.pick(["arr", "nums", "x"])), generate_expression(c, depth + 1))
    return tp.concat(*[generate_expression(c, depth + 1) for _ in range(2 + c.below(2))])


def _argument(c: Choices, function: str, index: int, depth: int) -> dict:
    if function in ("put", "input") and index == 1:
        return tp.fmt(c.pick(FORMAT_LEXEMES))
    if function in ("lag", "lead", "shift") and index == 0 and c.chance(128):
        return tp.text(_quoted(c, c.pick(COLUMN_NAMES + NEW_NAMES)))
    if function == "apply" and index == 0:
        return tp.text(_quoted(c, c.pick(["twice", "boom", "odd", "missing_fn"])))
    if function in ("dim", "vname"):
        return c.pick([tp.name("arr"), tp.subscript(tp.name("arr"), tp.num(c.pick(["1", "2", "0", "9"])))])
    return generate_expression(c, depth + 1)


def _quoted(c: Choices, value: str) -> str:
    if c.chance(3):
        return value  # unquoted: refused by lowering
    quote = c.pick(["'", '"'])
    return quote + value + quote


def generate_where_tree(c: Choices, depth: int = 0):
    kind = c.below(4) if depth < 3 else c.below(2)
    column = c.pick(COLUMN_NAMES + ["zz"])
    if kind == 0:
        value = c.pick([0, 1, 2.5, "a", None, True, [1, 2], {"bad": 1}, 2**70])
        return tp.where_cmp(column, c.pick(WHERE_OPERATORS), value)
    if kind == 1:
        return tp.where_null(column, c.chance(128))
    if kind == 2:
        return tp.where_logical(c.pick(["and", "or"] * 8 + ["xor"]),
                                *[generate_where_tree(c, depth + 1) for _ in range(c.below(3))])
    return tp.where_not(generate_where_tree(c, depth + 1))


def _options(c: Choices) -> dict:
    opts = {}
    if c.chance(60):
        opts["in_var"] = "ina"
    if c.chance(40):
        opts["keep"] = [c.pick(COLUMN_NAMES + NEW_NAMES) for _ in range(1 + c.below(2))]
    if c.chance(40):
        opts["drop"] = [c.pick(COLUMN_NAMES + NEW_NAMES)]
    if c.chance(40):
        opts["where"] = generate_where_tree(c)
    if c.chance(40):
        opts["rename"] = {c.pick(COLUMN_NAMES): c.pick(NEW_NAMES)}
    if c.chance(40):
        opts["firstobs"] = c.pick([0, 1, 2, 9223372036854775807])
    if c.chance(40):
        opts["obs"] = c.pick([0, 1, 3, 9223372036854775807])
    return opts


def _set_options(c: Choices) -> dict:
    # Input options other than IN= are refused before the row loop: keep them rare.
    if c.chance(12):
        return _options(c)
    return {"in_var": "ina"} if c.chance(100) else {}


# ---- statements -------------------------------------------------------------------------------------

def _target(c: Choices):
    if c.chance(40):
        return tp.element(c.pick(["arr", "nums"]), generate_expression(c, 2), c.pick(["(", "[", "{"]))
    return c.pick(NEW_NAMES + COLUMN_NAMES[:3])


def generate_statement(c: Choices, depth: int = 0) -> list[dict]:
    kind = c.below(20)
    if kind <= 5:
        return [tp.assign(_target(c), generate_expression(c))]
    if kind == 6:
        return [tp.sum_(_target(c), generate_expression(c))]
    if kind in (7, 8):
        then = None
        if c.chance(180):
            then = c.pick([tp.assign(c.pick(NEW_NAMES), generate_expression(c, 2)), tp.simple("DELETE"),
                           tp.simple("STOP"), tp.output(c.pick(TARGETS)), tp.sum_(c.pick(NEW_NAMES), tp.num("1")),
                           tp.simple("RUN")])
        statements = [tp.if_(generate_expression(c), then=then, is_subset=then is None and c.chance(128))]
        if c.chance(100):
            statements.append(tp.else_(tp.assign(c.pick(NEW_NAMES), generate_expression(c, 2))))
        return statements
    if kind == 9 and depth < 3:
        body = [s for _ in range(c.below(3)) for s in generate_statement(c, depth + 1)]
        if c.chance(128):
            head = tp.do("i", generate_expression(c, 3), tp.num(c.pick(["3", "0", "-1", "200", "."])))
        else:
            head = tp.if_(generate_expression(c, 2), is_then_do=True)
        ending = [] if c.chance(20) else [tp.simple("END")]
        return [head, *body, *ending]
    if kind == 10:
        return [tp.output(*[c.pick(TARGETS) for _ in range(c.below(3))])]
    if kind == 11:
        return [tp.simple(c.pick(["DELETE", "STOP", "END", "RUN"] * 4 + ["FORMAT"]))]
    if kind == 12:
        return [tp.retain(*[c.pick(COLUMN_NAMES + NEW_NAMES) for _ in range(1 + c.below(2))])]
    if kind == 13:
        return [c.pick([tp.keep, tp.drop])(*[c.pick(COLUMN_NAMES + NEW_NAMES) for _ in range(1 + c.below(2))])]
    if kind == 14:
        return [tp.rename({c.pick(COLUMN_NAMES + NEW_NAMES): c.pick(NEW_NAMES)})]
    if kind == 15:
        return [tp.by(*[c.pick(COLUMN_NAMES) for _ in range(1 + c.below(2))])]
    if kind == 16:
        variables = [c.pick(COLUMN_NAMES + NEW_NAMES) for _ in range(c.below(4))]
        return [tp.array(c.pick(["arr", "nums"]), variables, declared_size=c.pick([None, 0, 2, 3]),
                         wildcard_size=c.chance(30), character_array=c.chance(60))]
    if kind == 17:
        return [tp.where(generate_expression(c))]
    if kind == 18:
        return [tp.label()]
    return [tp.deferred_statement(c.pick(["ASSIGN", "DO", "IF", "SELECT"]), display_text="x = ?",
                                  native_cause="unsupported expression")]


def generate_program(c: Choices) -> tuple[dict, list[str]]:
    targets = [TARGETS[0]] + [t for t in TARGETS[1:] if c.chance(60)]
    refs = [tp.dataset(DATASETS[0], **_set_options(c))]
    if c.chance(80):
        refs.append(tp.dataset(c.pick(DATASETS), **_set_options(c)))
    statements = [tp.data(*[tp.dataset(t, **(_options(c) if c.chance(50) else {})) for t in targets]),
                  tp.set_(*refs, indsname="src" if c.chance(80) else None, end="eof" if c.chance(80) else None)]
    while len(statements) < 14 and not c.exhausted() and c.chance(220):
        statements.extend(generate_statement(c))
    statements.append(tp.simple("RUN"))
    document = tp.program(*statements, suppress_implicit_output=c.chance(30))
    if c.chance(30):
        document["effective_output_options"] = {t: tp.options(**_options(c)) for t in targets}
    return document, [ref["name"] for ref in refs]


# ---- the rest of the payload ------------------------------------------------------------------------

class OddValue:
    """An apply() result that converts to no scalar."""


def _apply_registry() -> dict:
    def boom(*args):
        raise ArithmeticError("boom")

    return {
        "twice": lambda *args: [a * 2 if isinstance(a, (int, float)) else a for a in args][:1][0] if args else None,
        "boom": boom,
        "odd": lambda *args: OddValue(),
    }


FORMAT_CATALOG = {
    "formats": {
        "numeric": {"numfmt": {1.0: "one", 2.0: "two", float("nan"): "nan"}},
        "character": {"up": {"a": "A", "": "blank"}, "char10": {"x": "ex"}},
    },
    "informats": {"numfmt": {"one": 1, "two": 2.0}},
}


def generate_payload(data: bytes) -> dict:
    c = Choices(data)
    document, dataset_names = generate_program(c)
    inputs = {}
    for name in dict.fromkeys(dataset_names):
        if not c.chance(6):
            inputs[name] = generate_table(c)
    plan = {"row_loop_plan": engine.row_loop_plan(c.pick(["engine", "auto", "python"]))}
    if c.chance(20):
        plan["row_loop_plan"]["where_mode"] = "shared_pre_row_filter"
    if c.chance(60):
        plan["output_handoff_plan"] = _handoff_plan(c, document["output_targets"])
    result = engine.payload(document, inputs, preparation_kind=c.pick(["none"] * 14 + ["prepared_set", "prepared_merge"]),
                            execution_plan=plan)
    if c.chance(128):
        result["format_catalog_payload"] = FORMAT_CATALOG
    if c.chance(128):
        result["apply_registry"] = _apply_registry()
    return result


def _handoff_plan(c: Choices, targets: list[str]) -> dict:
    plan = {"projected_columns_by_target": {}, "rename_map_by_target": {}, "type_expectations_by_target": {}}
    for target in targets:
        if c.chance(128):
            plan["projected_columns_by_target"][target] = [c.pick(COLUMN_NAMES + NEW_NAMES) for _ in range(c.below(4))]
        if c.chance(60):
            plan["rename_map_by_target"][target] = {c.pick(COLUMN_NAMES + NEW_NAMES): c.pick(NEW_NAMES)}
        if c.chance(60):
            plan["type_expectations_by_target"][target] = {
                c.pick(NEW_NAMES): c.pick(["float64", "string", "int64", "bool", "date32", "timestamp[us]",
                                           "time64[us]", "decimal128(10, 2)", "nonsense"])}
    return plan
