#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-methods.py: the package of e2e-methods.sh and
the check of what was installed from it.

usage: e2e-methods.py package CORPUS ZIP TSV
       e2e-methods.py verify CONTENT TSV
"""
import csv
import os
import re
import struct
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
import rawzip  # noqa: E402


def package():
    """A few entries of each method, copied raw from the corpus's
    archives into ZIP, and what each must give (name, size, CRC-32, time,
    method, source) in TSV."""
    corpus, out_zip, out_tsv = sys.argv[1:]
    wanted = {0: 2, 1: 2, 2: 1, 3: 1, 4: 1, 5: 2, 8: 2}
    implode_variants = {0: 1, 2: 1, 4: 1, 6: 1}  # flag bits 1 and 2
    picked = []

    def usable(info):
        return (info.filename and not info.flag_bits & 0x9 and not info.is_dir()
                and 0 < info.file_size <= 4_000_000
                and info.compress_size < 0xFFFFFFFF)

    rows = list(csv.DictReader(open(os.path.join(corpus, "manifest.tsv")),
                               delimiter="\t"))
    for row in rows:
        if not row["file"].lower().endswith(".zip") or "encrypted" in row["flags"]:
            continue
        path = os.path.join(corpus, row["file"])
        try:
            with zipfile.ZipFile(path) as z:
                infos = z.infolist()
        except Exception:
            continue
        for info in infos:
            if not usable(info):
                continue
            m = info.compress_type
            if m == 6:
                bits = info.flag_bits & 6
                if implode_variants.get(bits, 0) > 0:
                    implode_variants[bits] -= 1
                    picked.append((path, info))
            elif wanted.get(m, 0) > 0:
                wanted[m] -= 1
                picked.append((path, info))

    missing = [m for m, n in wanted.items() if n > 0 and m != 0]
    missing += ["6 bits %d" % b for b, n in implode_variants.items() if n > 0]
    print("entries:", len(picked), "| not found:", missing or "none")

    entries = []
    tsv = []
    for i, (path, info) in enumerate(picked):
        raw = open(path, "rb").read()
        at = info.header_offset
        assert raw[at:at + 4] == b"PK\x03\x04"
        version, flags, method = struct.unpack("<HHH", raw[at + 4:at + 10])
        n, m = struct.unpack("<HH", raw[at + 26:at + 30])
        data = raw[at + 30 + n + m:at + 30 + n + m + info.compress_size]
        base = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(info.filename))
        name = "M%d/%02d_%s" % (info.compress_type, i, base[:40])
        y, mo, d, h, mi, s = info.date_time
        entries.append(rawzip.Entry(
            name.encode(), None, flags, method, packed=data,
            made_by=info.create_version, attributes=0,
            date=((y - 1980) << 9) | (mo << 5) | d,
            time=(h << 11) | (mi << 5) | (s // 2), version=version,
            crc=info.CRC, size=info.file_size))
        tsv.append("%s\t%d\t%08x\t%04d-%02d-%02d %02d:%02d:%02d\t%d\t%s" % (
            name, info.file_size, info.CRC, y, mo, d, h, mi, s - s % 2,
            info.compress_type, os.path.relpath(path, corpus)))
    rawzip.write(out_zip, entries)
    open(out_tsv, "w").write("\n".join(tsv) + "\n")


def verify():
    """Every file as the central directory says: size, CRC-32
    (computed here, not by the engine) and time."""
    content, tsv = sys.argv[1:]
    bad = 0
    for line in open(tsv):
        name, size, crc, when, method, source = line.rstrip("\n").split("\t")
        path = os.path.join(content, name)
        if not os.path.isfile(path):
            print("FAIL: missing %s (method %s, from %s)" % (name, method, source))
            bad += 1
            continue
        data = open(path, "rb").read()
        got_crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
        got_time = time.strftime("%Y-%m-%d %H:%M:%S",
                                 time.gmtime(os.stat(path).st_mtime))
        if len(data) != int(size) or got_crc != crc or got_time != when:
            print("FAIL: %s (method %s): %d bytes crc %s time %s, expected %s %s %s"
                  % (name, method, len(data), got_crc, got_time, size, crc, when))
            bad += 1
    print("checked %d entries, %d wrong" % (sum(1 for _ in open(tsv)), bad))
    sys.exit(1 if bad else 0)


STEPS = {"package": package, "verify": verify}

if __name__ == "__main__":
    # The step's own arguments follow its name.
    step = STEPS[sys.argv.pop(1)]
    step()
