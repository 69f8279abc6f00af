#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""corpus_times.py CORPUS OUT: the time of every entry of the corpus as
Python's zipfile reads it, for the corpus test to check the installed
files' times against a reader other than the engine.

OUT has one line per entry: archive (as in the manifest), the entry's name
as hex of its raw bytes (with '\\' read as '/', as the installer
reads it), its CRC-32 in hex, then zipfile's date_time
(year, month, day, hour, minute, second). Archives zipfile refuses are left
out. Without a corpus OUT is empty."""
import os
import sys
import zipfile

corpus, out = sys.argv[1], sys.argv[2]
lines = []
manifest = os.path.join(corpus, "manifest.tsv")
if os.path.isfile(manifest):
    with open(manifest, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    for row in rows:
        if len(row) < 4 or row[3] in ("0", "-"):
            continue
        try:
            with zipfile.ZipFile(os.path.join(corpus, row[0])) as z:
                infos = z.infolist()
        except Exception:
            continue
        for info in infos:
            encoding = "utf-8" if info.flag_bits & 0x800 else "cp437"
            try:
                raw = info.orig_filename.encode(encoding)
            except UnicodeEncodeError:
                continue
            lines.append("\t".join(
                [row[0], raw.replace(b"\\", b"/").hex(), "%08x" % info.CRC] +
                [str(v) for v in info.date_time]))
os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
with open(out + ".tmp", "w", encoding="utf-8") as f:
    f.write("".join(line + "\n" for line in lines))
os.replace(out + ".tmp", out)
