"""Fuzzes the import of Arrow C data: a small record batch built by pyarrow is exported, a shadow copy
of its structures is damaged (see damaged_arrow.py for what may be damaged), and the engine runs a
data step over it that reads every column, copies it and passes it to the output.

The engine must refuse what it cannot read with a diagnostic, never read outside the producer's
memory, release what it was given, and export valid Arrow data for what it accepted."""

import sys

import atheris

import fuzz_support

# The engine is not instrumented for coverage: the table generator and the damage it does are, so that
# libFuzzer keeps inputs that build different columns and damage them differently.
with atheris.instrument_imports(include=["damaged_arrow", "program_generator"]):
    import damaged_arrow
    import program_generator
import engine
import typed_program as tp
import vantrel_native


@atheris.instrument_func
def program(columns, variant: int) -> dict:
    statements = [tp.data("out"), tp.set_("a")]
    if variant == 1:
        statements += [tp.assign(f"c{i}", tp.name(c)) for i, c in enumerate(columns)]
    elif variant == 2:
        statements += [tp.assign(f"t{i}", tp.call("cats", tp.name(c))) for i, c in enumerate(columns)]
    elif variant == 3:
        statements += [tp.by(columns[0])]
    return tp.program(*statements)


@atheris.instrument_func
def test_one_input(data: bytes) -> None:
    split = data[0] if data else 0
    choices = program_generator.Choices(data[1:1 + split])
    damage_bytes = program_generator.Choices(data[1 + split:])
    table = program_generator.generate_table(choices)
    batch = table.combine_chunks().to_batches()[0] if table.num_rows else None
    if batch is None:
        import pyarrow as pa
        batch = pa.RecordBatch.from_pylist([], schema=table.schema)
    stream = damaged_arrow.DamagedStream(batch, batches=1 + damage_bytes.below(2),
                                         fail_at=damage_bytes.pick([None] * 7 + [1, 2, 3]))
    try:
        nodes = stream.nodes()
        damager = damaged_arrow.Damager(damage_bytes.below)
        for _ in range(damage_bytes.below(4)):
            damager.damage(nodes[damage_bytes.below(len(nodes))])
        payload = engine.payload(program(table.column_names, damage_bytes.below(4)), {"a": stream.capsule()})
        try:
            result = vantrel_native.execute_block(payload)
        except fuzz_support.PAYLOAD_ERRORS:
            return
        fuzz_support.consume_execute_result(result, validate_tables=not damager.text_damaged)
    finally:
        stream.close()


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
