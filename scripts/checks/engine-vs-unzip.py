#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""engine-vs-unzip.py: the inputs engine-vs-unzip.sh
makes with Python.

usage: engine-vs-unzip.py big FILE
       engine-vs-unzip.py zipfile SOURCE MADE
"""
import io
import os
import sys
import zipfile


def big():
    """FILE: 100 MiB of text and random runs."""
    with open(sys.argv[1], "wb") as f:
        text = b"".join(b"question %d: which volcano? answer %d\n" % (i, i * 7)
                        for i in range(20000))
        while f.tell() < 100 * 1024 * 1024:
            f.write(text[: 1 << 20])
            f.write(os.urandom(256 * 1024))
        f.truncate(100 * 1024 * 1024)


def zipfile_archives():
    """Python's zipfile archives of SOURCE (but big.bin),
    deflated and stored, to a file and to an unseekable stream, in MADE."""
    src, made = sys.argv[1], sys.argv[2]

    class Unseekable(io.RawIOBase):
        """A write-only stream without tell or seek, as a pipe is."""
        def __init__(self, f): self.f = f
        def writable(self): return True
        def write(self, b): return self.f.write(b)

    names = []
    for base, dirs, files in os.walk(src):
        for n in sorted(files):
            if n != "big.bin":
                names.append(os.path.relpath(os.path.join(base, n), src))
    for method, tag in ((zipfile.ZIP_DEFLATED, "deflated"),
                        (zipfile.ZIP_STORED, "stored")):
        with zipfile.ZipFile(os.path.join(made, f"zipfile-{tag}.zip"), "w",
                             method) as z:
            for n in names:
                z.write(os.path.join(src, n), n)
        with open(os.path.join(made, f"zipfile-stream-{tag}.zip"), "wb") as f:
            with zipfile.ZipFile(Unseekable(f), "w", method) as z:
                for n in names:
                    z.write(os.path.join(src, n), n)


STEPS = {"big": big, "zipfile": zipfile_archives}

if __name__ == "__main__":
    # The step's own arguments follow its name.
    step = STEPS[sys.argv.pop(1)]
    step()
