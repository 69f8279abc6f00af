# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack_listing.py: `unpack --list` read in one place, for the scripts
that compare unpack with other readers.

The listing is line-oriented, one record a line, fields split by tabs:
"is_archive 0|1", "open RESULT", "shift BYTES" (--list-moved only), one
"entry" line per directory entry, then "end RESULT". An entry's fields are
its name (as stored, with the bytes that could split a line or a field
written %HH), method, flags (hex), CRC-32 (hex), compressed size,
uncompressed size, local header offset, DOS date and time (hex) and
attributes (hex).
"""
import subprocess


def unescape(field):
    """Undoes the %HH escaping of a name field (bytes in, bytes out)."""
    out = bytearray()
    i = 0
    while i < len(field):
        if field[i:i + 1] == b"%" and i + 2 < len(field) + 1:
            out.append(int(field[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(field[i])
            i += 1
    return bytes(out)


def parse_entry(fields):
    """An entry line's fields (after "entry") as a dict: name (bytes,
    unescaped), shown (the name field as printed), method, flags, crc,
    csize, usize, offset, dostime, attributes."""
    return {"name": unescape(fields[0]), "shown": fields[0],
            "method": int(fields[1]), "flags": int(fields[2], 16),
            "crc": int(fields[3], 16), "csize": int(fields[4]),
            "usize": int(fields[5]), "offset": int(fields[6]),
            "dostime": int(fields[7], 16), "attributes": int(fields[8], 16)}


def entries_of(output):
    """The entries of a listing's output (bytes)."""
    found = []
    for line in output.split(b"\n"):
        f = line.split(b"\t")
        if f[0] == b"entry" and len(f) == 10:
            found.append(parse_entry(f[1:]))
    return found


def entries(unpack, archive, moved=False):
    """The entries the reader lists: as the installer reads the directory,
    or, when moved, past data in front of the archive as the other modes
    read it."""
    option = "--list-moved" if moved else "--list"
    proc = subprocess.run([unpack, option, archive], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    return entries_of(proc.stdout)
