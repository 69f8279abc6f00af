#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-abortkey.py: the archive e2e-abortkey.sh
extracts: one deflated entry of 64 MiB, seconds of work at 32 bits and a few
hundred KiB of archive.

usage: e2e-abortkey.py ZIP
"""
import sys, zipfile
block = bytes(range(256)) * 4096  # 1 MiB
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("GROS.BIN", "w") as f:
        for _ in range(64):
            f.write(block)
