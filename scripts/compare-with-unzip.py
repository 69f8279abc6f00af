#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""compare-with-unzip.py: extracts archives with our unpack and with Info-ZIP
unzip and compares every stored and deflated entry byte for byte and by time.

usage: compare-with-unzip.py UNPACK WORKDIR DIFFERENCES.tsv ARCHIVE...

For each archive: `unpack --list` gives the entries as our reader sees them,
`unpack -v ARCHIVE OURS` our result per entry, `unzip -qq -o ARCHIVE -d
THEIRS` the reference files. An entry of method 0 or 8 must give result 0,
the same bytes as unzip's file (Python's zipfile is the second reference
when unzip wrote nothing under that name) and, as last-write time, its DOS
time read as local time; within 2 s of unzip's time unless the entry carries
a finer time in an extra field that unzip prefers. Every other outcome must
be listed in DIFFERENCES.tsv (archive, entry name or *, our result or
"none" for an archive we do not extract at all, "refused" for one whose
entries all fail because they overlap, or "unlisted" for a file unzip
extracts from an entry our reader does not list, reason),
and every listed outcome must still happen, so the table stays true.
Entries of other methods and skipped names are not compared here, but no
file may appear outside OURS. Prints one line per finding and a summary;
exit status 1 when anything disagrees.
"""
import os
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from unpack_names import disk_name, has_finer_time  # noqa: E402
import unpack_listing  # noqa: E402
from unpack_listing import unescape  # noqa: E402

STORED_OR_DEFLATED = (0, 8)


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def list_entries(unpack, archive):
    """The reader's entries (unpack_listing's dicts), as extraction reads
    them: past data in front of the archive."""
    return unpack_listing.entries(unpack, archive, moved=True)


def our_results(unpack, archive, target):
    """unpack -v: a list of (result, name) in directory order."""
    proc = run([unpack, "-v", archive, target])
    results = []
    for line in proc.stdout.split(b"\n"):
        if not line:
            continue
        kind, _, name = line.partition(b"\t")
        results.append((kind.decode(), unescape(name)))
    return results


def dos_local_epoch(dostime):
    date, tm = dostime >> 16, dostime & 0xFFFF
    fields = ((date >> 9) + 1980, (date >> 5) & 15, date & 31,
              tm >> 11, (tm >> 5) & 63, (tm & 31) * 2)
    y, mo, d, h, mi, s = fields
    if not (1 <= mo <= 12 and 1 <= d <= 31 and h < 24 and mi < 60 and s < 60):
        return None
    try:
        return time.mktime((y, mo, d, h, mi, s, 0, 0, -1))
    except (OverflowError, ValueError):
        return None


def local_extra(archive, offset):
    """The extra field of the local header at offset ("" when unreadable)."""
    with open(archive, "rb") as f:
        f.seek(offset)
        header = f.read(30)
        if len(header) < 30 or header[:4] != b"PK\x03\x04":
            return b""
        n = int.from_bytes(header[26:28], "little")
        m = int.from_bytes(header[28:30], "little")
        f.seek(offset + 30 + n)
        return f.read(m)


def raw_reference(archive, offset, method, csize):
    """The entry's data read from its local header with the directory's
    compressed size, inflated by zlib: the last reference, for entries whose
    local name differs from the directory's (zipfile refuses those)."""
    with open(archive, "rb") as f:
        f.seek(offset)
        header = f.read(30)
        n = int.from_bytes(header[26:28], "little")
        m = int.from_bytes(header[28:30], "little")
        f.seek(offset + 30 + n + m)
        data = f.read(csize)
    if method == 0:
        return data
    return zlib.decompressobj(-15).decompress(data)


def load_differences(path):
    table = {}
    with open(path, "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\n")
            if not line or line.startswith(b"#"):
                continue
            archive, name, result, _reason = line.split(b"\t", 3)
            table[(archive.decode(), name)] = result.decode()
    return table


def files_under(root):
    found = set()
    for base, dirs, files in os.walk(root):
        for name in files + dirs:
            found.add(os.path.join(base, name))
    return found


def compare(unpack, work, differences, archive, label, findings, stats):
    ours = os.path.join(work, "ours")
    theirs = os.path.join(work, "theirs")
    for d in (ours, theirs):
        shutil.rmtree(d, ignore_errors=True)
    os.makedirs(theirs)
    before = files_under(work)
    entries = list_entries(unpack, archive)
    results = our_results(unpack, archive, ours)
    run(["unzip", "-qq", "-o", archive, "-d", theirs])
    stray = files_under(work) - before
    stray = {p for p in stray
             if not p.startswith(ours + os.sep) and p != ours
             and not p.startswith(theirs + os.sep)}
    if stray:
        findings.append(f"{label}: wrote outside its folder: {sorted(stray)}")
    # Files unzip wrote for entries our reader does not list at all (an
    # archive it does not recognise, a directory it reads differently). Only
    # names in plain ASCII are matched: unzip may convert the others.
    listed = {e["name"].replace(b"\\", b"/").rstrip(b"/") for e in entries}
    for path in sorted(files_under(os.fsencode(theirs))):
        if os.path.isdir(path) and not os.path.islink(path):
            continue
        rel = os.path.relpath(path, os.fsencode(theirs))
        if rel in listed or not rel.isascii():
            continue
        key = (label, rel.replace(b"/", b"\\"))
        if differences.get((label, b"*")) in ("none", "refused"):
            continue
        differences_used.add(key)
        if differences.get(key) != "unlisted":
            findings.append(f"{label}: {rel!r}: unzip extracted it, our "
                            "reader does not list it")
        else:
            stats["listed"] += 1
    if differences.get((label, b"*")) == "none":
        # Listed as not extracted at all (the archive test says no).
        differences_used.add((label, b"*"))
        if results:
            findings.append(f"{label}: listed as not extracted, but "
                            f"{len(results)} entries were")
        else:
            stats["listed"] += 1
        return
    if differences.get((label, b"*")) == "refused":
        # Refused whole: every file entry fails with 4, no folder is made.
        differences_used.add((label, b"*"))
        if not results or any(r != "4" for r, _ in results):
            findings.append(f"{label}: listed as refused, but the results "
                            f"are {sorted({r for r, _ in results})}")
        else:
            stats["listed"] += 1
        return
    if len(results) != len(entries):
        findings.append(f"{label}: {len(entries)} entries listed, "
                        f"{len(results)} results")
        return
    try:
        infos = {i.header_offset: i for i in zipfile.ZipFile(archive).infolist()}
    except Exception:  # a broken archive is still ours to compare
        infos = {}
    # The last entry of a name decides what stays on disk.
    last_of = {}
    for index, entry in enumerate(entries):
        last_of[entry["name"]] = index
    for index, (entry, (result, name)) in enumerate(zip(entries, results)):
        if entry["method"] not in STORED_OR_DEFLATED or result in (
                "folder", "unsafe"):
            continue
        stats["entries"] += 1
        key_entry = (label, entry["name"])
        key_all = (label, b"*")
        expected = differences.get(key_entry, differences.get(key_all, "0"))
        differences_used.add(key_entry if key_entry in differences else
                             key_all)
        if result == "link":
            result = "0"  # made as a link, judged by its target below
        if result != expected:
            findings.append(f"{label}: {entry['name']!r}: result {result}, "
                            f"expected {expected}")
            continue
        if result != "0":
            stats["listed"] += 1
            continue
        if last_of[entry["name"]] != index:
            continue
        rel = entry["name"].replace(b"\\", b"/")
        # Our file carries the decoded name; unzip's may not.
        info = infos.get(entry["offset"])
        unix = info is not None and info.create_system == 3
        mine = os.path.join(os.fsencode(ours), os.fsencode(
            disk_name(entry["name"], entry["flags"], unix=unix)
            .replace("\\", "/")))
        ref = os.path.join(os.fsencode(theirs), rel)
        if os.path.islink(mine):
            data = os.fsencode(os.readlink(mine))
        else:
            with open(mine, "rb") as f:
                data = f.read()
        if os.path.islink(ref):
            # unzip makes a symbolic link of a Unix link entry; the entry's
            # data, which we write as the file, is the link's target.
            reference = os.fsencode(os.readlink(ref))
            source = "unzip"
        elif os.path.isfile(ref):
            with open(ref, "rb") as f:
                reference = f.read()
            source = "unzip"
        else:
            info = infos.get(entry["offset"])
            try:
                reference = zipfile.ZipFile(archive).read(info)
                source = "zipfile"
            except Exception:
                try:
                    reference = raw_reference(archive, entry["offset"],
                                              entry["method"], entry["csize"])
                    source = "zlib"
                except Exception as e:
                    findings.append(f"{label}: {entry['name']!r}: no "
                                    f"reference ({e})")
                    continue
        stats[source] += 1
        if data != reference:
            findings.append(f"{label}: {entry['name']!r}: bytes differ from "
                            f"{source} ({len(data)} vs {len(reference)})")
            continue
        if os.path.islink(mine):
            continue  # a link keeps the time it was made
        want = dos_local_epoch(entry["dostime"])
        got = os.stat(mine).st_mtime
        # A finer time field gives the file its time (UTC): the DOS time
        # is then only the maker's local rendering of it, and
        # scripts/unpack-unix.py judges those times against unzip's.
        finer = has_finer_time(local_extra(archive, entry["offset"])) or (
            info is not None and has_finer_time(info.extra))
        if want is not None and got != want and not finer:
            findings.append(f"{label}: {entry['name']!r}: time {got}, "
                            f"DOS time {want}")
        if source == "unzip" and want is not None and not finer and \
                not os.path.islink(ref):
            if abs(os.stat(ref).st_mtime - got) > 2:
                findings.append(f"{label}: {entry['name']!r}: time {got}, "
                                f"unzip {os.stat(ref).st_mtime}")
        stats["times"] += 1


differences_used = set()


def main():
    unpack, work, table = sys.argv[1:4]
    archives = sys.argv[4:]
    differences = load_differences(table)
    findings = []
    stats = {"entries": 0, "unzip": 0, "zipfile": 0, "zlib": 0, "listed": 0,
             "times": 0}
    os.makedirs(work, exist_ok=True)
    root = os.environ.get("ORV_COMPARE_ROOT", "")
    for archive in archives:
        label = os.path.relpath(archive, root) if root else archive
        compare(unpack, work, differences, archive, label, findings, stats)
    labels = {os.path.relpath(a, root) if root else a for a in archives}
    for key in differences:
        if key[0] in labels and key not in differences_used:
            findings.append(f"{key[0]}: {key[1]!r}: listed difference no "
                            "longer happens")
    for line in findings:
        print("DIFFERS", line)
    print(f"{len(archives)} archives, {stats['entries']} stored/deflated "
          f"entries: {stats['unzip']} equal to unzip, {stats['zipfile']} to "
          f"zipfile, {stats['zlib']} to zlib, {stats['listed']} listed differences, {stats['times']} "
          f"times checked; {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
