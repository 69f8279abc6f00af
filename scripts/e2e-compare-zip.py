#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-compare-zip.py: the content folder holds exactly the
files of the archive, each with the bytes Python's zipfile (an independent
inflater) reads from it and the entry's time (e2e_compare_zip in
e2e-lib.sh); nothing is unpacked to disk, for large packages.

usage: e2e-compare-zip.py ZIP CONTENT
"""
import os, sys, time, zipfile
archive, content = sys.argv[1:]
bad = []
with zipfile.ZipFile(archive) as z:
    names = set()
    for info in z.infolist():
        path = os.path.join(content, *info.filename.rstrip("/").split("/"))
        names.add(os.path.normpath(path))
        if info.is_dir():
            if not os.path.isdir(path): bad.append("no folder " + info.filename)
            continue
        if not os.path.isfile(path) or open(path, "rb").read() != z.read(info):
            bad.append("bytes of " + info.filename)
            continue
        when = time.gmtime(os.stat(path).st_mtime)[:6]
        y, mo, d, h, mi, s = info.date_time
        if when != (y, mo, d, h, mi, s - s % 2):
            bad.append("time of %s: %s" % (info.filename, when))
    files = 0
    for root, dirs, found in os.walk(content):
        for name in found:
            files += 1
            if os.path.normpath(os.path.join(root, name)) not in names:
                bad.append("not in the package: " + name)
for line in bad[:5]:
    print("FAIL:", line)
if not bad:
    print("ok: content: %d files as zipfile reads them" % files)
sys.exit(1 if bad else 0)
