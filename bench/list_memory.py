#!/usr/bin/env python3
"""list_memory.py [--unpack PATH] [--counts N ...]: memory of a directory walk.

The directory reader holds at most a 64000-byte window of the central
directory, whatever the number of entries. This makes archives of empty
stored entries (Python's zipfile, names of ~40 bytes, so 100,000 entries
make a directory of about 8.6 MB) under build/bench/list-memory, walks each
with `unpack --list` under /usr/bin/time -v, and prints the peak resident
set size, the wall time and the directory size; `unzip -Z1` and Python's
zipfile listing the same archive are shown beside it for scale. Not a test:
run it by hand after `cmake --build --preset host --target unpack`.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def make(path, count):
    if os.path.exists(path):
        return
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_STORED) as zf:
        for i in range(count):
            info = zipfile.ZipInfo("folder%03d/entry-number-%07d.txt"
                                   % (i % 997, i), (2021, 6, 15, 13, 45, 58))
            zf.writestr(info, b"")
    os.replace(tmp, path)


def directory_size(path):
    with zipfile.ZipFile(path) as zf:
        return zf.start_dir, os.path.getsize(path)


def measure(command):
    """Peak RSS in KiB and wall seconds of one run, output discarded."""
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-v"] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        return None, wall
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                     proc.stderr)
    return (int(peak.group(1)) if peak else None), wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unpack",
                        default=os.path.join(ROOT, "build/host/tools/unpack"))
    parser.add_argument("--counts", type=int, nargs="+",
                        default=[100, 10000, 100000])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    data = os.path.join(ROOT, "build/bench/list-memory")
    os.makedirs(data, exist_ok=True)

    tools = [("unpack --list", lambda a: [args.unpack, "--list", a])]
    if shutil.which("unzip"):
        tools.append(("unzip -Z1", lambda a: ["unzip", "-Z1", a]))
    tools.append(("python zipfile", lambda a: [
        sys.executable, "-c",
        "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).infolist()", a]))

    print("%-9s %10s %10s  %-16s %12s %10s" % (
        "entries", "archive", "directory", "tool", "peak RSS", "wall"))
    for count in args.counts:
        path = os.path.join(data, "entries-%d.zip" % count)
        make(path, count)
        start_dir, size = directory_size(path)
        for name, command in tools:
            # The lowest of a few runs: the machine is shared and noisy.
            results = [measure(command(path)) for _ in range(args.runs)]
            peaks = [p for p, _ in results if p is not None]
            walls = [w for _, w in results]
            print("%-9d %10d %10d  %-16s %9s KiB %9.3fs" % (
                count, size, size - start_dir, name,
                min(peaks) if peaks else "failed", min(walls)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
