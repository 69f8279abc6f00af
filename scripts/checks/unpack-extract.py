#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack-extract.py: the archives unpack-extract.sh
extracts and a look at what came out, run in its work folder.

usage: unpack-extract.py archives | good | links
"""
import sys
import zipfile


def archives():
    """good.zip, mixed.zip (an entry whose CRC-32 no longer
    matches, unsafe names), and a file that is no archive."""
    with zipfile.ZipFile("good.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("dir/", b"")
        z.writestr("dir/a.txt", b"alpha\n" * 1000)
        z.writestr("b.bin", bytes(range(256)) * 50, zipfile.ZIP_STORED)
    with zipfile.ZipFile("mixed.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr("ok.txt", b"fine")
        z.writestr("../evil.txt", b"evil")
        z.writestr("bad.txt", b"this one gets a wrong CRC")
        z.writestr("NUL.txt", b"device")
        z.writestr("last.txt", b"still installed")
    data = bytearray(open("mixed.zip", "rb").read())
    at = data.find(b"this one gets a wrong CRC")
    data[at] ^= 0x20
    open("mixed.zip", "wb").write(bytes(data))
    open("plain.txt", "w").write("not an archive\n")


def good():
    """What good.zip put in out/good is what zipfile reads."""
    z = zipfile.ZipFile("good.zip")
    assert open("out/good/dir/a.txt", "rb").read() == z.read("dir/a.txt")
    assert open("out/good/b.bin", "rb").read() == z.read("b.bin")


def links():
    """An archive holding an entry named as itself, and one
    whose entries would land under links planted beforehand."""
    with zipfile.ZipFile("links/self.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr("first.txt", b"before the archive's own name")
        z.writestr("self.zip", b"an entry named as its archive")
        z.writestr("last.txt", b"after it")
    with zipfile.ZipFile("plant.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr("new.txt", b"from the archive")
        z.writestr("file/inside.txt", b"under a link to a file")


STEPS = {"archives": archives, "good": good, "links": links}

if __name__ == "__main__":
    # The step's own arguments follow its name.
    step = STEPS[sys.argv.pop(1)]
    step()
