"""Resident-memory readings of this process for the measurement scripts (Linux /proc)."""

from __future__ import annotations

import ctypes
from typing import Callable, TypeVar

T = TypeVar("T")


def _status_bytes(key: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise KeyError(key)


def resident_bytes() -> int:
    return _status_bytes("VmRSS")


def peak_resident_bytes() -> int:
    return _status_bytes("VmHWM")


def reset_peak() -> None:
    """Sets the peak resident figure back to the current resident set ("5" resets VmHWM)."""
    with open("/proc/self/clear_refs", "w") as clear_refs:
        clear_refs.write("5")


def peak_growth(body: Callable[[], T]) -> tuple[T, int]:
    """Runs body and returns its result with how far the peak resident set rose above the resident set
    at the start."""
    reset_peak()
    before = resident_bytes()
    result = body()
    return result, peak_resident_bytes() - before


def c_heap_in_use() -> int:
    """Bytes the C allocator has handed out and not taken back (arena and mmap'd blocks, mallinfo2)."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd
