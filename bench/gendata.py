#!/usr/bin/env python3
# gendata.py: makes the benchmark's input deterministically (same bytes on
# every machine) and the archives that the peers and unpack extract.
#
#   tree/         ~100 MB of mixed content in ~7000 files under ~200 folders
#   tree-6.zip    Info-ZIP zip -6 of tree/ (deflate)
#   tree-0.zip    Info-ZIP zip -0 of tree/ (stored)
#   tree.tar      the same files, for the cost of creating them (tar -x)
#   tree.tar.gz   gzip -6 of tree.tar: the raw inflate references
#   rawinflate.zip  one entry whose data is tree.tar.gz's deflate stream,
#                 so unpack and the gunzips decode the very same bits
#   size-1M.zip, size-100M.zip, size-1G.zip  64 entries each, grown by the
#                 size of the entries only (peak memory series)
#
# Usage: gendata.py OUTDIR [--no-big]
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
import os
import random
import shutil
import struct
import subprocess
import sys

MiB = 1 << 20
TREE_BYTES = 100 * MiB
POOL_BYTES = 16 * MiB
SERIES_ENTRIES = 64
FIXED_TIME = 1700000000  # every file gets this modification time

# Share of the tree's bytes per kind of content, and the file extension.
KINDS = [  # (name, weight, extension)
    ("text", 32, ".txt"),
    ("code", 20, ".c"),
    ("csv", 14, ".csv"),
    ("binary", 16, ".dat"),
    ("random", 12, ".jpg"),
    ("sparse", 6, ".img"),
]


def make_vocabulary(rng, count):
    onsets = ["", "b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s",
              "t", "v", "w", "br", "ch", "cl", "st", "tr", "th", "sh", "pl"]
    vowels = ["a", "e", "i", "o", "u", "ea", "ou", "ai", "io"]
    codas = ["", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck"]
    words = set()
    while len(words) < count:
        syl = rng.choice([1, 1, 2, 2, 2, 3, 3, 4])
        words.add("".join(rng.choice(onsets) + rng.choice(vowels) +
                          rng.choice(codas) for _ in range(syl)))
    words = sorted(words)
    rng.shuffle(words)
    return words


def zipf_weights(n):
    return [1.0 / (rank + 1) for rank in range(n)]


def pool_text(rng, size):
    words = make_vocabulary(rng, 6000)
    weights = zipf_weights(len(words))
    out = []
    total = 0
    while total < size:
        tokens = rng.choices(words, weights, k=20000)
        line = []
        col = 0
        start = True
        for w in tokens:
            if start:
                w = w.capitalize()
                start = False
            r = rng.random()
            if r < 0.06:
                w += "."
                start = True
            elif r < 0.11:
                w += ","
            if col + len(w) > 72:
                line.append("\n")
                col = 0
                if rng.random() < 0.08:
                    line.append("\n")
            elif col:
                line.append(" ")
                col += 1
            line.append(w)
            col += len(w)
        chunk = "".join(line) + "\n"
        out.append(chunk)
        total += len(chunk)
    return "".join(out).encode()[:size]


def pool_code(rng, size):
    idents = [w.replace("'", "") for w in make_vocabulary(rng, 1500)]
    idents = [a + "_" + b for a, b in zip(idents[::2], idents[1::2])]
    types = ["int", "size_t", "uint32_t", "const char*", "double", "bool"]
    out = []
    total = 0
    depth = 1
    while total < size:
        ind = "    " * depth
        r = rng.random()
        a, b, c = rng.choice(idents), rng.choice(idents), rng.choice(idents)
        if r < 0.04 and depth == 1:
            s = "\n%s %s(%s %s, %s %s) {\n" % (
                rng.choice(types), a, rng.choice(types), b,
                rng.choice(types), c)
        elif r < 0.14 and depth < 5:
            s = "%sif (%s %s %d) {\n" % (ind, a, rng.choice(
                ["<", ">", "==", "!=", "<="]), rng.randrange(1000))
            depth += 1
        elif r < 0.22 and depth > 1:
            depth -= 1
            s = "    " * depth + "}\n"
        elif r < 0.45:
            s = "%s%s = %s(%s, %d);\n" % (ind, a, b, c, rng.randrange(64))
        elif r < 0.60:
            s = "%s%s %s = %s->%s + %s;\n" % (ind, rng.choice(types), a, b,
                                              c, rng.randrange(4096))
        elif r < 0.72:
            s = "%sreturn %s;\n" % (ind, a)
        elif r < 0.82:
            s = "%s// %s %s %s.\n" % (ind, a.split("_")[0], b.split("_")[1],
                                      c.split("_")[0])
        else:
            s = "%sfor (%s = 0; %s < %s; ++%s) %s[%s] = 0;\n" % (
                ind, a, a, b, a, c, a)
        out.append(s)
        total += len(s)
    return "".join(out).encode()[:size]


def pool_csv(rng, size):
    names = make_vocabulary(rng, 300)
    out = ["time,host,status,bytes,latency_ms,user\n"]
    total = 0
    t = 1600000000
    while total < size:
        t += rng.randrange(0, 30)
        s = "%d,%s-%02d,%d,%d,%.3f,%s\n" % (
            t, rng.choice(names[:20]), rng.randrange(40),
            rng.choice([200, 200, 200, 200, 304, 404, 500]),
            int(rng.expovariate(1 / 5000)), rng.expovariate(1 / 40),
            rng.choice(names))
        out.append(s)
        total += len(s)
    return "".join(out).encode()[:size]


def pool_binary(rng, size):
    # Records as a program's data file holds them: counters, small values,
    # a few floats from a small set, flags, padding.
    out = bytearray()
    rec = 0
    floats = [rng.uniform(-100, 100) for _ in range(64)]
    while len(out) < size:
        rec += 1
        out += struct.pack("<IHHfBBHQ", rec, rng.randrange(300),
                           rng.randrange(16) << 4, rng.choice(floats),
                           rng.randrange(4), 0, rng.randrange(65536),
                           rng.getrandbits(20))
        if rng.random() < 0.05:
            out += bytes(rng.randrange(8, 64))
    return bytes(out[:size])


def pool_random(rng, size):
    return rng.randbytes(size)


def pool_sparse(rng, size):
    out = bytearray(size)
    pos = 0
    while pos < size:
        pos += int(rng.expovariate(1 / 4096))
        n = rng.randrange(16, 512)
        out[pos:pos + n] = rng.randbytes(n)[:max(0, size - pos)]
        pos += n
    return bytes(out[:size])


POOL_MAKERS = {"text": pool_text, "code": pool_code, "csv": pool_csv,
               "binary": pool_binary, "random": pool_random,
               "sparse": pool_sparse}


def make_pools(seed):
    pools = {}
    for i, (kind, _, _) in enumerate(KINDS):
        pools[kind] = POOL_MAKERS[kind](random.Random(seed * 100 + i),
                                        POOL_BYTES)
    return pools


def slice_of(rng, pool, n):
    if n <= len(pool):
        at = rng.randrange(len(pool) - n + 1)
        return pool[at:at + n]
    parts = []
    while n > 0:
        take = min(n, len(pool))
        parts.append(slice_of(rng, pool, take))
        n -= take
    return b"".join(parts)


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (FIXED_TIME, FIXED_TIME))


def make_tree(root, pools):
    rng = random.Random(1951)
    dirs = []
    for top in range(12):
        for sub in range(rng.randrange(4, 16)):
            d = "%s%02d/%s%02d" % (rng.choice(["doc", "src", "data", "lib"]),
                                   top, rng.choice(["part", "set", "mod"]),
                                   sub)
            if rng.random() < 0.3:
                d += "/deep%02d" % rng.randrange(20)
            dirs.append(d)
    weights = [w for _, w, _ in KINDS]
    total = 0
    n = 0
    while total < TREE_BYTES:
        kind, _, ext = rng.choices(KINDS, weights)[0]
        size = int(rng.lognormvariate(8.3, 1.5))  # median ~4 KB
        size = max(1, min(size, 6 * MiB, TREE_BYTES - total))
        if rng.random() < 0.01:
            size = 0
        path = os.path.join(root, rng.choice(dirs), "f%05d%s" % (n, ext))
        write_file(path, slice_of(rng, pools[kind], size))
        total += size
        n += 1
    for dirpath, _, _ in os.walk(root, topdown=False):
        os.utime(dirpath, (FIXED_TIME, FIXED_TIME))
    return n, total


def mixed_bytes(rng, pools, size):
    parts = []
    weights = [w for _, w, _ in KINDS]
    left = size
    while left > 0:
        kind = rng.choices(KINDS, weights)[0][0]
        n = min(left, rng.randrange(64 * 1024, 1024 * 1024))
        parts.append(slice_of(rng, pools[kind], n))
        left -= n
    return b"".join(parts)


def run(cmd, cwd=None):
    subprocess.run(cmd, cwd=cwd, check=True)


def zip_folder(folder, archive, level):
    if os.path.exists(archive):
        os.remove(archive)
    # -X: no extra fields, -D: no folder entries, as the package is made.
    run(["zip", "-q", "-r", "-X", "-D", "-%d" % level,
         os.path.abspath(archive), "."], cwd=folder)


def deflate_stream_of_gzip(gz):
    """The raw deflate bytes, CRC-32 and size of a one-member gzip file."""
    with open(gz, "rb") as f:
        data = f.read()
    if data[:3] != b"\x1f\x8b\x08":
        raise SystemExit("not a gzip file: " + gz)
    flags = data[3]
    pos = 10
    if flags & 4:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    for bit in (8, 16):
        if flags & bit:
            pos = data.index(b"\0", pos) + 1
    if flags & 2:
        pos += 2
    crc, isize = struct.unpack_from("<II", data, len(data) - 8)
    return data[pos:len(data) - 8], crc, isize


def write_one_entry_zip(path, name, method, raw, crc, usize):
    """A minimal archive around an already compressed stream."""
    nm = name.encode()
    dostime, dosdate = 0x6000, 0x5721  # 2023-09-01 12:00
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, dostime,
                        dosdate, crc, len(raw), usize, len(nm), 0) + nm
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0,
                          method, dostime, dosdate, crc, len(raw), usize,
                          len(nm), 0, 0, 0, 0, 0o100644 << 16, 0) + nm
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                      len(local) + len(raw), 0)
    with open(path, "wb") as f:
        f.write(local)
        f.write(raw)
        f.write(central)
        f.write(end)


def make_series(out, pools, label, total):
    folder = os.path.join(out, "series-" + label)
    archive = os.path.join(out, "size-%s.zip" % label)
    if os.path.exists(archive):
        return
    shutil.rmtree(folder, ignore_errors=True)
    rng = random.Random(total)
    per = total // SERIES_ENTRIES
    for i in range(SERIES_ENTRIES):
        write_file(os.path.join(folder, "part%02d.bin" % i),
                   mixed_bytes(rng, pools, per))
    zip_folder(folder, archive + ".tmp", 6)
    os.rename(archive + ".tmp", archive)
    shutil.rmtree(folder)


SINGLE_BYTES = 24 * MiB
SINGLE_KINDS = ("text", "code", "binary")
# How each one-entry archive is made: Info-ZIP zip where it makes the
# method, else bench/legacy_pack (checked against 7-Zip where it decodes the
# method).
SINGLE_METHODS = ("stored", "deflate", "shrink", "reduce1", "reduce2",
                  "reduce3", "reduce4", "implode")


def single_archive(out, kind, method):
    return os.path.join(out, "one-%s-%s.zip" % (kind, method))


def make_singles(out, pools, packer):
    """One entry of 24 MB per kind of content, in every method."""
    folder = os.path.join(out, "single")
    os.makedirs(folder, exist_ok=True)
    for i, kind in enumerate(SINGLE_KINDS):
        src = os.path.join(folder, kind + ".bin")
        if not os.path.exists(src):
            rng = random.Random(4000 + i)
            parts, left = [], SINGLE_BYTES
            while left > 0:
                n = min(left, rng.randrange(256 * 1024, 2 * MiB))
                parts.append(slice_of(rng, pools[kind], n))
                left -= n
            write_file(src, b"".join(parts))
        for method in SINGLE_METHODS:
            archive = single_archive(out, kind, method)
            if os.path.exists(archive):
                continue
            print("bench: making %s (once)" % os.path.basename(archive),
                  flush=True)
            tmp = archive + ".tmp"
            if os.path.exists(tmp):
                os.remove(tmp)
            if method in ("stored", "deflate"):
                run(["zip", "-q", "-j", "-X",
                     "-0" if method == "stored" else "-6", tmp, src])
            else:
                subprocess.run([packer, method, src, tmp], check=True,
                               stdout=subprocess.DEVNULL)
            if method in ("shrink", "implode"):
                check = os.path.join(folder, "check")
                shutil.rmtree(check, ignore_errors=True)
                run(["7zz", "x", "-y", "-bd", "-bso0", "-o" + check, tmp])
                with open(src, "rb") as a, \
                        open(os.path.join(check, kind + ".bin"), "rb") as b:
                    if a.read() != b.read():
                        raise SystemExit("7zz decodes %s differently" % tmp)
                shutil.rmtree(check)
            os.rename(tmp, archive)


def main():
    out = sys.argv[1]
    big = "--no-big" not in sys.argv
    packer = next((a.split("=", 1)[1] for a in sys.argv
                   if a.startswith("--packer=")), None)
    os.makedirs(out, exist_ok=True)
    stamp = os.path.join(out, "tree.done")
    pools = None
    if not os.path.exists(stamp):
        print("bench: making the ~100 MB tree (once)", flush=True)
        pools = make_pools(7)
        tree = os.path.join(out, "tree")
        shutil.rmtree(tree, ignore_errors=True)
        n, total = make_tree(tree, pools)
        print("bench: %d files, %d bytes; zipping" % (n, total), flush=True)
        zip_folder(tree, os.path.join(out, "tree-6.zip"), 6)
        zip_folder(tree, os.path.join(out, "tree-0.zip"), 0)
        tar = os.path.join(out, "tree.tar")
        run(["tar", "--sort=name", "--owner=0", "--group=0", "--numeric-owner",
             "--mtime=@%d" % FIXED_TIME, "-cf", tar, "-C", tree, "."])
        with open(tar + ".gz", "wb") as gz:
            subprocess.run(["gzip", "-6", "-n", "-c", tar], stdout=gz,
                           check=True)
        raw, crc, isize = deflate_stream_of_gzip(tar + ".gz")
        write_one_entry_zip(os.path.join(out, "rawinflate.zip"), "tree.tar",
                            8, raw, crc, isize)
        with open(stamp, "w") as f:
            f.write("%d %d\n" % (n, total))
    series = [("1M", MiB), ("100M", 100 * MiB)]
    if big:
        series.append(("1G", 1024 * MiB))
    for label, total in series:
        if not os.path.exists(os.path.join(out, "size-%s.zip" % label)):
            if pools is None:
                pools = make_pools(7)
            print("bench: making size-%s.zip (once)" % label, flush=True)
            make_series(out, pools, label, total)
    if packer:
        if pools is None and not all(
                os.path.exists(single_archive(out, k, m))
                for k in SINGLE_KINDS for m in SINGLE_METHODS):
            pools = make_pools(7)
        if pools is not None:
            make_singles(out, pools, packer)


if __name__ == "__main__":
    main()
