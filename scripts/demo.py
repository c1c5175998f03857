"""The main job: runs the BY-group example data step (examples/by_group_totals) over generated sales
rows and prints the program, a slice of its output and the engine's phase timings."""

import argparse
import json
import pathlib
import random

import pyarrow as pa

import vantrel

root = pathlib.Path(__file__).resolve().parent.parent
example = root / "examples" / "by_group_totals"


def generated_sales(rows: int) -> pa.Table:
    """Sales rows sorted by region, as the BY statement expects."""
    rng = random.Random(42)
    regions = sorted(f"Region {i:03d}" for i in range(max(1, rows // 1000)))
    region = [regions[i * len(regions) // rows] for i in range(rows)]
    month = [f"2024-{rng.randint(1, 12):02d}" for _ in range(rows)]
    amount = [round(rng.uniform(5, 500), 2) for _ in range(rows)]
    return pa.table({"region": region, "month": month, "amount": amount})


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rows", type=int, default=200_000, help="generated sales rows (default 200,000)")
    args = parser.parse_args()

    program = json.loads((example / "program.json").read_text())
    print("Program:")
    print((example / "source.txt").read_text())
    sales = generated_sales(args.rows)
    result = vantrel.run(program, {"sales": sales})
    for name, table in result.outputs.items():
        print(f"{name}: {table.num_rows:,} rows from {sales.num_rows:,} input rows; first rows:")
        print(table.slice(0, 5).to_pandas().to_string(index=False) if _has_pandas() else table.slice(0, 5))
    metrics = result.metrics
    print("phase timings (ms): " + ", ".join(f"{key} {value:.1f}" for key, value in metrics.items()))


def _has_pandas() -> bool:
    try:
        import pandas  # noqa: F401
    except ImportError:
        return False
    return True


if __name__ == "__main__":
    main()
