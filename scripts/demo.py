"""Runs an example data step through the engine and prints what comes back."""

import json
import pathlib
import sys

import vantrel_native

root = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests"))

from engine import payload, read_stream  # noqa: E402
import typed_program as tp  # noqa: E402

program = tp.program(
    tp.data("work.out"),
    tp.set_("work.people"),
    tp.assign("double_age", tp.binary("*", tp.name("age"), tp.num(2))),
)
inputs = {"work.people": {"name": ["Ada", "Grace", "Linus"], "age": [36, 45, 28]}}

result = vantrel_native.execute_block(payload(program, inputs))
if result["diagnostics"]:
    print("diagnostics:")
    print(json.dumps(result["diagnostics"], indent=2))
else:
    for target, capsule in result["output_streams"].items():
        print(f"{target}:")
        print(read_stream(capsule))
    print("phase metrics (ms):", result["phase_metrics"])
