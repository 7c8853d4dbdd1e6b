"""KAVSOL archives in memory, over the C interface of libkavsol (ctypes).

    import kavsol
    archive = kavsol.compress(b"...", method="b", name="NOTES.TXT", time=0, attributes=0x20)
    header, data = kavsol.decompress(archive)
    kavsol.header(archive).size

Names are code page 866 text, as the program stores them; a str is encoded to it. The
shared library is the one named by the environment variable KAVSOL_LIBRARY, else the one
the system's loader finds as libkavsol.
"""

import ctypes
import ctypes.util
import os
from typing import NamedTuple, Tuple

__all__ = [
    "Header", "KavsolError", "DamagedArchiveError", "UnsupportedArchiveError",
    "compress", "decompress", "header", "crc32", "redundancy", "library_version",
]

_OK = 0
_DAMAGED_DATA = 1
_RESTORED_MISMATCH = 2
_DAMAGED_HEADER = 3
_UNSUPPORTED = 4
_OUTPUT_LIMIT = 5
_BAD_ARGUMENT = 6
_NO_MEMORY = 7


class _CHeader(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_uint16),
        ("method", ctypes.c_uint16),
        ("check", ctypes.c_uint8),
        ("packed_crc", ctypes.c_uint32),
        ("file_crc", ctypes.c_uint32),
        ("packed_size", ctypes.c_int32),
        ("size", ctypes.c_int32),
        ("time", ctypes.c_uint32),
        ("attributes", ctypes.c_uint8),
        ("name", ctypes.c_char * 13),
    ]


class Header(NamedTuple):
    """What an archive's header says."""
    version: int      # format version of the writer (10602)
    method: int       # 1 store, 2 Huffman, 3 LZBAH, 4..7 LZBAH with a filter, 8 ARI
    check: int        # the check byte
    packed_crc: int   # CRC-32 register of the packed data (not inverted)
    file_crc: int     # CRC-32 register of the file (not inverted)
    packed_size: int  # bytes after the header
    size: int         # bytes of the file
    time: int         # packed FAT date (high 16 bits) and time (low 16 bits)
    attributes: int   # FAT attribute bits
    name: str         # the stored name without its padding


class KavsolError(Exception):
    """A call the library refused; `result` is the C interface's result number."""

    def __init__(self, result: int, text: str):
        super().__init__(text)
        self.result = result


class DamagedArchiveError(KavsolError):
    """The archive is damaged: its header, its packed data, or what they restore to."""


class UnsupportedArchiveError(KavsolError):
    """The archive's method or format version is not one this library restores."""


def _load() -> ctypes.CDLL:
    path = os.environ.get("KAVSOL_LIBRARY") or ctypes.util.find_library("kavsol")
    if not path:
        path = "libkavsol.so.0"
    lib = ctypes.CDLL(path)
    lib.kavsol_version.restype = ctypes.c_uint
    lib.kavsol_version.argtypes = []
    lib.kavsol_result_text.restype = ctypes.c_char_p
    lib.kavsol_result_text.argtypes = [ctypes.c_int]
    lib.kavsol_compress.restype = ctypes.c_int
    lib.kavsol_compress.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32,
        ctypes.c_uint8, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)]
    lib.kavsol_read_header.restype = ctypes.c_int
    lib.kavsol_read_header.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_CHeader)]
    lib.kavsol_restore.restype = ctypes.c_int
    lib.kavsol_restore.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_CHeader),
        ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)]
    lib.kavsol_crc32.restype = ctypes.c_uint32
    lib.kavsol_crc32.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t]
    lib.kavsol_redundancy.restype = ctypes.c_double
    lib.kavsol_redundancy.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
    lib.kavsol_free.restype = None
    lib.kavsol_free.argtypes = [ctypes.c_void_p]
    return lib


_lib = _load()


def _raise(result: int) -> None:
    text = _lib.kavsol_result_text(result).decode("ascii")
    if result in (_DAMAGED_DATA, _RESTORED_MISMATCH, _DAMAGED_HEADER, _OUTPUT_LIMIT):
        raise DamagedArchiveError(result, text)
    if result == _UNSUPPORTED:
        raise UnsupportedArchiveError(result, text)
    if result == _NO_MEMORY:
        raise MemoryError(text)
    if result == _BAD_ARGUMENT:
        raise ValueError(text)
    raise KavsolError(result, text)


def _take(pointer: ctypes.c_void_p, size: ctypes.c_size_t) -> bytes:
    if not pointer.value:
        return b""
    try:
        return ctypes.string_at(pointer.value, size.value)
    finally:
        _lib.kavsol_free(pointer)


def _header(raw: _CHeader) -> Header:
    return Header(raw.version, raw.method, raw.check, raw.packed_crc, raw.file_crc,
                  raw.packed_size, raw.size, raw.time, raw.attributes,
                  raw.name.rstrip(b" ").decode("cp866"))


def _bytes(data) -> bytes:
    return bytes(memoryview(data))


def library_version() -> int:
    """The running library's version number (major * 10000 + minor * 100 + patch)."""
    return _lib.kavsol_version()


def compress(data, method: str = "b", name="DATA.BIN", time: int = 0,
             attributes: int = 0x20) -> bytes:
    """The archive of `data`: method letters as after the program's -m switch (f, n, b, m,
    m1..m4, h, a, s); fewer than 100 bytes are stored. The name is stored as its 8.3 short
    form, cut as the program cuts it. ValueError for an unknown method or a name that
    leaves nothing to store (no archive is made that could not be restored)."""
    data = _bytes(data)
    if isinstance(name, str):
        name = name.encode("cp866")
    archive = ctypes.c_void_p()
    size = ctypes.c_size_t()
    result = _lib.kavsol_compress(data, len(data), method.encode("ascii"), bytes(name),
                                  time & 0xFFFFFFFF, attributes & 0xFF, ctypes.byref(archive),
                                  ctypes.byref(size))
    if result != _OK:
        _raise(result)
    return _take(archive, size)


def header(archive) -> Header:
    """The header of `archive`; DamagedArchiveError when it is not valid."""
    archive = _bytes(archive)
    raw = _CHeader()
    result = _lib.kavsol_read_header(archive, len(archive), ctypes.byref(raw))
    if result != _OK:
        _raise(result)
    return _header(raw)


def decompress(archive) -> Tuple[Header, bytes]:
    """The header and the restored file of `archive`, with every check the program makes;
    DamagedArchiveError or UnsupportedArchiveError otherwise."""
    archive = _bytes(archive)
    raw = _CHeader()
    data = ctypes.c_void_p()
    size = ctypes.c_size_t()
    result = _lib.kavsol_restore(archive, len(archive), ctypes.byref(raw), ctypes.byref(data),
                                 ctypes.byref(size))
    if result != _OK:
        _raise(result)
    return _header(raw), _take(data, size)


def crc32(data, crc: int = 0xFFFFFFFF) -> int:
    """The CRC-32 register after `data` from `crc`, as archives hold it (not inverted): the
    usual CRC-32 is crc32(data) ^ 0xFFFFFFFF."""
    data = _bytes(data)
    return _lib.kavsol_crc32(crc & 0xFFFFFFFF, data, len(data))


def redundancy(data) -> float:
    """R = 1 - H/8 of `data`, as the program's r command computes it."""
    data = _bytes(data)
    return _lib.kavsol_redundancy(data, len(data))
