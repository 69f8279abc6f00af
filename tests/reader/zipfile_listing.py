#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""zipfile_listing.py ARCHIVE...: Python's zipfile as an independent reader.

For each archive prints a block in the line format of `unpack --list`
(see `unpack --help`), with the installer's rules applied to Python's
values: names cut at a NUL and at 259 bytes, '/' turned into '\\', the
attribute byte only for entries made on an MS-DOS host. Each block starts
with `archive PATH`, then either `python error MESSAGE` or `python ok`,
a `shift N` line (the amount Python added to every stored offset because
it found data in front of the archive), and one `entry` line per entry in
directory order. Entries whose extra field holds 64-bit sizes or offsets
get a `zip64` line after them.
"""
import struct
import sys
import zipfile


def dos_time(date_time):
    year, month, day, hour, minute, second = date_time
    date = ((year - 1980) << 9) | (month << 5) | day
    time = (hour << 11) | (minute << 5) | (second // 2)
    return (date << 16) | time


def raw_name(info):
    codec = "utf-8" if info.flag_bits & 0x800 else "cp437"
    return info.orig_filename.encode(codec, "surrogateescape")


def shown_name(raw):
    raw = raw.split(b"\0", 1)[0][:259].replace(b"/", b"\\")
    out = bytearray()
    for b in raw:
        if b < 0x20 or b == 0x7F or b == 0x25:
            out += b"%%%02X" % b
        else:
            out.append(b)
    return bytes(out)


def has_zip64(extra):
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        if tag == 1:
            return True
        pos += 4 + size
    return False


def block(path, out):
    out.write(b"archive\t" + path.encode() + b"\n")
    try:
        with zipfile.ZipFile(path) as zf:
            infos = zf.infolist()
            # start_dir is where Python found the directory; the end record
            # states where it should be.
            with open(path, "rb") as f:
                end = zipfile._EndRecData(f)
            shift = zf.start_dir - end[zipfile._ECD_OFFSET]
    except Exception as e:  # any refusal is an outcome to compare
        msg = ("%s: %s" % (type(e).__name__, e)).replace("\n", " ")
        out.write(b"python\terror\t" + msg.encode("utf-8", "replace") + b"\n")
        return
    out.write(b"python\tok\n")
    out.write(b"shift\t%d\n" % shift)
    for i in infos:
        attributes = i.external_attr & 0xFF if i.create_system == 0 else 0
        out.write(b"entry\t" + shown_name(raw_name(i)) +
                  b"\t%u\t%04x\t%08x\t%u\t%u\t%u\t%08x\t%02x\n" % (
                      i.compress_type, i.flag_bits, i.CRC, i.compress_size,
                      i.file_size, i.header_offset, dos_time(i.date_time),
                      attributes))
        if has_zip64(i.extra):
            out.write(b"zip64\n")


def main():
    out = sys.stdout.buffer
    for path in sys.argv[1:]:
        block(path, out)
    out.flush()


if __name__ == "__main__":
    main()
