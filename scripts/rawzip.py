# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""rawzip.py: ZIP archives written byte by byte, for the scripts that need
fields Python's zipfile would not write as asked (a name without bit 11
whatever its bytes, a given version made by, a payload of any method, data
in front with offsets counted either way).

Every entry has a local header, its payload and a directory record; the
end record closes the archive. No data descriptors, no extra fields.
"""
import collections
import struct
import zlib

LOCAL_SIGNATURE = 0x04034B50
CENTRAL_SIGNATURE = 0x02014B50
END_SIGNATURE = 0x06054B50

# name and data are bytes; packed is the payload as stored when the method
# is not 0 (data is what it decodes to); date and time in DOS form. An entry
# copied raw from another archive gives its crc and size instead of data.
Entry = collections.namedtuple(
    "Entry", "name data flags method packed made_by attributes date time "
    "version crc size",
    defaults=(0, 0, None, 20, 0, 0x2821, 0x6000, 20, None, None))


def archive_bytes(entries, prefix=b"", absolute_offsets=True):
    """The archive of entries, behind prefix. With a prefix the offsets count
    from the file's start when absolute_offsets, as a self-extractor's maker
    writes them, else from the archive's."""
    base = len(prefix) if absolute_offsets else 0
    body, directory = bytearray(), bytearray()
    for e in entries:
        payload = e.data if e.packed is None else e.packed
        crc = zlib.crc32(e.data) if e.crc is None else e.crc
        size = len(e.data) if e.size is None else e.size
        offset = base + len(body)
        body += struct.pack("<IHHHHHIIIHH", LOCAL_SIGNATURE, e.version,
                            e.flags, e.method, e.time, e.date, crc,
                            len(payload), size, len(e.name), 0)
        body += e.name + payload
        directory += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIGNATURE,
                                 e.made_by, e.version, e.flags, e.method,
                                 e.time, e.date, crc, len(payload), size,
                                 len(e.name), 0, 0, 0, 0, e.attributes,
                                 offset) + e.name
    end = struct.pack("<IHHHHIIH", END_SIGNATURE, 0, 0, len(entries),
                      len(entries), len(directory), base + len(body), 0)
    return bytes(prefix + body + directory + end)


def write(path, entries, prefix=b"", absolute_offsets=True):
    """Writes archive_bytes(...) to path."""
    with open(path, "wb") as f:
        f.write(archive_bytes(entries, prefix, absolute_offsets))
