#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-failures.py: a copy of the package with one
byte of a stored entry's data changed, so that its CRC-32 no longer
matches; prints that entry's name (for e2e-failures.sh).

usage: e2e-failures.py PACKAGE DAMAGED
"""
import struct, sys, zipfile
data = bytearray(open(sys.argv[1], "rb").read())
with zipfile.ZipFile(sys.argv[1]) as z:
    info = next(i for i in z.infolist()
                if i.compress_type == zipfile.ZIP_STORED and i.file_size > 10)
at = info.header_offset
n, m = struct.unpack("<HH", data[at + 26:at + 30])
at += 30 + n + m + info.file_size // 2
data[at] ^= 0x55
open(sys.argv[2], "wb").write(data)
print(info.filename)
