"""How much memory the C allocator holds for the process, for leak checks that must see the engine's
own allocations (resident memory alone moves with the interpreter's arenas)."""

import ctypes


def native_heap_in_use() -> int:
    """Bytes the C allocator has handed out and not taken back (arena and mmap'd blocks, mallinfo2)."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd
