"""Many `apply` calls keep every Python reference balanced: the registry's callables, the objects they
return, the arguments the engine builds for them (and their tuples) and the exceptions they raise are
held afterwards exactly as before, and the native heap stays flat. A shorter form of the figures of
bench/measure_apply_references.py (100,000 calls)."""

from __future__ import annotations

import ctypes
import datetime as dt
import gc
import os
import sys

import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import only_diagnostic, outputs, payload

ROWS = 5_000  # two calls per row
UNDER_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")
SINGLETONS = (None, True, False)
NUMBER_RESULTS = [1234.5, None, 2.5e10]
LABEL = "a result text long enough to be its own object"
REFUSAL = LookupError("refused")


class Recorder:
    """Records every 100th argument tuple and answers with long-lived objects."""

    def __init__(self, results):
        self.results = results
        self.calls = 0
        self.kept = []

    def __call__(self, *args):
        self.calls += 1
        if self.calls % 100 == 0:
            self.kept.append(args)
        return self.results[self.calls % len(self.results)]


def refuse(*args):
    raise REFUSAL


TABLE = pa.table({
    "x": pa.array([None if k % 10 == 3 else k * 0.5 for k in range(ROWS)]),
    "i": pa.array(range(ROWS), pa.int64()),
    "s": pa.array([f"text {k} with some length" for k in range(ROWS)]),
    "d": pa.array([dt.date(2020, 1, 1) + dt.timedelta(days=k) for k in range(ROWS)]),
    "b": pa.array([k % 2 == 0 for k in range(ROWS)]),
})


def apply_program(*statements) -> str:
    probe = tp.call("apply", tp.text("'probe'"), tp.name("x"), tp.name("i"), tp.name("s"), tp.name("d"),
                    tp.name("b"), tp.missing())
    label = tp.call("apply", tp.text("'label'"), tp.name("s"))
    return tp.to_json(tp.program(tp.data("out"), tp.set_("a"), tp.assign("y", probe), tp.assign("t", label),
                                 *statements, tp.keep("y", "t")))


def native_heap_in_use() -> int:
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def test_apply_calls_leave_every_reference_as_it_was():
    probe, label = Recorder(NUMBER_RESULTS), Recorder([LABEL])
    registry = {"probe": probe, "label": label, "refuse": refuse}
    text = apply_program()

    def run():
        table = outputs(vantrel_native.execute_block(payload(text, {"a": TABLE}, apply_registry=registry)))["out"]
        assert table.num_rows == ROWS
        probe.kept.clear()
        label.kept.clear()

    run()
    gc.collect()
    watched = [probe, label, refuse, registry, NUMBER_RESULTS[0], NUMBER_RESULTS[2], LABEL]
    counts = [sys.getrefcount(obj) for obj in watched]
    singleton_counts = [sys.getrefcount(obj) for obj in SINGLETONS]
    heap = native_heap_in_use()

    vantrel_native.execute_block(payload(text, {"a": TABLE}, apply_registry=registry))
    assert len(probe.kept) == len(label.kept) == ROWS // 100
    for args in probe.kept + label.kept:
        # Held by the record, the concatenated list, the loop variable and getrefcount's argument.
        assert sys.getrefcount(args) == 4
        for value in args:
            if value not in SINGLETONS and not (isinstance(value, int) and -5 <= value <= 256):  # shared objects
                assert sys.getrefcount(value) == 3, (args, value)  # the tuple, `value`, the argument
    probe.kept.clear()
    label.kept.clear()
    for _ in range(3):
        run()
    gc.collect()

    assert [sys.getrefcount(obj) for obj in watched] == counts
    # The interpreter moves these on its own by a few; one reference per call would be 10,000s.
    for obj, before in zip(SINGLETONS, singleton_counts):
        assert abs(sys.getrefcount(obj) - before) < 100, obj
    if not UNDER_SANITIZER:
        growth = native_heap_in_use() - heap
        assert growth < 256 * 1024, f"native heap grew by {growth} bytes over {8 * ROWS} calls"


def test_a_raised_exception_is_released_with_the_failed_call():
    registry = {"probe": Recorder(NUMBER_RESULTS), "label": Recorder([LABEL]), "refuse": refuse}
    failing = tp.if_(tp.binary("==", tp.name("_N_"), tp.num(ROWS // 2)),
                     then=tp.assign("z", tp.call("apply", tp.text("'refuse'"), tp.name("s"))))
    text = apply_program(failing)

    def run():
        record = only_diagnostic(vantrel_native.execute_block(payload(text, {"a": TABLE}, apply_registry=registry)))
        assert record["message"].endswith("LookupError: refused")

    run()
    gc.collect()
    before = sys.getrefcount(REFUSAL)
    for _ in range(20):
        run()
    gc.collect()
    assert sys.getrefcount(REFUSAL) == before
    assert not sys.exc_info()[0]


@pytest.fixture(autouse=True)
def no_pending_error():
    yield
    assert sys.exc_info() == (None, None, None)
