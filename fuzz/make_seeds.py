#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""make_seeds.py: seed corpora for the fuzz targets, written at run time.

    make_seeds.py OUTDIR [CORPUSDIR]

Writes OUTDIR/<target>/ for every target: real archives from the shared
corpus (when CORPUSDIR exists), archives that Python's zipfile makes now
(comments, extra fields, a directory large enough for the windowed walk,
a self-extractor), and for the decoder target the compressed streams of
the corpus entries, each behind the header that selects its decoder. The
small hand-made seeds live in fuzz/seeds/<target>/ and are used as well.
"""
import io
import os
import struct
import sys
import zipfile

# Inputs above these sizes slow every execution down more than they add.
MAX_ARCHIVE = 80000
MAX_STREAM = 16384
MAX_EXTRACT = 30000


def archives(corpus):
    """Paths of the corpus files that are ZIP archives or hold one."""
    if not corpus or not os.path.isdir(corpus):
        return []
    found = []
    for root, _dirs, files in os.walk(corpus):
        if os.path.basename(root) == "verification":
            continue
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                head = f.read(4)
            if head[:2] == b"MZ" or head[:2] == b"PK" or name.lower().endswith(
                    (".zip", ".zipx", ".jar", ".exe")):
                found.append(path)
    return sorted(found)


def write(outdir, target, name, data):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def made_archives():
    """Archives made now by zipfile, covering the reader's odd corners."""
    made = {}

    def build(name, fill, compression=zipfile.ZIP_DEFLATED):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", compression) as z:
            fill(z)
        made[name] = buffer.getvalue()

    def plain(z):
        z.writestr("readme.txt", b"hello, world\n" * 20)
        z.writestr("sub/dir/", b"")
        z.writestr("sub/dir/data.bin", bytes(range(256)) * 4)
    build("plain.zip", plain)

    def commented(z):
        z.comment = b"PK\x05\x06 inside the comment" + b"c" * 300
        info = zipfile.ZipInfo("with-extra.txt")
        info.extra = struct.pack("<HH", 0x5455, 5) + b"\x01\x00\x00\x00\x00"
        info.comment = b"entry comment"
        z.writestr(info, b"abc")
        z.writestr("n" * 300, b"long name")
    build("commented.zip", commented, zipfile.ZIP_STORED)

    # 800 records of about 90 bytes: past 64000 bytes, the windowed walk.
    def many(z):
        for i in range(800):
            z.writestr("folder-%04d/entry-name-that-is-long-%04d.txt" % (i, i),
                       b"")
    build("windowed.zip", many, zipfile.ZIP_STORED)

    # A self-extractor: a small MS-DOS image, then the archive.
    stub = bytearray(512)
    stub[0:2] = b"MZ"
    stub[2:4] = struct.pack("<H", 0)   # bytes in the last page: a full page
    stub[4:6] = struct.pack("<H", 1)   # one page
    made["selfextract.exe"] = bytes(stub) + made["plain.zip"]

    # Zip64: the end record and its locator, and the extra block, as
    # zipfile writes them when told to.
    def zip64(z):
        for name in ("a.txt", "b.txt"):
            with z.open(zipfile.ZipInfo(name), "w", force_zip64=True) as f:
                f.write(name.encode() * 40)
    build("zip64.zip", zip64)

    # Data in front whose offsets were not adjusted: the walk's shift.
    made["prefixed.zip"] = b"#!/bin/sh\nexit 0\n" * 3 + made["plain.zip"]
    made["prefixed64.zip"] = b"junk" * 11 + made["zip64.zip"]

    # A record far larger than the first window read: a 65000-byte comment.
    def large_record(z):
        info = zipfile.ZipInfo("big-comment.txt")
        info.comment = b"k" * 65000
        z.writestr(info, b"x")
        z.writestr("after.txt", b"y")
    build("large-record.zip", large_record, zipfile.ZIP_STORED)
    return made


def streams(path):
    """(method, flags, size, stream) of every entry of an archive."""
    out = []
    try:
        with zipfile.ZipFile(path) as z:
            with open(path, "rb") as f:
                data = f.read()
            for info in z.infolist():
                offset = info.header_offset
                if data[offset:offset + 4] != b"PK\x03\x04":
                    continue
                n, m = struct.unpack_from("<HH", data, offset + 26)
                start = offset + 30 + n + m
                size = min(info.compress_size, MAX_STREAM)
                out.append((info.compress_type, info.flag_bits,
                            info.file_size, data[start:start + size]))
    except Exception:  # a broken archive gives what it gave
        pass
    return out


# The decoder target's selector byte for each method (see decoders.cpp).
METHOD_INDEX = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 6: 6, 8: 7}
SEEDS_PER_KIND = 40


def decoder_seed(method, flags, size, stream):
    head = bytes([METHOD_INDEX[method], flags & 0x06,
                  min(size, 0xFFFF) & 0xFF, min(size, 0xFFFF) >> 8])
    return head + stream


def deflate_streams():
    """Raw deflate streams that zlib makes now, one per block kind."""
    import zlib
    text = b"".join(b"line %d of a text that repeats itself\n" % (i % 37)
                    for i in range(400))
    binary = bytes((i * 7 + (i >> 5)) & 0xFF for i in range(5000))
    out = {}
    for name, data in (("text", text), ("binary", binary), ("empty", b"")):
        for level in (0, 1, 9):
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            out["%s-level%d" % (name, level)] = (len(data),
                                                 c.compress(data) + c.flush())
        for strategy, tag in ((zlib.Z_FIXED, "fixed"),
                              (zlib.Z_HUFFMAN_ONLY, "huffman"),
                              (zlib.Z_RLE, "rle")):
            c = zlib.compressobj(6, zlib.DEFLATED, -15, 8, strategy)
            out["%s-%s" % (name, tag)] = (len(data),
                                          c.compress(data) + c.flush())
    return out


def main():
    outdir = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    made = made_archives()
    files = archives(corpus)
    for name, data in made.items():
        write(outdir, "directory_walk", name, data)
        if len(data) <= MAX_EXTRACT:
            write(outdir, "extract_entry", name, data)
            write(outdir, "unix_extract", name, data)
    for path in files:
        size = os.path.getsize(path)
        if size <= MAX_ARCHIVE:
            with open(path, "rb") as f:
                data = f.read()
            name = os.path.relpath(path, corpus).replace(os.sep, "_")
            write(outdir, "directory_walk", name, data)
            if size <= MAX_EXTRACT:
                write(outdir, "extract_entry", name, data)
                write(outdir, "unix_extract", name, data)

    # Decoder streams: a few of each method (and implode variant) from the
    # corpus, smallest archives first, then zlib's.
    kinds = {}
    for path in sorted(files, key=os.path.getsize):
        for method, flags, size, stream in streams(path):
            if method not in METHOD_INDEX:
                continue
            kind = (method, flags & 0x06 if method == 6 else 0)
            number = kinds.get(kind, 0)
            if number >= SEEDS_PER_KIND:
                continue
            kinds[kind] = number + 1
            write(outdir, "decoders", "m%d-f%d-%02d" % (kind + (number,)),
                  decoder_seed(method, flags, size, stream))
    # The raw implode streams of all four variants, with the flags their
    # names stand for.
    variants = {"4k2t": 0, "8k2t": 2, "4k3t": 4, "8k3t": 6}
    raw = (os.path.join(corpus, "hwzip-generated", "raw-implode")
           if corpus else "")
    if raw and os.path.isdir(raw):
        for name in sorted(os.listdir(raw)):
            parts = name.split(".")
            if parts[-1] != "imploded" or parts[-2] not in variants:
                continue
            plain = os.path.join(raw, "expected", ".".join(parts[:-2]))
            size = os.path.getsize(plain) if os.path.exists(plain) else 0
            with open(os.path.join(raw, name), "rb") as f:
                stream = f.read(MAX_STREAM)
            write(outdir, "decoders", "raw-" + name,
                  decoder_seed(6, variants[parts[-2]], size, stream))
    for name, (size, stream) in deflate_streams().items():
        write(outdir, "decoders", "zlib-" + name,
              decoder_seed(8, 0, size, stream))


if __name__ == "__main__":
    main()
