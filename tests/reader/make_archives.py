#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""make_archives.py OUTDIR: archives made by real tools for the reader tests.

Writes the archives into OUTDIR and a table OUTDIR/archives.tsv with one
line per archive:
    file  oracle  is_archive  open  what
`oracle` is the archive that Python's zipfile lists as the reference for
`file` (itself, except where Python cannot read `file` but the same
directory is in another one); `is_archive` and `open` are what the reader
must answer. Info-ZIP zip, 7-Zip and jar are used when they are installed;
a missing one only drops its archives.
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

OUT = sys.argv[1]
ROWS = []
STAMP = (2021, 6, 15, 13, 45, 58)  # even seconds: MS-DOS keeps 2 s steps


def row(name, oracle, is_archive, opened, what):
    ROWS.append((name, oracle, str(is_archive), str(opened), what))


def path(name):
    return os.path.join(OUT, name)


def entry(zf, name, data, method=zipfile.ZIP_DEFLATED, host=3, attr=0,
          comment=b"", extra=b""):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = method
    info.create_system = host
    info.external_attr = attr
    info.comment = comment
    info.extra = extra
    zf.writestr(info, data)


def python_archives():
    # Archive comments of several lengths, up to the largest there is.
    for length in (0, 1, 5000, 65535):
        name = "comment%d.zip" % length
        with zipfile.ZipFile(path(name), "w") as zf:
            entry(zf, "a.txt", b"alpha\n" * 20)
            entry(zf, "dir/b.txt", b"beta\n", method=zipfile.ZIP_STORED)
            # The comment holds no end record signature of its own.
            zf.comment = bytes((i * 7 + 1) % 80 + 0x20 for i in range(length))
        row(name, name, 1, 0, "archive comment of %d bytes" % length)

    # Bytes behind the end record, more than any comment can hold: only a
    # search that reaches back far enough finds the record.
    with zipfile.ZipFile(path("trailing-base.zip"), "w") as zf:
        entry(zf, "x.txt", b"x" * 300)
        entry(zf, "y/z.txt", b"z")
    with open(path("trailing-base.zip"), "rb") as f:
        data = f.read()
    with open(path("trailing.zip"), "wb") as f:
        f.write(data + bytes(i % 251 for i in range(70000 + 3)))
    row("trailing.zip", "trailing-base.zip", 1, 0,
        "70003 bytes after the end record")

    # 3000 entries: a directory of more than 64000 bytes, walked through
    # the window. Name, extra and comment lengths vary so that records
    # straddle the window's edge at changing points.
    with zipfile.ZipFile(path("many.zip"), "w") as zf:
        for i in range(3000):
            name = "folder%02d/file%05d%s.txt" % (i % 17, i, "n" * (i % 29))
            entry(zf, name, b"%d\n" % i, method=zipfile.ZIP_STORED,
                  host=0 if i % 2 else 3, attr=0x20 | (i & 7),
                  comment=b"c" * (i % 13),
                  extra=struct.pack("<HH", 0xCAFE, i % 11) + b"e" * (i % 11))
    row("many.zip", "many.zip", 1, 0, "3000 entries, directory > 64000 bytes")

    # Names: 300 characters (cut to 259), '/' separators, and an MS-DOS
    # host beside others (attributes only for the MS-DOS one).
    with zipfile.ZipFile(path("names.zip"), "w") as zf:
        entry(zf, "L" * 150 + "/" + "M" * 149, b"long")
        entry(zf, "a/b/c/d.txt", b"deep")
        entry(zf, "dosfile.txt", b"dos", host=0, attr=0x27)
        entry(zf, "unixfile.txt", b"unix", host=3, attr=0x81A40027)
        entry(zf, "ntfsfile.txt", b"ntfs", host=11, attr=0x21)
        entry(zf, "empty-folder/", b"", method=zipfile.ZIP_STORED, host=0,
              attr=0x10)
    row("names.zip", "names.zip", 1, 0, "long name, '/', host systems")

    # A name with a NUL inside: the placeholder byte is patched to 0 in both
    # headers after writing.
    with zipfile.ZipFile(path("nul.zip"), "w") as zf:
        entry(zf, "before\x01after.txt", b"nul")
        entry(zf, "plain.txt", b"p")
    with open(path("nul.zip"), "rb") as f:
        data = f.read().replace(b"before\x01after", b"before\x00after")
    with open(path("nul.zip"), "wb") as f:
        f.write(data)
    row("nul.zip", "nul.zip", 1, 0, "NUL inside a stored name")

    # Nothing but an end record: no entries, and too short for one.
    with zipfile.ZipFile(path("endonly.zip"), "w"):
        pass
    row("endonly.zip", "endonly.zip", 0, -2, "only an end record")

    # Every byte value in names (bit 11 clear, so read as CP437).
    # Renamed by patching: same length keeps every offset valid.
    names = [bytes(range(0x80 + 16 * k, 0x80 + 16 * k + 16)) for k in range(8)]
    names.append(b"tab\tpct%sp\x7f.txt")
    with zipfile.ZipFile(path("bytes.zip"), "w") as zf:
        for k, raw in enumerate(names):
            info = zipfile.ZipInfo("q%02d" % k + "_" * (len(raw) - 3), STAMP)
            zf.writestr(info, b"%d" % k)
    with open(path("bytes.zip"), "rb") as f:
        data = f.read()
    for k, raw in enumerate(names):
        data = data.replace(("q%02d" % k + "_" * (len(raw) - 3)).encode(), raw)
    with open(path("bytes.zip"), "wb") as f:
        f.write(data)
    row("bytes.zip", "bytes.zip", 1, 0, "high bytes, tab, '%' in names")


def run(args, cwd=None, stdout=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=stdout,
                   stderr=subprocess.DEVNULL)


def tree():
    src = path("src")
    if os.path.isdir(src):
        shutil.rmtree(src)
    os.makedirs(os.path.join(src, "sub", "deeper"))
    files = {
        "readme.txt": b"read me\n" * 50,
        "sub/data.bin": bytes(range(256)) * 40,
        "sub/deeper/note.txt": b"note",
        "empty.txt": b"",
    }
    for rel, data in files.items():
        with open(os.path.join(src, rel), "wb") as f:
            f.write(data)
    for root, dirs, names in os.walk(src):
        for n in dirs + names:
            os.utime(os.path.join(root, n), (1600000000, 1600000000))
    os.chmod(os.path.join(src, "readme.txt"), 0o444)
    return src


def dos_stub(length):
    # An MS-DOS header whose page counts cover exactly `length` bytes.
    pages = (length + 511) // 512
    last = length % 512
    header = struct.pack("<2sHH", b"MZ", last, pages)
    return header + bytes(length - len(header))


def infozip_archives():
    if shutil.which("zip") is None:
        return
    src = tree()
    run(["zip", "-q", "-X", "-r", "-9", os.path.abspath(path("infozip.zip")),
         "."], cwd=src)
    row("infozip.zip", "infozip.zip", 1, 0, "Info-ZIP zip -r -9")
    run(["zip", "-q", "-X", "-r", "-0", os.path.abspath(path("stored.zip")),
         "."], cwd=src)
    subprocess.run(["zip", "-q", "-z", os.path.abspath(path("stored.zip"))],
                   input=b"an archive comment\n", check=True)
    row("stored.zip", "stored.zip", 1, 0, "Info-ZIP zip -0 with a comment")
    # Written to a pipe, zip puts the sizes in data descriptors (bit 3).
    with open(path("streamed.zip"), "wb") as f:
        proc = subprocess.Popen(["zip", "-q", "-X", "-fz-", "-r", "-", "."],
                                cwd=src, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        shutil.copyfileobj(proc.stdout, f)
        proc.wait()
    row("streamed.zip", "streamed.zip", 1, 0, "Info-ZIP zip to a pipe")

    # Self-extractor layout: the archive behind an MS-DOS image, offsets
    # made absolute by zip -A. The image ends mid-page, on a page edge, and
    # one byte before the archive.
    for name, stub, gap in (("sfx.exe", 1000, b""), ("sfx512.exe", 1024, b""),
                            ("sfxgap.exe", 700, b"\0")):
        with open(path("infozip.zip"), "rb") as f:
            data = f.read()
        with open(path(name), "wb") as f:
            f.write(dos_stub(stub) + gap + data)
        run(["zip", "-q", "-A", path(name)])
        row(name, name, 1, 0, "MS-DOS stub of %d bytes%s, zip -A" %
            (stub, " and one byte" if gap else ""))


def other_tools():
    src = path("src")
    if shutil.which("7zz") is not None:
        run(["7zz", "a", "-tzip", "-bd", "-mx=5",
             os.path.abspath(path("7zip.zip")), "."], cwd=src,
            stdout=subprocess.DEVNULL)
        row("7zip.zip", "7zip.zip", 1, 0, "7-Zip")
    if shutil.which("jar") is not None:
        run(["jar", "cf", os.path.abspath(path("made.jar")), "."], cwd=src)
        row("made.jar", "made.jar", 1, 0, "jar (data descriptors)")


def main():
    os.makedirs(OUT, exist_ok=True)
    python_archives()
    infozip_archives()
    other_tools()
    with open(path("archives.tsv"), "w") as f:
        for r in ROWS:
            f.write("\t".join(r) + "\n")


if __name__ == "__main__":
    main()
