"""Repeated calls leak nothing: representative workloads (success, each kind of failure, apply, format
catalogues, nested gather, rendering) run many times keep the native heap flat and leave the
reference counts of the payload's objects unchanged.

The CI run repeats each workload a few hundred times; VANTREL_REPETITIONS=10000 gives the long run,
which also checks that resident memory stays within 5%.
"""

from __future__ import annotations

import gc
import os
import sys

import pyarrow as pa
import pytest

import engine
import typed_program as tp
import vantrel_native
from heap_usage import native_heap_in_use

REPETITIONS = int(os.environ.get("VANTREL_REPETITIONS", "300"))
UNDER_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")


class Workload:
    """A payload whose shared parts (program text, plan, registry, catalogue, tables) are built once;
    only the single-use input capsules are made per call."""

    def __init__(self, program, tables, *, expect, **extra):
        self.text = program if isinstance(program, str) else tp.to_json(program)
        self.tables = tables
        self.plan = {"row_loop_plan": engine.row_loop_plan()}
        self.extra = extra
        self.expect = expect

    def payload(self) -> dict:
        payload = engine.payload(self.text, {name: table.__arrow_c_stream__() for name, table in self.tables.items()},
                                 execution_plan=self.plan)
        payload.update(self.extra)
        return payload

    def shared_objects(self) -> list:
        objects = [self.text, self.plan, self.plan["row_loop_plan"], *self.tables.values()]
        for value in self.extra.values():
            objects.append(value)
            if isinstance(value, dict):
                objects.extend(value.values())
        return objects

    def run_once(self) -> None:
        payload = self.payload()
        if isinstance(self.expect, type) and issubclass(self.expect, Exception):
            with pytest.raises(self.expect):
                vantrel_native.execute_block(payload)
            return
        result = vantrel_native.execute_block(payload)
        assert sys.getrefcount(result) == 2  # nothing but this frame holds the result
        if self.expect == "ok":
            tables = engine.outputs(result)
            assert all(t.num_rows >= 0 for t in tables.values())
        else:
            assert engine.only_diagnostic(result)["code"] == self.expect


def twice(value):
    return value * 2


def refuse(value):
    raise LookupError("refused " + str(value))


NUMBERS = pa.table({"x": [1, 2, 3, None], "s": ["a", "b", "c", "d"]})
NESTED = pa.table({"k": [1, 2, 3],
                   "l": pa.array([[1, 2], None, [3]], pa.list_(pa.int64())),
                   "st": pa.array([{"p": 1}, {"p": 2}, None], pa.struct([("p", pa.int64())]))})
CATALOG = {"formats": {"numeric": {"grade": {1.0: "one", 2.0: "two"}}, "character": {"up": {"a": "A"}}},
           "informats": {"back": {"one": 1.0}}}


def step(*statements, data=("out",), **kw):
    return tp.program(tp.data(*data), tp.set_("a"), *statements, **kw)


WORKLOADS = {
    "success": Workload(step(tp.retain("total"), tp.sum_("total", tp.name("x")),
                             tp.assign("y", tp.binary("*", tp.name("x"), tp.num(2))),
                             tp.assign("u", tp.call("upcase", tp.name("s"))),
                             tp.if_(tp.binary(">", tp.name("x"), tp.num(1)), then=tp.output("out2")),
                             data=("out", "out2")),
                        {"a": NUMBERS}, expect="ok"),
    "parse-failure": Workload('{"version": 1, "statements": [', {"a": NUMBERS},
                              expect="PARSE_ENGINE_AST_DESERIALIZE_FAILED"),
    "missing-stream": Workload(step(), {}, expect="RUNTIME_SET_INPUT_STREAM_MISSING"),
    "statement-failure": Workload(
        step(tp.if_(tp.binary("==", tp.name("_N_"), tp.num(3)), then=tp.assign("y", tp.call("nosuch", tp.name("x"))))),
        {"a": NUMBERS}, expect="RUNTIME_EXPRESSION_EVALUATION_ERROR"),
    "value-error": Workload(step(), {"a": NUMBERS}, expect=ValueError, apply_registry=[]),
    "apply": Workload(step(tp.assign("y", tp.call("apply", tp.text("'twice'"), tp.name("s")))),
                      {"a": NUMBERS}, expect="ok", apply_registry={"twice": twice, "refuse": refuse}),
    "apply-raises": Workload(step(tp.assign("y", tp.call("apply", tp.text("'refuse'"), tp.name("x")))),
                             {"a": NUMBERS}, expect="RUNTIME_EXPRESSION_EVALUATION_ERROR",
                             apply_registry={"twice": twice, "refuse": refuse}),
    "format-catalog": Workload(step(tp.assign("g", tp.call("put", tp.name("x"), tp.fmt("grade."))),
                                    tp.assign("c", tp.call("put", tp.name("s"), tp.fmt("$up."))),
                                    tp.assign("n", tp.call("input", tp.name("g"), tp.fmt("back.")))),
                               {"a": NUMBERS}, expect="ok", format_catalog_payload=CATALOG),
    "nested-gather": Workload(step(tp.if_(tp.binary(">", tp.name("k"), tp.num(1)), then=tp.output("out"))),
                              {"a": NESTED}, expect="ok"),
}

RENDER_PAYLOAD = {
    "source_text": "data out;\n  set a;\n  y = x * 2;\nrun;\n",
    "diagnostics": [
        {"code": "C1", "message": "bad", "span": {"start": 21, "end": 30},
         "labels": [{"span": {"start": 25, "end": 26}, "message": "here"}], "notes": ["n1", "n2"]},
        {"code": "C2", "message": "plain", "stage": "lower"},
    ],
}




def resident_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def repeat(body, times: int) -> None:
    for _ in range(times):
        body()


@pytest.mark.parametrize("name", list(WORKLOADS))
def test_repeated_execution_keeps_reference_counts_and_native_heap_flat(name):
    workload = WORKLOADS[name]
    shared = workload.shared_objects()
    repeat(workload.run_once, 20)  # warm caches, imports and free lists
    gc.collect()
    counts = [sys.getrefcount(obj) for obj in shared]
    heap, resident = native_heap_in_use(), resident_bytes()

    repeat(workload.run_once, REPETITIONS)
    gc.collect()

    assert [sys.getrefcount(obj) for obj in shared] == counts
    if not UNDER_SANITIZER:  # ASan owns the heap there, and LeakSanitizer checks it at exit
        growth = native_heap_in_use() - heap
        assert growth < 16 * 1024 + 8 * REPETITIONS, f"native heap grew by {growth} bytes over {REPETITIONS} calls"
        if REPETITIONS >= 10_000:
            assert resident_bytes() <= resident * 1.05


def test_repeated_rendering_keeps_reference_counts_and_native_heap_flat():
    def render():
        assert isinstance(vantrel_native.render_diagnostics_annotated(RENDER_PAYLOAD), str)

    shared = [RENDER_PAYLOAD, RENDER_PAYLOAD["source_text"], RENDER_PAYLOAD["diagnostics"],
              *RENDER_PAYLOAD["diagnostics"]]
    repeat(render, 20)
    gc.collect()
    counts = [sys.getrefcount(obj) for obj in shared]
    heap = native_heap_in_use()
    repeat(render, REPETITIONS)
    gc.collect()
    assert [sys.getrefcount(obj) for obj in shared] == counts
    if not UNDER_SANITIZER:
        assert native_heap_in_use() - heap < 16 * 1024 + 8 * REPETITIONS
