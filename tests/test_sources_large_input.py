"""A large multi-batch input is imported without copying its buffers and a column of it decodes quickly.

Smaller copies of the figures that bench/measure_arrow_import.py takes at 10 million rows, with generous
bounds so that a busy machine does not fail them.
"""

from __future__ import annotations

import os

import numpy as np
import pyarrow as pa
import pytest

import typed_program as tp
import vantrel_native
from engine import outputs, payload

UNDER_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")
ROWS, BATCHES = 2_000_000, 4
STARTS = [i * (ROWS // BATCHES) for i in range(BATCHES)]

pytestmark = pytest.mark.skipif(UNDER_SANITIZER, reason="the sanitizer's heap and shadow memory distort the figures")


@pytest.fixture(scope="module")
def int64_table() -> pa.Table:
    return pa.Table.from_batches([
        pa.record_batch({"x": pa.array(np.arange(start, start + ROWS // BATCHES, dtype=np.int64))})
        for start in STARTS
    ])


def status_bytes(key: str) -> int:
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(key + ":"))


def peak_resident_growth(body) -> tuple[object, int]:
    try:
        with open("/proc/self/clear_refs", "w") as clear_refs:
            clear_refs.write("5")  # the peak resident figure restarts from the current resident set
    except OSError:
        pytest.skip("the peak resident figure cannot be reset here")
    before = status_bytes("VmRSS")
    result = body()
    return result, status_bytes("VmHWM") - before


def test_import_shares_the_input_buffers(int64_table):
    program = tp.program(tp.data("out"), tp.set_("t"), tp.simple("STOP"), suppress_implicit_output=True)
    vantrel_native.execute_block(payload(program, {"t": int64_table.slice(0, 5)}))  # first-call imports
    call_payload = payload(program, {"t": int64_table})
    result, growth = peak_resident_growth(lambda: vantrel_native.execute_block(call_payload))
    assert result["diagnostics"] == []
    assert growth < int64_table.nbytes // 4, f"peak resident set grew by {growth} bytes"


def test_reading_one_row_per_batch_decodes_the_column_quickly(int64_table):
    # One row of the loop reads a cell of every batch, so the row time is the decoding of the column.
    reads = [tp.assign(f"a{i}", tp.call("shift", tp.text("'x'"), tp.num(start))) for i, start in enumerate(STARTS)]
    program = tp.program(tp.data("out"), tp.set_("t"), *reads, tp.output(), tp.simple("STOP"),
                         suppress_implicit_output=True)
    result = vantrel_native.execute_block(payload(program, {"t": int64_table}))
    assert outputs(result)["out"].to_pylist() == [{"x": 0, **{f"a{i}": start for i, start in enumerate(STARTS)}}]
    # 2 million cells; the 10-million-row figure is about 0.4 s.
    assert result["phase_metrics"]["row_execution_ms"] < 1000
