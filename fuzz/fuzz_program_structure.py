"""Fuzzes the typed-program reader, validation, lowering and the driver with structure-aware mutations
of valid typed programs (the seeds in fuzz/corpus/programs were built with
tests/typed_program.py by fuzz/make_seeds.py)."""

import random
import sys

import atheris

import fuzz_support
import json_mutator
from fuzz_program_bytes import MEANINGFUL_SIZE, SEEDS, test_one_input


def custom_mutator(data: bytes, max_size: int, seed: int) -> bytes:
    rng = random.Random(seed)
    if rng.random() < 0.3 or len(data) < MEANINGFUL_SIZE:
        data = SEEDS.pick(rng, data)
    if rng.random() < 0.9:
        mutated = json_mutator.mutate_text(data, rng, rounds=4)
        if mutated is not None and len(mutated) <= max_size:
            return mutated
    return atheris.Mutate(data, max_size)


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input, custom_mutator=custom_mutator)
    atheris.Fuzz()
