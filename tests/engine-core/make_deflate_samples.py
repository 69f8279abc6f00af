#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""make_deflate_samples.py OUTDIR: raw deflate streams for the inflate tests.

Writes NAME.raw (the data) and NAME.deflate (zlib's raw deflate of it, no
header) for a spread of data kinds, sizes, levels, strategies, window sizes
and flush patterns, and samples.txt listing the names."""
import os
import random
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(1951)

WORDS = ("le la les un une des quiz question reponse tessora orvaline "
         "histoire geographie science musique cinema sport nature "
         "the of and to in is was for on that with by it as at from").split()


def text(n):
    parts, size = [], 0
    while size < n:
        w = rng.choice(WORDS)
        if rng.random() < 0.1:
            w += rng.choice([".\n", ", ", "? ", "!\n"])
        else:
            w += " "
        parts.append(w)
        size += len(w)
    return "".join(parts).encode()[:n]


def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def runs(n):
    # Runs and short periods: distance 1, 2, 3... and length 258 matches.
    out_ = bytearray()
    while len(out_) < n:
        period = rng.choice([1, 1, 2, 3, 4, 7, 8, 9, 16, 31])
        unit = noise(period)
        out_ += unit * rng.randint(1, 400)
        out_ += noise(rng.randint(0, 20))
    return bytes(out_[:n])


def far(n):
    # Repeats of blocks 20000 to 32768 bytes back: long distances.
    base = noise(min(n, 32768))
    out_ = bytearray(base)
    while len(out_) < n:
        back = rng.randint(20000, 32768)
        start = max(0, len(out_) - back)
        out_ += out_[start:start + rng.randint(3, 258)]
        out_ += noise(rng.randint(0, 3))
    return bytes(out_[:n])


KINDS = {"text": text, "noise": noise, "runs": runs, "far": far}

samples = []


def add(name, data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=-15,
        flush_every=0, flush_mode=zlib.Z_SYNC_FLUSH):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
    if flush_every:
        parts = []
        for i in range(0, len(data), flush_every):
            parts.append(c.compress(data[i:i + flush_every]))
            parts.append(c.flush(flush_mode))
        parts.append(c.flush())
        stream = b"".join(parts)
    else:
        stream = c.compress(data) + c.flush()
    assert zlib.decompress(stream, -15) == data
    with open(os.path.join(out, name + ".raw"), "wb") as f:
        f.write(data)
    with open(os.path.join(out, name + ".deflate"), "wb") as f:
        f.write(stream)
    samples.append(name)


SIZES = [0, 1, 100, 32767, 32768, 32769, 65535, 65536, 65537, 200000]
for kind, make in KINDS.items():
    for size in SIZES:
        data = make(size)
        for level in (0, 1, 6, 9):
            add(f"{kind}-{size}-l{level}", data, level)
big = text(3 << 20)
add("text-3M-l6", big, 6)
add("text-3M-l1", big, 1)
add("far-1M-l9", far(1 << 20), 9)
data = runs(300000)
add("runs-huffman-only", data, 6, zlib.Z_HUFFMAN_ONLY)
add("runs-rle", data, 6, zlib.Z_RLE)
add("runs-fixed", data, 6, zlib.Z_FIXED)
add("runs-filtered", data, 6, zlib.Z_FILTERED)
data = text(300000)
add("text-fixed", data, 9, zlib.Z_FIXED)
add("text-window-512", data, 9, wbits=-9)
add("text-sync-flush", data, 6, flush_every=7777)
add("text-full-flush", data, 6, flush_every=30000,
    flush_mode=zlib.Z_FULL_FLUSH)
add("text-partial-flush", data, 6, flush_every=999,
    flush_mode=zlib.Z_PARTIAL_FLUSH)
add("text-block-flush", data, 6, flush_every=5000, flush_mode=zlib.Z_BLOCK)
add("noise-sync-flush", noise(100000), 6, flush_every=3000)

with open(os.path.join(out, "samples.txt"), "w") as f:
    f.write("\n".join(samples) + "\n")
