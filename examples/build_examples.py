"""Writes the typed program of every example (program.json) from its source text.

The typed programs are what a front end would produce from each example's source.txt; they are
written here with the builders of tests/typed_program.py. Statement and dataset spans point into
source.txt, so that diagnostics can be drawn over it.

    python3 examples/build_examples.py              # rewrite examples/*/program.json and example.json
    python3 examples/build_examples.py OUT_DIR      # write them under OUT_DIR instead
    python3 examples/build_examples.py --expected   # record each example's output as expected.json

expected.json is what tests/test_usability_examples.py checks every run against; review a recorded
output by hand before committing it.
"""

from __future__ import annotations

import json
import sys
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))

import typed_program as tp  # noqa: E402


class Located:
    """Places statements and dataset references at their text in the source, in source order."""

    def __init__(self, source: str):
        self.source = source
        self.position = 0

    def span(self, start: int, end: int) -> dict:
        def line_column(offset: int) -> tuple[int, int]:
            line = self.source.count("\n", 0, offset) + 1
            return line, offset - (self.source.rfind("\n", 0, offset) + 1) + 1

        line, column = line_column(start)
        end_line, end_column = line_column(end)
        return tp.span(start, end, line, column, end_line, end_column)

    def statement(self, text: str, statement: dict) -> dict:
        start = self.source.index(text, self.position)
        self.position = start + len(text)
        span = self.span(start, start + len(text))
        statement["span"] = span
        statement["display_text"] = text
        # Expressions and nested statements carry their statement's range: a message about one of
        # them then quotes the whole statement.
        _spread_span(statement["payload"], span, text)
        for key in ("refs", "outputs", "targets"):
            for ref in statement["payload"].get(key, []):
                ref_start = self.source.index(ref["name"], start)
                ref["span"] = self.span(ref_start, ref_start + len(ref["name"]))
        return statement

    def statements(self, *pairs: tuple[str, dict]) -> list[dict]:
        return [self.statement(text, statement) for text, statement in pairs]


def _spread_span(node, span: dict, display_text: str) -> None:
    if isinstance(node, dict):
        if "kind" in node and "payload" in node:
            node["span"] = span
            node["display_text"] = display_text
        elif "tag" in node and "span" in node:
            node["span"] = span
        for value in node.values():
            _spread_span(value, span, display_text)
    elif isinstance(node, list):
        for value in node:
            _spread_span(value, span, display_text)


def program(*statements: dict, **keywords) -> dict:
    """The program with its output datasets declared by their bare names (work.out is declared as
    out), as OUTPUT statements find them; dataset options are keyed the same way."""
    targets = [_bare(ref["name"]) for s in statements if s["kind"] == "DATA" for ref in s["payload"]["outputs"]]
    options = {_bare(name): value for name, value in keywords.pop("effective_output_options", {}).items()}
    options = {target: options.get(target, tp.options()) for target in targets}
    return tp.program(*statements, output_targets=targets, effective_output_options=options, **keywords)


def _bare(name: str) -> str:
    name = name.strip()
    return name[5:] if name.upper().startswith("WORK.") else name


def call(name: str, *arguments: dict) -> dict:
    return tp.call(name, *arguments)


def text(value: str) -> dict:
    return tp.text(f"'{value}'")


# ---- the examples -------------------------------------------------------------------------------


def by_group_totals(source: str) -> dict:
    at = Located(source)
    first = tp.name("first.region")
    statements = at.statements(
        ("data work.region_totals;", tp.data("work.region_totals")),
        ("set work.sales;", tp.set_("work.sales")),
        ("by region;", tp.by("region")),
        ("retain total_amount;", tp.retain("total_amount")),
        ("if first.region then do;", tp.if_(first, tp.do(), is_then_do=True)),
        ("total_amount = 0;", tp.assign("total_amount", tp.num(0))),
        ("orders = 0;", tp.assign("orders", tp.num(0))),
        ("end;", tp.simple("END")),
        ("total_amount = total_amount + amount;",
         tp.assign("total_amount", tp.binary("+", tp.name("total_amount"), tp.name("amount")))),
        ("orders + 1;", tp.sum_("orders", tp.num(1))),
        ("if last.region then output;", tp.if_(tp.name("last.region"), tp.output())),
        ("keep region orders total_amount;", tp.keep("region", "orders", "total_amount")),
        ("run;", tp.simple("RUN")),
    )
    return program(*statements, suppress_implicit_output=True)


def multiple_outputs(source: str) -> dict:
    at = Located(source)
    adults = tp.options(keep=["name", "age", "city"])
    minors = tp.options(drop=["city"], rename={"age": "years"})
    seniors = tp.options(where=tp.where_cmp("age", ">=", 65), obs=2)
    outputs = [
        {"name": "work.adults", "options": adults, "span": tp.span()},
        {"name": "work.minors", "options": minors, "span": tp.span()},
        {"name": "work.first_seniors", "options": seniors, "span": tp.span()},
    ]
    statements = at.statements(
        ("data work.adults(keep=name age city) work.minors(drop=city rename=(age=years))\n"
         "     work.first_seniors(where=(age >= 65) obs=2);", tp.data(*outputs)),
        ("set work.people;", tp.set_("work.people")),
        ("if age >= 18 then output work.adults;",
         tp.if_(tp.binary(">=", tp.name("age"), tp.num(18)), tp.output("work.adults"))),
        ("else output work.minors;", tp.else_(tp.action(tp.output("work.minors")))),
        ("output work.first_seniors;", tp.output("work.first_seniors")),
        ("run;", tp.simple("RUN")),
    )
    return program(
        *statements,
        suppress_implicit_output=True,
        effective_output_options={"work.adults": adults, "work.minors": minors, "work.first_seniors": seniors},
    )


def arrays_and_loops(source: str) -> dict:
    at = Located(source)
    item = tp.subscript(tp.name("answers"), tp.name("i"))
    statements = at.statements(
        ("data work.quiz_scored;", tp.data("work.quiz_scored")),
        ("set work.quiz;", tp.set_("work.quiz")),
        ("array answers{4} q1 q2 q3 q4;", tp.array("answers", ["q1", "q2", "q3", "q4"], declared_size=4)),
        ("answered = 0;", tp.assign("answered", tp.num(0))),
        ("do i = 1 to 4;", tp.do("i", tp.num(1), tp.num(4))),
        ("if missing(answers{i}) then answers{i} = 0;",
         tp.if_(call("missing", item), tp.assign(tp.element("answers", tp.name("i"), "{"), tp.num(0)))),
        ("else answered = answered + 1;",
         tp.else_(tp.action(tp.assign("answered", tp.binary("+", tp.name("answered"), tp.num(1)))))),
        ("end;", tp.simple("END")),
        ("total = sum(q1, q2, q3, q4);", tp.assign("total", call("sum", *map(tp.name, ["q1", "q2", "q3", "q4"])))),
        ("best = max(q1, q2, q3, q4);", tp.assign("best", call("max", *map(tp.name, ["q1", "q2", "q3", "q4"])))),
        ("drop i;", tp.drop("i")),
        ("run;", tp.simple("RUN")),
    )
    return program(*statements)


def text_and_dates(source: str) -> dict:
    at = Located(source)
    statements = at.statements(
        ("data work.customers_clean;", tp.data("work.customers_clean")),
        ("set work.customers;", tp.set_("work.customers")),
        ("full_name = catx(' ', propcase(first_name), upcase(last_name));",
         tp.assign("full_name", call("catx", text(" "), call("propcase", tp.name("first_name")),
                                     call("upcase", tp.name("last_name"))))),
        ("initials = upcase(cats(substr(first_name, 1, 1), substr(last_name, 1, 1)));",
         tp.assign("initials", call("upcase", call("cats", call("substr", tp.name("first_name"), tp.num(1), tp.num(1)),
                                                   call("substr", tp.name("last_name"), tp.num(1), tp.num(1)))))),
        ("city_code = upcase(substr(compress(city), 1, 3));",
         tp.assign("city_code", call("upcase", call("substr", call("compress", tp.name("city")),
                                                    tp.num(1), tp.num(3))))),
        ("email_domain = scan(email, 2, '@');",
         tp.assign("email_domain", call("scan", tp.name("email"), tp.num(2), text("@")))),
        ("signup_year = year(signup);", tp.assign("signup_year", call("year", tp.name("signup")))),
        ("months_to_year_end = intck('month', signup, mdy(12, 31, 2024));",
         tp.assign("months_to_year_end",
                   call("intck", text("month"), tp.name("signup"),
                        call("mdy", tp.num(12), tp.num(31), tp.num(2024))))),
        ("signup_text = put(signup, yymmdd10.);",
         tp.assign("signup_text", call("put", tp.name("signup"), tp.fmt("yymmdd10.")))),
        ("run;", tp.simple("RUN")),
    )
    return program(*statements)


def apply_python(source: str) -> dict:
    at = Located(source)
    statements = at.statements(
        ("data work.priced;", tp.data("work.priced")),
        ("set work.orders;", tp.set_("work.orders")),
        ("net = apply('net_price', quantity, unit_price, coupon);",
         tp.assign("net", call("apply", text("net_price"), tp.name("quantity"), tp.name("unit_price"),
                               tp.name("coupon")))),
        ("sku = apply('sku', product, quantity);",
         tp.assign("sku", call("apply", text("sku"), tp.name("product"), tp.name("quantity")))),
        ("run;", tp.simple("RUN")),
    )
    for statement in statements:
        if statement["kind"] == "ASSIGN":
            name = statement["payload"]["value"]["arguments"][0]["lexeme"].strip("'")
            statement["apply_references"] = [
                {"target": name, "call_span": statement["span"], "owner_span": statement["span"]}]
    return program(*statements)


def formats_put_input(source: str) -> dict:
    at = Located(source)
    statements = at.statements(
        ("data work.survey_report;", tp.data("work.survey_report")),
        ("set work.survey;", tp.set_("work.survey")),
        ("region_name = put(region, $region.);",
         tp.assign("region_name", call("put", tp.name("region"), tp.fmt("$region.")))),
        ("spend_band = put(floor(spend / 100), band.);",
         tp.assign("spend_band", call("put", call("floor", tp.binary("/", tp.name("spend"), tp.num(100))),
                                      tp.fmt("band.")))),
        ("would_return = input(answer, yesno.);",
         tp.assign("would_return", call("input", tp.name("answer"), tp.fmt("yesno.")))),
        ("visit_date = input(visited, yymmdd8.);",
         tp.assign("visit_date", call("input", tp.name("visited"), tp.fmt("yymmdd8.")))),
        ("spend_text = put(spend, comma12.);",
         tp.assign("spend_text", call("put", tp.name("spend"), tp.fmt("comma12.")))),
        ("spend_fixed = put(spend, 8.2);", tp.assign("spend_fixed", call("put", tp.name("spend"), tp.fmt("8.2")))),
        ("ticket = put(ticket_no, z6.);", tp.assign("ticket", call("put", tp.name("ticket_no"), tp.fmt("z6.")))),
        ("run;", tp.simple("RUN")),
    )
    return program(*statements)


def stacked_sources(source: str) -> dict:
    at = Located(source)
    statements = at.statements(
        ("data work.all_readings;", tp.data("work.all_readings")),
        ("set work.morning work.evening(in=from_evening) indsname=source end=is_last;",
         tp.set_("work.morning", tp.dataset("work.evening", in_var="from_evening"),
                 indsname="source", end="is_last")),
        ("where temperature > -50;", tp.where(tp.binary(">", tp.name("temperature"), tp.num(-50)))),
        ("row = _n_;", tp.assign("row", tp.name("_n_"))),
        ("shift = 'morning';", tp.assign("shift", text("morning"))),
        ("if from_evening then shift = 'evening';",
         tp.if_(tp.name("from_evening"), tp.assign("shift", text("evening")))),
        ("dataset = source;", tp.assign("dataset", tp.name("source"))),
        ("previous = lag(temperature);", tp.assign("previous", call("lag", tp.name("temperature")))),
        ("if is_last then last_row = 1;", tp.if_(tp.name("is_last"), tp.assign("last_row", tp.num(1)))),
        ("run;", tp.simple("RUN")),
    )
    return program(*statements)


# Name, builder, inputs (dataset name to file), and the apply callables and format catalogue it uses.
EXAMPLES: list[tuple[str, Callable[[str], dict], dict]] = [
    ("by_group_totals", by_group_totals, {"inputs": {"sales": "sales.csv"}}),
    ("multiple_outputs", multiple_outputs, {"inputs": {"people": "people.csv"}}),
    ("arrays_and_loops", arrays_and_loops, {"inputs": {"quiz": "quiz.csv"}}),
    ("text_and_dates", text_and_dates, {"inputs": {"customers": "customers.csv"}}),
    ("apply_python", apply_python,
     {"inputs": {"orders": "orders.csv"},
      "apply": {"net_price": "functions.py:net_price", "sku": "functions.py:sku"}}),
    ("formats_put_input", formats_put_input, {"inputs": {"survey": "survey.csv"}, "formats": "formats.json"}),
    ("stacked_sources", stacked_sources, {"inputs": {"morning": "morning.csv", "evening": "evening.csv"}}),
]


def run_example(name: str):
    """Runs one example through the Python API as its example.json describes."""
    import importlib.util

    import vantrel
    from vantrel.cli import formats_from_json

    folder = HERE / name
    manifest = json.loads((folder / "example.json").read_text(encoding="utf-8"))
    apply = {}
    for function, target in manifest.get("apply", {}).items():
        file_name, attribute = target.split(":")
        spec = importlib.util.spec_from_file_location(f"example_{name}_{Path(file_name).stem}", folder / file_name)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        apply[function] = getattr(module, attribute)
    formats = None
    if "formats" in manifest:
        formats = formats_from_json(json.loads((folder / manifest["formats"]).read_text(encoding="utf-8")))
    return vantrel.run(folder / "program.json",
                       {dataset: folder / file for dataset, file in manifest["inputs"].items()},
                       apply=apply or None, formats=formats,
                       source_text=(folder / "source.txt").read_text(encoding="utf-8"))


def tabulate(table) -> dict:
    """A table as JSON: its column names and Arrow types, and its rows."""
    return {
        "columns": [[field.name, str(field.type)] for field in table.schema],
        "rows": [[_json_value(value) for value in row.values()] for row in table.to_pylist()],
    }


def _json_value(value):
    if hasattr(value, "isoformat"):
        return value.isoformat()
    if isinstance(value, float) and value != value:
        return "NaN"
    if isinstance(value, (int, float, str, bool)) or value is None:
        return value
    return str(value)


def record_expected() -> None:
    for name, _, _ in EXAMPLES:
        outputs = {target: tabulate(table) for target, table in run_example(name).items()}
        (HERE / name / "expected.json").write_text(_expected_text(outputs), encoding="utf-8")


def _expected_text(outputs: dict) -> str:
    """JSON with one line per row, so that the expected output reads as a table."""
    blocks = []
    for target, table in outputs.items():
        rows = ",\n".join(f"      {json.dumps(row)}" for row in table["rows"])
        blocks.append(f'  {json.dumps(target)}: {{\n    "columns": {json.dumps(table["columns"])},\n'
                      f'    "rows": [\n{rows}\n    ]\n  }}')
    return "{\n" + ",\n".join(blocks) + "\n}\n"


def main(argv: list[str]) -> None:
    if argv[1:] == ["--expected"]:
        record_expected()
        return
    out_root = Path(argv[1]) if len(argv) > 1 else HERE
    for name, build, manifest in EXAMPLES:
        source = (HERE / name / "source.txt").read_text(encoding="utf-8")
        target = out_root / name
        target.mkdir(parents=True, exist_ok=True)
        (target / "program.json").write_text(json.dumps(build(source), indent=1) + "\n", encoding="utf-8")
        (target / "example.json").write_text(json.dumps(manifest, indent=2) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
