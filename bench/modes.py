#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""modes.py: unpack's -t (test) and -p (to standard output) against its own
extraction into /dev/shm, on the benchmark's archives.

Testing and piping run the same decoders as extraction but create no file,
so neither may be slower. Each round runs the three modes on one archive in
a rotating order (after one warm-up round); extraction goes to a fresh
folder under /dev/shm, -p to /dev/null. Prints per archive and mode the
median wall time, the min-max, the median CPU time (user + system of the
child) and the ratio to extraction; and the load average before and after,
since the machine may be shared.

usage: bench/modes.py [--runs N] [--unpack PATH] [--data DIR] [ARCHIVE...]
(make the data with bench/run first, or python3 bench/gendata.py DIR).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(argv, stdout):
    """Wall and CPU seconds of one run; exit status checked."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv}: exit {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--unpack",
                    default=os.path.join(ROOT, "build", "host", "tools",
                                         "unpack"))
    ap.add_argument("--data",
                    default=os.path.join(ROOT, "build", "bench", "data"))
    ap.add_argument("archives", nargs="*")
    a = ap.parse_args()
    archives = a.archives or [
        os.path.join(a.data, n)
        for n in ("tree-6.zip", "tree-0.zip", "size-100M.zip")] + [
        os.path.join(ROOT, "..", "shared", "corpus", "hwzip-generated",
                     "manpages_" + m + ".zip")
        for m in ("deflate", "implode", "shrink", "reduce")]
    archives = [p for p in archives if os.path.exists(p)]
    out = "/dev/shm/orv-modes-%d" % os.getpid()
    null = open(os.devnull, "wb")
    print(f"load average before: {os.getloadavg()}")
    print(f"{'archive':<22} {'mode':<8} {'median s':>9} {'min-max s':>15} "
          f"{'cpu s':>7} {'vs extract':>10}")
    try:
        for archive in archives:
            modes = {
                "extract": lambda: timed([a.unpack, "-q", archive, out],
                                         subprocess.DEVNULL),
                "-t": lambda: timed([a.unpack, "-t", "-q", archive],
                                    subprocess.DEVNULL),
                "-p": lambda: timed([a.unpack, "-p", archive], null),
            }
            walls = {m: [] for m in modes}
            cpus = {m: [] for m in modes}
            names = list(modes)
            for r in range(a.runs + 1):
                order = names[r % 3:] + names[:r % 3]
                for m in order:
                    shutil.rmtree(out, ignore_errors=True)
                    wall, cpu = modes[m]()
                    if r > 0:
                        walls[m].append(wall)
                        cpus[m].append(cpu)
            base = statistics.median(walls["extract"])
            for m in names:
                med = statistics.median(walls[m])
                print(f"{os.path.basename(archive):<22} {m:<8} {med:9.3f} "
                      f"{min(walls[m]):7.3f}-{max(walls[m]):<7.3f} "
                      f"{statistics.median(cpus[m]):7.3f} "
                      f"{med / base:10.2f}")
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
