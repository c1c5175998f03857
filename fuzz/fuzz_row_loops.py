"""Holds the compiled row loop to the interpreted one on generated programs and inputs: whenever the
compiled loop completes a program, the interpreted loop must give the same diagnostics and the same
output tables (schemas and values)."""

import math
import os
import sys

import atheris

import fuzz_support

with atheris.instrument_imports(include=["program_generator", "typed_program", "engine"]):
    import program_generator

import vantrel_native


class LoopsDisagree(AssertionError):
    """The two row loops gave different answers for one payload."""


def outcome(data: bytes, choice: str):
    """What one loop answers: the error it raises, or its diagnostics and output tables."""
    os.environ["VANTREL_ROW_LOOP"] = choice
    payload = program_generator.generate_payload(data)
    try:
        result = vantrel_native.execute_block(payload)
    except (*fuzz_support.PAYLOAD_ERRORS, ArithmeticError) as error:
        return ("raised", type(error).__name__, str(error))
    import pyarrow as pa

    tables = {key: comparable(pa.RecordBatchReader._import_from_c_capsule(capsule).read_all())
              for key, capsule in result.get("output_streams", {}).items()}
    return ("returned", result["diagnostics"], tables)


def comparable(table):
    """The schema and rows, NaN made equal to itself; the IPC bytes where values have no Python form
    (timestamps beyond Python's range)."""
    import pyarrow as pa

    try:
        rows = [{k: "NaN" if isinstance(v, float) and math.isnan(v) else v for k, v in row.items()}
                for row in table.to_pylist()]
    except (OverflowError, ValueError):
        sink = pa.BufferOutputStream()
        with pa.ipc.new_stream(sink, table.schema) as writer:
            writer.write_table(table)
        rows = sink.getvalue().to_pybytes()
    return table.schema, rows


def test_one_input(data: bytes) -> None:
    compiled = outcome(data, "compiled")
    if compiled[0] == "raised" and "compiled row loop" in compiled[2]:
        return  # outside what the compiled loop covers, or a run it gave up: the interpreter's alone
    interpreted = outcome(data, "interpreted")
    if compiled != interpreted:
        raise LoopsDisagree(f"compiled: {compiled!r}\ninterpreted: {interpreted!r}")


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
