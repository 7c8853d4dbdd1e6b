"""The Python module over libkavsol: round trips, headers, and damaged archives."""

import zlib

import pytest

import kavsol

TEXT = b"".join(b"line %d of a text that the archive holds\n" % i for i in range(3000))


@pytest.mark.parametrize("method", ["b", "n", "f", "m", "m1", "m2", "m3", "m4", "h", "a", "s"])
def test_every_method_restores_what_it_compressed(method):
    archive = kavsol.compress(TEXT, method=method, name="NOTES.TXT", time=0x5A2B6C3D,
                              attributes=0x21)
    header, data = kavsol.decompress(archive)
    assert data == TEXT
    assert header.size == len(TEXT)
    assert header.name == "NOTES.TXT"
    assert header.time == 0x5A2B6C3D
    assert header.attributes == 0x21
    assert header.packed_size == len(archive) - 43


def test_the_header_tells_the_method_and_the_checksums():
    archive = kavsol.compress(TEXT, method="h", name="c:\\dir\\LONGFILENAME.TEXT")
    header = kavsol.header(archive)
    assert header.method == 2
    assert header.version == 10602
    assert header.name == "LONGFILE.TEX"
    assert header.file_crc == zlib.crc32(TEXT) ^ 0xFFFFFFFF
    assert header.file_crc == kavsol.crc32(TEXT)


def test_small_and_empty_data_are_stored():
    for data in (b"", b"x" * 99):
        archive = kavsol.compress(data)
        assert kavsol.header(archive).method == 1
        assert kavsol.decompress(archive)[1] == data


def test_a_damaged_archive_raises_a_clear_exception():
    archive = bytearray(kavsol.compress(TEXT))
    archive[100] ^= 0x10
    with pytest.raises(kavsol.DamagedArchiveError, match="damaged"):
        kavsol.decompress(bytes(archive))
    with pytest.raises(kavsol.DamagedArchiveError):
        kavsol.decompress(bytes(archive[:-1]))
    with pytest.raises(kavsol.DamagedArchiveError):
        kavsol.header(b"KAV")


def test_an_unknown_method_letter_is_a_value_error():
    with pytest.raises(ValueError):
        kavsol.compress(TEXT, method="z")


def test_buffers_of_any_kind_are_taken():
    archive = kavsol.compress(memoryview(bytearray(TEXT)), method="a")
    assert kavsol.decompress(bytearray(archive))[1] == TEXT


def test_redundancy_and_version():
    assert kavsol.redundancy(b"z" * 1000) == pytest.approx(1.0)
    assert kavsol.redundancy(bytes(range(256)) * 4) == pytest.approx(0.0, abs=1e-12)
    assert kavsol.library_version() == 602
