"""Arrow C data interface structures through ctypes, and a hand-written ArrowArrayStream that hands the
engine a damaged copy of a record batch exported by pyarrow.

The damage is limited to what a careful consumer can detect from the structures themselves: lengths
and offsets that are negative, huge or shrunk, null counts out of range, wrong buffer and child
counts, missing buffers, children, dictionaries and release callbacks, offsets that decrease or point
past their child, dictionary indices and string views out of range, flipped validity bits and invalid
UTF-8. Growing a length over its real buffer, or pointing a buffer anywhere else, cannot be detected
by any consumer of the C data interface, so it is never done.

The engine receives a shadow copy of pyarrow's structures whose release callbacks only mark them
released; pyarrow's own export is released afterwards by the harness, intact, so that damaged counts
never reach pyarrow's release code.
"""

from __future__ import annotations

import ctypes
import struct

import pyarrow as pa


class ArrowSchema(ctypes.Structure):
    pass


class ArrowArray(ctypes.Structure):
    pass


class ArrowArrayStream(ctypes.Structure):
    pass


SchemaRelease = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowSchema))
ArrayRelease = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowArray))
ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))), ("dictionary", ctypes.POINTER(ArrowSchema)),
    ("release", SchemaRelease), ("private_data", ctypes.c_void_p),
]
ArrowArray._fields_ = [
    ("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)), ("children", ctypes.POINTER(ctypes.POINTER(ArrowArray))),
    ("dictionary", ctypes.POINTER(ArrowArray)), ("release", ArrayRelease), ("private_data", ctypes.c_void_p),
]
GetSchema = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ArrowArrayStream), ctypes.POINTER(ArrowSchema))
GetNext = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ArrowArrayStream), ctypes.POINTER(ArrowArray))
GetLastError = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.POINTER(ArrowArrayStream))
StreamRelease = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowArrayStream))
ArrowArrayStream._fields_ = [
    ("get_schema", GetSchema), ("get_next", GetNext), ("get_last_error", GetLastError),
    ("release", StreamRelease), ("private_data", ctypes.c_void_p),
]

_PyCapsule_New = ctypes.pythonapi.PyCapsule_New
_PyCapsule_New.restype = ctypes.py_object
_PyCapsule_New.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]

SLACK = 4  # extra NULL entries after every buffer and child list, so an inflated count reads NULLs

_LAST_ERROR = ctypes.create_string_buffer(b"damaged producer failed")


@ArrayRelease
def _mark_array_released(array):
    array.contents.release = ArrayRelease()


class Node:
    """One level of the shadow copy with the pyarrow type it holds."""

    def __init__(self, raw: ArrowArray, dtype: pa.DataType):
        self.type = dtype
        self.struct = ArrowArray()
        ctypes.pointer(self.struct)[0] = raw  # field-wise copy
        self.original = (raw.length, raw.offset, raw.n_buffers, raw.n_children)
        self.buffers = (ctypes.c_void_p * (max(raw.n_buffers, 0) + SLACK))()
        for i in range(raw.n_buffers):
            self.buffers[i] = raw.buffers[i]
        self.struct.buffers = ctypes.cast(self.buffers, ctypes.POINTER(ctypes.c_void_p))
        self.children = [Node(raw.children[i].contents, child_type(dtype, i)) for i in range(raw.n_children)]
        self.child_pointers = (ctypes.POINTER(ArrowArray) * (len(self.children) + SLACK))()
        for i, child in enumerate(self.children):
            self.child_pointers[i] = ctypes.pointer(child.struct)
        self.struct.children = ctypes.cast(self.child_pointers, ctypes.POINTER(ctypes.POINTER(ArrowArray)))
        self.dictionary = None
        if raw.dictionary:
            self.dictionary = Node(raw.dictionary.contents, dtype.value_type)
            self.struct.dictionary = ctypes.pointer(self.dictionary.struct)
        self.struct.release = _mark_array_released

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()
        if self.dictionary is not None:
            yield from self.dictionary.walk()


def child_type(dtype: pa.DataType, index: int) -> pa.DataType:
    if isinstance(dtype, (pa.ListType, pa.LargeListType, pa.FixedSizeListType, pa.ListViewType)):
        return dtype.value_type
    if isinstance(dtype, pa.MapType):
        return pa.struct([("key", dtype.key_type), ("value", dtype.item_type)])
    if isinstance(dtype, pa.StructType):
        return dtype.field(index).type
    if isinstance(dtype, pa.DictionaryType):
        return dtype.index_type
    return dtype


def _logical_end(node: Node) -> int:
    length, offset, _, _ = node.original
    return length + offset


def _memory(address: int, size: int):
    return (ctypes.c_char * size).from_address(address)


class Damager:
    """Applies one detectable damage, chosen by `pick(n)`, to one node of the shadow tree."""

    EXTREMES = [-1, -2**63, 2**63 - 1, 2**58 + 1, 2**62]

    def __init__(self, pick):
        self.pick = pick
        # Set once text bytes or text offsets were damaged: the engine may carry such (invalid UTF-8)
        # text through to its output unchanged, as it carries any text, so the output is then not
        # held to the UTF-8 rule.
        self.text_damaged = False

    def choose(self, options):
        return options[self.pick(len(options))]

    def damage(self, node: Node) -> None:
        s = node.struct
        length, offset, n_buffers, n_children = node.original
        kind = self.pick(13)
        if kind == 0:
            s.length = self.choose(self.EXTREMES + [max(length - 1, 0), 0])
        elif kind == 1:
            if length > 0 and self.pick(2):
                s.offset, s.length = offset + 1, length - 1
            else:
                s.offset = self.choose(self.EXTREMES)
        elif kind == 2:
            s.null_count = self.choose([-2, -1, 0, 1, length, length + 1, 2**63 - 1])
        elif kind == 3:
            s.n_buffers = self.choose([0, 1, 2, 3, 4, n_buffers + 1, max(n_buffers - 1, 0), -1, 2**62])
        elif kind == 4:
            s.n_children = self.choose([0, 1, 2, n_children + 1, max(n_children - 1, 0), -1, 2**62])
        elif kind == 5 and n_buffers > 0:
            node.buffers[self.pick(n_buffers)] = None
        elif kind == 6:
            if n_children > 0 and self.pick(2):
                node.child_pointers[self.pick(n_children)] = ctypes.POINTER(ArrowArray)()
            else:
                s.children = ctypes.POINTER(ctypes.POINTER(ArrowArray))()
        elif kind == 7:
            s.dictionary = ctypes.POINTER(ArrowArray)() if node.dictionary is not None else ctypes.pointer(node.struct)
        elif kind == 8:
            s.release = ArrayRelease()
        else:
            self.damage_contents(node)

    def damage_contents(self, node: Node) -> None:
        dtype, end = node.type, _logical_end(node)
        if end == 0:
            return
        if node.original[2] > 0 and node.buffers[0] and self.pick(3) == 0:
            bitmap = _memory(node.buffers[0], (end + 7) // 8)
            bit = self.pick(end)
            bitmap[bit // 8] = bytes([bitmap[bit // 8][0] ^ (1 << (bit % 8))])
            return
        if pa.types.is_string(dtype) or pa.types.is_binary(dtype) or pa.types.is_large_string(dtype) \
                or pa.types.is_large_binary(dtype):
            self.text_damaged = True
            self._damage_binary(node, 8 if pa.types.is_large_string(dtype) or pa.types.is_large_binary(dtype) else 4)
        elif pa.types.is_list(dtype) or pa.types.is_large_list(dtype) or pa.types.is_map(dtype):
            width = 8 if pa.types.is_large_list(dtype) else 4
            self._write_int(node.buffers[1], width, self.pick(end + 1), self.choose([-1, 0, 1, 2, 1000, -2**31]))
        elif pa.types.is_list_view(dtype):
            self._write_int(node.buffers[1 + self.pick(2)], 4, self.pick(end), self.choose([-1, 0, 3, 1000, 2**31 - 1]))
        elif pa.types.is_dictionary(dtype):
            width = dtype.index_type.bit_width // 8
            self._write_int(node.buffers[1], width, self.pick(end), self.choose([-1, 3, 127, -128, 100]))
        elif pa.types.is_string_view(dtype) or pa.types.is_binary_view(dtype):
            self.text_damaged = True
            view = node.buffers[1] + 16 * self.pick(end)
            field = self.choose([0, 8, 12])
            self._write_int(view, 4, field // 4, self.choose([-1, 13, 100, 2**31 - 1, 1]))

    def _damage_binary(self, node: Node, width: int) -> None:
        offsets_address, end = node.buffers[1], _logical_end(node)
        if not offsets_address:
            return
        offsets = [self._read_int(offsets_address, width, i) for i in range(end + 1)]
        # Earlier damage may have lowered some offsets (even below zero), never raised one: the largest
        # offset still bounds the real data buffer.
        first, last = max(offsets[0], 0), max(offsets)
        if self.pick(2) and node.buffers[2] and last > first:
            # Bytes that are not UTF-8 inside the values.
            position = first + self.pick(last - first)
            _memory(node.buffers[2], position + 1)[position] = self.choose([b"\xff", b"\xc3", b"\xed", b"\x80"])
            return
        # Any value up to the largest real offset keeps every read inside the data buffer.
        value = self.choose([-1, -2**31, 0, last // 2, last, offsets[0] + 1])
        self._write_int(offsets_address, width, self.pick(end + 1), min(value, last))

    @staticmethod
    def _write_int(address, width, index, value) -> None:
        if not address:
            return
        code = {1: "b", 2: "h", 4: "i", 8: "q"}[width]
        low, high = -(1 << (8 * width - 1)), (1 << (8 * width - 1)) - 1
        packed = struct.pack("<" + code, max(low, min(high, value)))
        ctypes.memmove(address + index * width, packed, width)

    @staticmethod
    def _read_int(address, width, index) -> int:
        code = {1: "b", 2: "h", 4: "i", 8: "q"}[width]
        return struct.unpack("<" + code, ctypes.string_at(address + index * width, width))[0]


class DamagedStream:
    """An ArrowArrayStream over one damaged batch, handed out `batches` times, optionally failing."""

    def __init__(self, batch: pa.RecordBatch, batches: int = 1, fail_at: int | None = None):
        self.schema = batch.schema
        self.exported = ArrowArray()
        batch._export_to_c(ctypes.addressof(self.exported))
        self.root = Node(self.exported, pa.struct(list(batch.schema)))
        self.remaining = batches
        self.calls = 0
        self.fail_at = fail_at
        self.stream = ArrowArrayStream()
        self._callbacks = (GetSchema(self._get_schema), GetNext(self._get_next),
                           GetLastError(self._get_last_error), StreamRelease(self._release))
        (self.stream.get_schema, self.stream.get_next, self.stream.get_last_error,
         self.stream.release) = self._callbacks

    def nodes(self):
        return list(self.root.walk())

    def capsule(self):
        return _PyCapsule_New(ctypes.addressof(self.stream), b"arrow_array_stream", None)

    def _get_schema(self, stream, out):
        self.schema._export_to_c(ctypes.addressof(out.contents))
        return 0

    def _get_next(self, stream, out):
        self.calls += 1
        if self.fail_at is not None and self.calls == self.fail_at:
            return 5  # EIO
        if self.remaining <= 0:
            out.contents.release = ArrayRelease()
            return 0
        self.remaining -= 1
        ctypes.pointer(out.contents)[0] = self.root.struct
        return 0

    def _get_last_error(self, stream):
        return ctypes.addressof(_LAST_ERROR)

    def _release(self, stream):
        stream.contents.release = StreamRelease()

    def close(self) -> None:
        """Releases pyarrow's own export (untouched by the damage) and the stream if still held."""
        if self.exported.release:
            self.exported.release(ctypes.byref(self.exported))
        if self.stream.release:
            self.stream.release(ctypes.byref(self.stream))
