"""Run typed data-step programs on the native engine, with pyarrow tables in and out.

    import vantrel
    result = vantrel.run("examples/by_group_totals/program.json",
                         {"sales": "examples/by_group_totals/sales.csv"})
    print(result["region_totals"].to_pylist())

See `run`, `RunResult`, `ExecutionError` and `render`; `python -m vantrel --help` for the command line.
"""

from ._diagnostics import ExecutionError, render
from ._files import read_table, write_table
from ._plan import default_plan
from ._run import RunResult, run

__all__ = ["run", "RunResult", "ExecutionError", "render", "default_plan", "read_table", "write_table"]
