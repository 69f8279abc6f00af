#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""list_memory.py [--unpack PATH] [--counts N ...] [--extract N ...]:
memory of a directory walk, and of an extraction, by the number of entries.

Makes archives of empty stored entries (names of 34 bytes, so 100,000
entries make a directory of 8 MB) under build/bench/list-memory,
written directly rather than through Python's zipfile, which would take
minutes for 2,000,000 entries; past 65,535 entries the archive carries the
Zip64 end record and its locator, as zipfile and Info-ZIP zip write them
(the classic end record then says 0xFFFF entries). Prints the peak resident
set size (`/usr/bin/time -v`, the lowest of --runs runs) and the wall time:
  - of `unpack -l` (the listing for people), `unpack --list` (for
    scripts) and `unpack -t -q` (a test) on each archive of --counts,
    `unzip -Z1` and Python's zipfile beside them for scale; the listings'
    goal: under LIST_GOAL_KIB whatever the count; the test's, that of an
    extraction (below), since it decodes as extraction does, after the same
    overlap check, which keeps 16 bytes an entry;
  - of `unpack -q ARCHIVE FOLDER` extracting each archive of --extract into
    a scratch folder under build/bench/list-memory (emptied after each run),
    unzip beside it; goal: under EXTRACT_GOAL_KIB plus
    EXTRACT_GOAL_PER_ENTRY bytes per entry.
The goal column says "met" or "MISSED", as bench.py's does; a tool that
fails prints its exit status instead of a figure. Not a test: run it by
hand after `cmake --build --preset host --target unpack`.

Writes are capped: an archive larger than ARCHIVE_BUDGET is refused before
it is written, and every measured process runs in a process group of its
own with a limit on the size of any file it writes; an extraction whose
folder grows past EXTRACT_BUDGET has its group killed.
"""
import argparse
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

LIST_GOAL_KIB = 16 * 1024
EXTRACT_GOAL_KIB = 16 * 1024
EXTRACT_GOAL_PER_ENTRY = 16
ARCHIVE_BUDGET = 512 << 20       # 2,000,000 entries make 288 MB
FILE_LIMIT = 1 << 20             # the entries are empty: no file grows
EXTRACT_BUDGET = 2 << 30         # 200,000 empty files: folders and inodes
TIME_LIMIT = 600

DOS_TIME = 0x52CF6DBD            # 2021-06-15 13:45:58
NAME = "folder%03d/entry-number-%07d.txt"


def archive_size(count):
    name = len(NAME % (0, 0))
    size = count * (30 + 46 + 2 * name) + 22
    return size + (56 + 20 if count > 0xFFFF else 0)


def make(path, count):
    """An archive of `count` empty stored entries, written record by
    record; the Zip64 end record and locator when the count needs them."""
    if os.path.exists(path):
        return
    if archive_size(count) > ARCHIVE_BUDGET:
        sys.exit(f"{count} entries would make {archive_size(count)} bytes, "
                 f"over the budget of {ARCHIVE_BUDGET}")
    tmp = path + ".part"
    offsets = []
    with open(tmp, "wb") as f:
        chunk = []
        offset = 0
        for i in range(count):
            name = (NAME % (i % 997, i)).encode()
            record = struct.pack("<IHHHIIIIHH", 0x04034B50, 10, 0, 0,
                                 DOS_TIME, 0, 0, 0, len(name), 0) + name
            offsets.append(offset)
            offset += len(record)
            chunk.append(record)
            if len(chunk) == 65536:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        start = offset
        chunk = []
        for i in range(count):
            name = (NAME % (i % 997, i)).encode()
            chunk.append(struct.pack(
                "<IHHHHIIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, DOS_TIME, 0, 0,
                0, len(name), 0, 0, 0, 0, 0, offsets[i]) + name)
            if len(chunk) == 65536:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        end = f.tell()
        size = end - start
        if count > 0xFFFF:
            f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0,
                                count, count, size, start))
            f.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0,
                            min(count, 0xFFFF), min(count, 0xFFFF),
                            min(size, 0xFFFFFFFF), min(start, 0xFFFFFFFF), 0))
    os.replace(tmp, path)


def directory_size(path):
    """The central directory's size, from the end record(s) just written."""
    with open(path, "rb") as f:
        f.seek(-22, os.SEEK_END)
        end = f.read(22)
        size = struct.unpack("<I", end[12:16])[0]
        if struct.unpack("<H", end[10:12])[0] == 0xFFFF:
            f.seek(-22 - 20 - 56, os.SEEK_END)
            size = struct.unpack("<Q", f.read(56)[40:48])[0]
    return size


def limits():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def disk_usage(root):
    total = 0
    for base, dirs, files in os.walk(root):
        for n in dirs + files:
            try:
                total += os.lstat(os.path.join(base, n)).st_blocks * 512
            except OSError:
                pass
    return total


def measure(command, watch=None):
    """(peak RSS in KiB or None, wall seconds, exit status) of one run,
    output discarded; past the time limit or, when `watch` is a folder,
    past EXTRACT_BUDGET, the process group is killed."""
    start = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-v"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True,
                            start_new_session=True, preexec_fn=limits)
    polls = 0
    while proc.poll() is None:
        time.sleep(0.05)
        polls += 1
        over = time.monotonic() - start > TIME_LIMIT or (
            watch and polls % 40 == 0 and disk_usage(watch) > EXTRACT_BUDGET)
        if over:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return None, time.monotonic() - start, "killed"
    wall = time.monotonic() - start
    stderr = proc.stderr.read()
    status = re.search(r"Exit status: (\d+)", stderr)
    status = int(status.group(1)) if status else proc.returncode
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", stderr)
    return (int(peak.group(1)) if peak else None), wall, status


def row(count, name, results, goal_kib, size=None, directory=None):
    peaks = [p for p, _, s in results if p is not None and s == 0]
    walls = [w for _, w, _ in results]
    if peaks:
        figure = "%9d KiB" % min(peaks)
    else:
        figure = "%13s" % ("exit %s" % results[0][2])
    goal = ""
    if goal_kib is not None:
        goal = ("< %d KiB %s" % (goal_kib, "met" if peaks and
                                 min(peaks) < goal_kib else "MISSED"))
    print("%-9d %10s %10s  %-18s %s %9.3fs  %s" % (
        count, size if size is not None else "", directory
        if directory is not None else "", name, figure, min(walls), goal))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unpack",
                        default=os.path.join(ROOT, "build/host/tools/unpack"))
    parser.add_argument("--counts", type=int, nargs="*",
                        default=[100, 10000, 65000, 100000, 2000000])
    parser.add_argument("--extract", type=int, nargs="*",
                        default=[65000, 200000])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    data = os.path.join(ROOT, "build/bench/list-memory")
    os.makedirs(data, exist_ok=True)

    tools = [("unpack -l", lambda a: [args.unpack, "-l", a], LIST_GOAL_KIB),
             ("unpack --list", lambda a: [args.unpack, "--list", a],
              LIST_GOAL_KIB),
             ("unpack -t -q", lambda a: [args.unpack, "-t", "-q", a],
              "extract")]
    if shutil.which("unzip"):
        tools.append(("unzip -Z1", lambda a: ["unzip", "-Z1", a], None))
    tools.append(("python zipfile", lambda a: [
        sys.executable, "-c",
        "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).infolist()", a],
        None))

    print("%-9s %10s %10s  %-18s %13s %10s  %s" % (
        "entries", "archive", "directory", "tool", "peak RSS", "wall", "goal"))
    for count in args.counts:
        path = os.path.join(data, "entries-%d.zip" % count)
        make(path, count)
        size, directory = os.path.getsize(path), directory_size(path)
        for name, command, goal in tools:
            if goal == "extract":
                goal = EXTRACT_GOAL_KIB + EXTRACT_GOAL_PER_ENTRY * count // 1024
            # The lowest of a few runs: the machine is shared and noisy.
            results = [measure(command(path)) for _ in range(args.runs)]
            row(count, name, results, goal, size, directory)

    scratch = os.path.join(data, "scratch")
    extractors = [("unpack -q A D", lambda a, d: [args.unpack, "-q", a, d],
                   True)]
    if shutil.which("unzip"):
        extractors.append(("unzip -qq A -d D",
                           lambda a, d: ["unzip", "-qq", a, "-d", d], False))
    for count in args.extract:
        path = os.path.join(data, "entries-%d.zip" % count)
        make(path, count)
        for name, command, ours in extractors:
            results = []
            for _ in range(args.runs):
                shutil.rmtree(scratch, ignore_errors=True)
                os.makedirs(scratch)
                results.append(measure(command(path, scratch), scratch))
            shutil.rmtree(scratch, ignore_errors=True)
            goal = EXTRACT_GOAL_KIB + EXTRACT_GOAL_PER_ENTRY * count // 1024
            row(count, name, results, goal if ours else None)


if __name__ == "__main__":
    main()
