"""Shared plumbing of the fuzz harnesses: finding the engine build, the test builders, and the rule of
which exceptions an engine entry point may raise on bad input.

Every harness runs against the module of VANTREL_BUILD_DIR (default build/sanitize, the ASan+UBSan
build that fuzz/run.sh makes), so that a memory fault stops the run with a sanitizer report.
"""

from __future__ import annotations

import os
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
BUILD_DIR = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", REPO / "build" / "sanitize"))

for path in (str(BUILD_DIR), str(REPO / "tests"), str(REPO / "fuzz")):
    if path not in sys.path:
        sys.path.insert(0, path)

# Exceptions the entry points raise for malformed payload values by contract. Anything else that
# escapes (RuntimeError from an escaped C++ exception, SystemError from a broken reference protocol,
# MemoryError, KeyError...) is a finding and stops the fuzzer.
PAYLOAD_ERRORS = (ValueError, TypeError, OverflowError)


class EngineContractError(AssertionError):
    """A result that breaks the documented shape of an entry point's answer."""


def check_diagnostic(record) -> None:
    if type(record) is not dict or list(record) != ["code", "severity", "location", "message"]:
        raise EngineContractError(f"malformed diagnostic record: {record!r}")
    if record["severity"] != "error" or not all(type(v) is str for v in record.values()):
        raise EngineContractError(f"malformed diagnostic record: {record!r}")


def consume_execute_result(result, validate_tables: bool = True) -> None:
    """Checks the shape of an execute_block result and reads (and so releases) every output stream.

    Reading through pyarrow and validating in full checks the exported arrays against the Arrow format
    from the consumer's side."""
    import pyarrow as pa

    if type(result) is not dict:
        raise EngineContractError(f"execute_block returned {type(result).__name__}")
    keys = list(result)
    if keys == ["diagnostics"]:
        diagnostics = result["diagnostics"]
        if type(diagnostics) is not list or len(diagnostics) != 1:
            raise EngineContractError(f"a failed call must carry exactly one diagnostic: {diagnostics!r}")
        check_diagnostic(diagnostics[0])
        return
    if set(keys) != {"phase_metrics", "output_streams", "diagnostics"} or result["diagnostics"] != []:
        raise EngineContractError(f"unexpected result keys {keys} / {result.get('diagnostics')!r}")
    for capsule in result["output_streams"].values():
        table = pa.RecordBatchReader._import_from_c_capsule(capsule).read_all()
        table.validate(full=validate_tables)


def corpus_dir(name: str) -> pathlib.Path:
    return REPO / "fuzz" / "corpus" / name


class SeedPool:
    """The seed files of a corpus, for custom mutators that start over from a seed now and then.

    The engine is not instrumented for coverage, so libFuzzer would drop seeds that add no coverage
    of its own; a mutator that draws from this pool keeps every seed in play."""

    def __init__(self, name: str):
        directory = corpus_dir(name)
        self.seeds = [p.read_bytes() for p in sorted(directory.iterdir())] if directory.is_dir() else []

    def pick(self, rng, fallback: bytes) -> bytes:
        return rng.choice(self.seeds) if self.seeds else fallback
