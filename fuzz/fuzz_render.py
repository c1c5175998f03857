"""Fuzzes render_diagnostics_annotated with generated payloads: source texts of awkward Unicode (tabs,
wide and combining characters, line ends of every kind), spans and labels at, around and far beyond
the ends of the text, overlapping and multi-line labels, notes, and values of the wrong type.

A call must return a str or raise one of the payload errors.

The renderer is not instrumented for coverage, so the generator below is: its branches are what
libFuzzer sees, which keeps a corpus of inputs that reach different shapes of payload instead of
collapsing onto the shortest input."""

import sys

import atheris

import fuzz_support
import vantrel_native

PIECES = ["a", "bc", " ", "\t", "\n", "\r\n", "\r", "\u2028", "\u00e9", "e\u0301", "\u4e2d", "\U0001F600",
          "\u200b", "\u202e", "\x1b[31m", "\x00", "\ufeff", "|", "\u2500", "data x; set a; run;", "\u0130"]
NUMBERS = [0, 1, 2, 3, 5, 8, 13, 40, 2**32, 2**63 - 1, 2**64 - 1]
WRONG = [None, -1, 1.5, "s", b"b", [], {}, True, 2**64]


@atheris.instrument_func
def text(fdp: atheris.FuzzedDataProvider, pieces: int) -> str:
    return "".join(PIECES[fdp.ConsumeIntInRange(0, len(PIECES) - 1)] for _ in range(pieces))


@atheris.instrument_func
def value(fdp, good):
    if fdp.ConsumeIntInRange(0, 40) == 0:
        return WRONG[fdp.ConsumeIntInRange(0, len(WRONG) - 1)]
    return good


@atheris.instrument_func
def span(fdp, length: int) -> dict:
    def position():
        if fdp.ConsumeBool():
            return fdp.ConsumeIntInRange(0, length + 2)
        return NUMBERS[fdp.ConsumeIntInRange(0, len(NUMBERS) - 1)]
    record = {"start": value(fdp, position()), "end": value(fdp, position())}
    for key in ("line", "column", "end_line", "end_column"):
        if fdp.ConsumeBool():
            record[key] = value(fdp, fdp.ConsumeIntInRange(0, 5))
    if fdp.ConsumeBool():
        record["source_id"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 2)))
    return record


@atheris.instrument_func
def diagnostic(fdp, length: int) -> dict:
    record = {}
    if fdp.ConsumeBool():
        record["code"] = value(fdp, fdp.ConsumeUnicodeNoSurrogates(8))
    if fdp.ConsumeBool():
        record["severity"] = value(fdp, ["error", "WARNING", "info", "Note", "fatal", "\u0130"][fdp.ConsumeIntInRange(0, 5)])
    if fdp.ConsumeBool():
        record["message"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 6)))
    if fdp.ConsumeBool():
        record["stage"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 2)))
    if fdp.ConsumeBool():
        record["location"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 2)))
    if fdp.ConsumeIntInRange(0, 3):
        record["span"] = span(fdp, length)
    if fdp.ConsumeBool():
        record["labels"] = value(fdp, [
            {"span": span(fdp, length) if fdp.ConsumeIntInRange(0, 4) else None,
             "message": value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 4))),
             "kind": value(fdp, "secondary")}
            for _ in range(fdp.ConsumeIntInRange(0, 6))])
    if fdp.ConsumeBool():
        record["notes"] = value(fdp, [text(fdp, fdp.ConsumeIntInRange(0, 4)) for _ in range(fdp.ConsumeIntInRange(0, 3))])
    if fdp.ConsumeIntInRange(0, 8) == 0:
        record["source_text"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 12)))
    return record


@atheris.instrument_func
def test_one_input(data: bytes) -> None:
    fdp = atheris.FuzzedDataProvider(data)
    source = text(fdp, fdp.ConsumeIntInRange(0, 40))
    payload = {"diagnostics": [diagnostic(fdp, len(source)) for _ in range(fdp.ConsumeIntInRange(0, 3))]}
    if fdp.ConsumeIntInRange(0, 5):
        payload["source_text"] = value(fdp, source)
    if fdp.ConsumeBool():
        payload["source_id"] = value(fdp, text(fdp, fdp.ConsumeIntInRange(0, 3)))
    try:
        rendered = vantrel_native.render_diagnostics_annotated(payload)
    except fuzz_support.PAYLOAD_ERRORS:
        return
    if type(rendered) is not str:
        raise fuzz_support.EngineContractError(f"render returned {type(rendered).__name__}")


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
