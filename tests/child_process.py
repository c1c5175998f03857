"""`python -m vantrel` run in a child process, as a user runs it."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import vantrel_native

ROOT = Path(__file__).resolve().parent.parent

# Under the sanitizer build, the leak checker stops every thread of an exiting child to scan memory.
# Its stopping thread now and then crashes on a thread that is ending at that very moment (pyarrow's
# pools end theirs at exit); the child has done all its work by then and reports no leak: the checker
# itself failed. Only that failure, word for word, is run again; a leak report never is.
_LEAK_CHECKER_CRASH = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
_ATTEMPTS = 3


def _leak_checker_crashed(result: subprocess.CompletedProcess) -> bool:
    return result.returncode != 0 and all(mark in result.stderr for mark in _LEAK_CHECKER_CRASH)


def run_vantrel(*args, cwd=None, env: dict | None = None) -> subprocess.CompletedProcess:
    """Runs `python -m vantrel ARGS`; the child imports this package and extension module from any
    working directory."""
    env = dict(os.environ if env is None else env)
    paths = [str(ROOT / "python"), str(Path(vantrel_native.__file__).parent)]
    paths += [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(paths)
    command = [sys.executable, "-m", "vantrel", *map(str, args)]
    for _ in range(_ATTEMPTS):
        result = subprocess.run(command, capture_output=True, text=True, cwd=cwd or ROOT, env=env, timeout=120)
        if not _leak_checker_crashed(result):
            break
    return result
