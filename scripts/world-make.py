#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""world-make.py: the archives Python's zipfile makes as people use it, for
scripts/checks/world-archives.sh.

usage: world-make.py SOURCE OUTPUT.zip KIND
       world-make.py SOURCE - KIND      (writes to standard output, which
                                         the caller makes a pipe)

KIND is one of:
  zip64-stored, zip64-deflated   every file of SOURCE, each entry written
                                 with force_zip64 (Zip64 extra fields in the
                                 local headers and the directory)
  entries-70000                  70,000 small deflated and stored entries in
                                 70 folders: more than a 16-bit count holds,
                                 so zipfile writes the Zip64 end record
  stream-stored, stream-deflated every file of SOURCE written to an
                                 unseekable stream: sizes after the data,
                                 zero in the local headers
"""
import io
import os
import sys
import zipfile

DATE = (2021, 6, 15, 13, 45, 58)


class Unseekable(io.RawIOBase):
    """A write-only stream without tell or seek, as a pipe is: zipfile then
    writes data descriptors (the standard output of this script is a pipe
    already; the class keeps the result the same when it is not)."""

    def __init__(self, f):
        super().__init__()
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def files_of(source):
    names = []
    for base, dirs, files in os.walk(source):
        dirs.sort()
        for n in sorted(files):
            names.append(os.path.relpath(os.path.join(base, n), source))
    return names


def main():
    source, output, kind = sys.argv[1:4]
    if kind.startswith("stream-"):
        method = zipfile.ZIP_STORED if kind == "stream-stored" else \
            zipfile.ZIP_DEFLATED
        target = sys.stdout.buffer if output == "-" else open(output, "wb")
        with zipfile.ZipFile(Unseekable(target), "w", method) as z:
            for n in files_of(source):
                z.write(os.path.join(source, n), n)
        target.flush()
        return 0
    if kind.startswith("zip64-"):
        method = zipfile.ZIP_STORED if kind == "zip64-stored" else \
            zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(output, "w", method) as z:
            for n in files_of(source):
                info = zipfile.ZipInfo(n, DATE)
                info.compress_type = method
                with open(os.path.join(source, n), "rb") as f, \
                        z.open(info, "w", force_zip64=True) as out:
                    out.write(f.read())
        return 0
    if kind == "entries-70000":
        with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(70000):
                info = zipfile.ZipInfo("d%02d/e%05d.txt" % (i // 1000, i), DATE)
                # Every tenth stored: both paths through the many-entry walk.
                info.compress_type = zipfile.ZIP_STORED if i % 10 == 0 else \
                    zipfile.ZIP_DEFLATED
                z.writestr(info, b"entry %d\n" % i * (i % 7))
        return 0
    print(f"unknown kind {kind}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
