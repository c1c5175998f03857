"""Fuzzes execute_block with generated programs (statements, expressions, builtins, dataset options)
over small generated Arrow inputs, plans, format catalogues and apply registries.

Every call must return a well-formed result or raise one of the payload errors; output streams are
read back and validated in full by pyarrow.
"""

import sys

import atheris

import fuzz_support

# Only the generator and the builders it uses: instrumenting pyarrow and numpy as well would slow every
# run down for coverage that says nothing about the engine.
with atheris.instrument_imports(include=["program_generator", "typed_program", "engine"]):
    import program_generator

import vantrel_native


def test_one_input(data: bytes) -> None:
    payload = program_generator.generate_payload(data)
    try:
        result = vantrel_native.execute_block(payload)
    except fuzz_support.PAYLOAD_ERRORS:
        return
    except ArithmeticError:
        return  # the "boom" apply callable: interpreter errors pass through unchanged
    fuzz_support.consume_execute_result(result)


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
