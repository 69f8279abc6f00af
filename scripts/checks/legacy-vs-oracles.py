#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""legacy-vs-oracles.py: the comparison of
legacy-vs-oracles.sh: every shrunk, reduced and imploded entry of the
corpus, extracted by unpack, against its directory entry and the other
tools' bytes.

usage: legacy-vs-oracles.py UNPACK WORKDIR CORPUS
"""
import os, shutil, subprocess, sys, time, zipfile, zlib

unpack, work, corpus = sys.argv[1:4]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from unpack_names import disk_name, has_finer_time  # noqa: E402
import unpack_listing  # noqa: E402
from unpack_listing import unescape  # noqa: E402


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def entries(archive):
    return unpack_listing.entries(unpack, archive)


def dos_local(dostime):
    d, t = dostime >> 16, dostime & 0xFFFF
    return time.mktime(((d >> 9) + 1980, (d >> 5) & 15, d & 31, t >> 11,
                        (t >> 5) & 63, (t & 31) * 2, 0, 0, -1))


def stored_files(archive):
    """name -> bytes of the stored entries of an archive."""
    out = {}
    with open(archive, "rb") as f:
        for e in entries(archive):
            if e["method"] != 0:
                continue
            f.seek(e["offset"])
            h = f.read(30)
            n = int.from_bytes(h[26:28], "little")
            m = int.from_bytes(h[28:30], "little")
            csize = int.from_bytes(h[18:22], "little")
            f.seek(e["offset"] + 30 + n + m)
            out[e["name"]] = f.read(csize)
    return out


def path_of(root, name):
    return os.path.join(root, os.fsdecode(name.replace(b"\\", b"/")))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


plain = stored_files(os.path.join(corpus, "pkzip-dos/PKZ204E0.ZIP"))
expected_dirs = {}  # archive folder -> folder of plain copies
for base, dirs, files in os.walk(corpus):
    if os.path.basename(base) == "expected":
        expected_dirs[os.path.dirname(base)] = base

# The hwzip test set holds the same files deflated: unzip's extraction of
# them is the plain copy of its reduced archive.
deflated = os.path.join(work, "deflated")
run(["unzip", "-qq", "-o",
     os.path.join(corpus, "hwzip-generated/manpages_deflate.zip"), "-d",
     deflated])

findings, checked, kinds = [], 0, {}
by_peer, by_plain = 0, 0
archives = []
for base, dirs, files in os.walk(corpus):
    for n in sorted(files):
        archives.append(os.path.join(base, n))
for archive in sorted(archives):
    legacy = [e for e in entries(archive) if 1 <= e["method"] <= 6]
    if not legacy:
        continue
    label = os.path.relpath(archive, corpus)
    ours = os.path.join(work, "ours")
    unz = os.path.join(work, "unzip")
    szz = os.path.join(work, "7zz")
    for d in (ours, unz, szz):
        shutil.rmtree(d, ignore_errors=True)
    results = {}
    for line in run([unpack, "-v", archive, ours]).stdout.split(b"\n"):
        if line:
            kind, _, name = line.partition(b"\t")
            results[unescape(name)] = kind.decode()
    if any(e["method"] in (1, 6) for e in legacy):
        run(["unzip", "-qq", "-o", archive, "-d", unz])
        run(["7zz", "x", "-y", "-o" + szz, archive])
    folder = os.path.dirname(archive)
    try:
        infos = {i.header_offset: i
                 for i in zipfile.ZipFile(archive).infolist()}
    except Exception:  # a broken archive is still ours to check
        infos = {}
    for e in legacy:
        name, m = e["name"], e["method"]
        what = f"{label}: {os.fsdecode(name)} (method {m})"
        kinds[m] = kinds.get(m, 0) + 1
        checked += 1
        if results.get(name) != "0":
            findings.append(f"{what}: result {results.get(name)}")
            continue
        # Our file carries the decoded name; a finer time field than the
        # DOS one gives its time (judged by scripts/unpack-unix.py).
        info = infos.get(e["offset"])
        unix = info is not None and info.create_system == 3
        finer = info is not None and has_finer_time(info.extra)
        own = os.path.join(ours, disk_name(name, e["flags"], unix=unix)
                           .replace("\\", "/"))
        mine = read(own)
        if mine is None or len(mine) != e["usize"] or \
                zlib.crc32(mine) != e["crc"]:
            findings.append(f"{what}: size or CRC differs from the directory")
            continue
        mtime = os.stat(own).st_mtime
        if abs(mtime - dos_local(e["dostime"])) > 0.5 and not finer:
            findings.append(f"{what}: time {time.ctime(mtime)}, DOS time "
                            f"{time.ctime(dos_local(e['dostime']))}")
        if m in (1, 6):
            refs = [r for r in (read(path_of(unz, name)),
                                read(path_of(szz, name))) if r is not None]
            if not refs and not name.isascii():
                # The peers convert such names to another character set:
                # look for a file of theirs with our bytes.
                for root in (unz, szz):
                    for b, _, fs in os.walk(root):
                        for f in fs:
                            r = read(os.path.join(b, f))
                            if r == mine:
                                refs.append(r)
            if not refs:
                findings.append(f"{what}: neither unzip nor 7zz extracted it")
            for r in refs:
                if r != mine:
                    findings.append(f"{what}: bytes differ from a peer's")
            by_peer += 1
        else:
            ref = None
            if label.startswith("pkzip-dos/"):
                ref = plain.get(name)
            elif label == "hwzip-generated/manpages_reduce.zip":
                ref = read(path_of(deflated, name))
            elif folder in expected_dirs:
                # By name, else by the same name in any case anywhere below.
                ref = read(os.path.join(expected_dirs[folder],
                                        os.fsdecode(name)))
                want = os.fsdecode(name).lower()
                for b, _, fs in os.walk(expected_dirs[folder]):
                    for f in fs:
                        if ref is None and f.lower() == want:
                            ref = read(os.path.join(b, f))
            if ref is not None:
                by_plain += 1
                if ref != mine:
                    findings.append(f"{what}: bytes differ from the plain copy")
for f in findings:
    print(f)
print(f"{checked} legacy entries checked (by method: "
      f"{', '.join(f'{k}: {v}' for k, v in sorted(kinds.items()))}); "
      f"{by_peer} compared with unzip or 7zz, {by_plain} with plain copies; "
      f"{len(findings)} findings")
sys.exit(1 if findings or checked == 0 else 0)
