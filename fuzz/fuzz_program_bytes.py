"""Fuzzes the typed-program reader with raw text: any byte string becomes `native_program_json`.

Valid UTF-8 is passed as it is; other bytes are mapped one to one onto code points so that every
input reaches the reader. A program that reads well goes on through validation, lowering and the
driver over two tiny inputs."""

import random
import sys

import atheris

import fuzz_support
import pyarrow as pa
import vantrel_native

SEEDS = fuzz_support.SeedPool("programs")
# libFuzzer keeps only inputs that add coverage, and the engine has none to show: its corpus shrinks to
# a one-byte input. Mutating that would spend most runs on bytes the reader refuses at once, so an
# input shorter than any typed program is replaced by a seed program first.
MEANINGFUL_SIZE = 16
INPUT = pa.table({"x": [1, None], "s": ["a", "b"]})


def program_text(data: bytes) -> str:
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def test_one_input(data: bytes) -> None:
    payload = {
        "native_program_json": program_text(data),
        "preparation_kind": "none",
        "input_streams": {"a": INPUT.__arrow_c_stream__(), "b": INPUT.__arrow_c_stream__()},
    }
    try:
        result = vantrel_native.execute_block(payload)
    except fuzz_support.PAYLOAD_ERRORS:
        return
    fuzz_support.consume_execute_result(result)


def custom_mutator(data: bytes, max_size: int, seed: int) -> bytes:
    """Byte-level mutations, a few rounds at a time, of the input or of a fresh valid program."""
    rng = random.Random(seed)
    if rng.random() < 0.3 or len(data) < MEANINGFUL_SIZE:
        data = SEEDS.pick(rng, data)
    for _ in range(1 + rng.randrange(4)):
        data = atheris.Mutate(data, max_size)
    return data


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input, custom_mutator=custom_mutator)
    atheris.Fuzz()
