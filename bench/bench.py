#!/usr/bin/env python3
# bench.py: extracts the same archives with unpack and with the other
# extractors on this machine, in interleaved rounds, and prints per archive
# the median wall time with its spread, MB/s, unpack's ratio to the fastest
# peer, the instruction count of unpack (callgrind) and peak memory.
#
# Run through ../bench, which makes the data and builds unpack first.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def corpus_dir():
    """The shared corpus folder as scripts/corpus.sh finds it ("" if none)."""
    return subprocess.run(
        ["bash", "-c", "source scripts/corpus.sh && orv_corpus_dir"],
        cwd=ROOT, env=dict(os.environ, ROOT=ROOT), capture_output=True,
        text=True).stdout.strip()


CORPUS = os.path.join(corpus_dir(), "hwzip-generated")

ZLIB_GUNZIP = ("import sys, zlib\n"
               "d = open(sys.argv[1], 'rb').read()\n"
               "o = open(sys.argv[2], 'wb')\n"
               "o.write(zlib.decompressobj(31).decompress(d))\n")


class Tool:
    """One way of extracting one archive: argv with {A} the archive, {D}
    the output folder; peer says whether it competes with unpack."""

    def __init__(self, name, argv, archive, peer=True, stdout_file=None):
        self.name = name
        self.argv = argv
        self.archive = archive
        self.peer = peer
        self.stdout_file = stdout_file
        self.walls = []
        self.cpus = []
        self.rss = 0
        self.digest = None
        self.failure = None


def peers_for(method):
    """The extractors here that decode the method (black boxes)."""
    tools = [("unzip", ["unzip", "-qq", "-o", "{A}", "-d", "{D}"]),
             ("7zz", ["7zz", "x", "-y", "-bd", "-o{D}", "{A}"]),
             ("bsdtar", ["bsdtar", "-xf", "{A}", "-C", "{D}"])]
    if method in ("shrink", "implode"):
        tools = tools[:2]
    if method == "reduce":
        tools = []
    return tools


class Case:
    def __init__(self, name, method, archive, tools, note=""):
        self.name = name
        self.method = method
        self.archive = archive
        self.tools = tools
        self.note = note
        self.out_bytes = 0
        self.entries = 0
        self.callgrind = None
        self.inflate_ir = None
        self.summary = None


def tree_digest(folder):
    """Names, sizes and contents of every file below folder."""
    h = hashlib.sha1()
    files = 0
    total = 0
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, folder)
            h.update(rel.encode() + b"\0")
            with open(path, "rb") as f:
                while True:
                    block = f.read(1 << 20)
                    if not block:
                        break
                    h.update(block)
                    total += len(block)
            files += 1
    return "%d files %d bytes %s" % (files, total, h.hexdigest()[:16])


def expand(argv, archive, outdir):
    return [a.replace("{A}", archive).replace("{D}", outdir)
            for a in argv]


def run_once(tool, outdir, rss_file=None):
    """One timed run into a fresh folder: (wall s, cpu s). With rss_file,
    the run goes through /usr/bin/time, which writes the peak RSS there (the
    rusage of a child of this script would count the script's own memory)."""
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    argv = expand(tool.argv, tool.archive, outdir)
    if rss_file:
        argv = ["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv
    out = subprocess.DEVNULL
    if tool.stdout_file:
        out = open(os.path.join(outdir, tool.stdout_file), "wb")
    err = tempfile.TemporaryFile()
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=err)
    _, status, ru = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    if tool.stdout_file:
        out.close()
    if proc.returncode != 0:
        err.seek(0)
        tool.failure = "exit %d: %s" % (
            proc.returncode, err.read().decode(errors="replace")[-300:])
    err.close()
    return wall, ru.ru_utime + ru.ru_stime


def interleave(case, runs, outroot):
    outdir = os.path.join(outroot, "x")
    rss_file = os.path.join(outroot, "rss.txt")
    for r in range(runs + 1):
        n = len(case.tools)
        order = [case.tools[(i + r) % n] for i in range(n)]
        for tool in order:
            if r == 0:  # warms the caches; checks the output; peak memory
                run_once(tool, outdir, rss_file)
                tool.digest = tree_digest(outdir)
                with open(rss_file) as f:
                    tool.rss = int(f.read().split()[-1])
                continue
            wall, cpu = run_once(tool, outdir)
            tool.walls.append(wall)
            tool.cpus.append(cpu)
    shutil.rmtree(outdir, ignore_errors=True)


def callgrind(cmd, outroot, functions=()):
    """Total instructions of cmd under callgrind, and the inclusive count of
    each function whose annotated name contains one of functions."""
    outdir = os.path.join(outroot, "cg")
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    prof = os.path.join(outroot, "callgrind.out")
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + prof]
    stdout = subprocess.DEVNULL
    if cmd.stdout_file:
        stdout = open(os.path.join(outdir, cmd.stdout_file), "wb")
    subprocess.run(argv + expand(cmd.argv, cmd.archive, outdir),
                   stdout=stdout, stderr=subprocess.DEVNULL)
    total = None
    if not os.path.exists(prof):
        return None, {}
    with open(prof) as f:
        for line in f:
            m = re.match(r"(summary|totals): (\d+)", line)
            if m:
                total = int(m.group(2))
    found = {}
    if functions:
        ann = subprocess.run(["callgrind_annotate", "--inclusive=yes",
                              "--auto=no", "--threshold=100", prof],
                             capture_output=True, text=True).stdout
        for line in ann.splitlines():
            m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(.*)", line)
            if not m:
                continue
            for fn in functions:
                if fn in m.group(2) and fn not in found:
                    found[fn] = int(m.group(1).replace(",", ""))
    shutil.rmtree(outdir, ignore_errors=True)
    os.remove(prof)
    return total, found


def peak_rss_time_v(argv, outroot):
    """Peak resident set of argv as /usr/bin/time -v reports it (KiB)."""
    outdir = os.path.join(outroot, "rss")
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    argv = [a.replace("{D}", outdir) for a in argv]
    t0 = time.perf_counter()
    res = subprocess.run(["/usr/bin/time", "-v"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    wall = time.perf_counter() - t0
    digest = tree_digest(outdir)
    shutil.rmtree(outdir, ignore_errors=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", res.stderr)
    return (int(m.group(1)) if m else None), wall, digest


def zip_sizes(archive):
    """Entries and total uncompressed bytes, from zipinfo's last line."""
    out = subprocess.run(["zipinfo", "-t", archive], capture_output=True,
                         text=True).stdout
    m = re.search(r"(\d+) files?, (\d+) bytes uncompressed", out)
    return int(m.group(1)), int(m.group(2))


def fmt_s(values):
    return "%7.3f  %7.3f-%-7.3f" % (statistics.median(values), min(values),
                                    max(values))


def report_case(case, out):
    p = lambda s="": print(s, file=out, flush=True)
    mb = case.out_bytes / 1e6
    p("== %s: %s (%d entries, %.1f MB out, %.1f MB in)%s" % (
        case.name, os.path.basename(case.archive), case.entries, mb,
        os.path.getsize(case.archive) / 1e6,
        "  " + case.note if case.note else ""))
    p("   %-22s %7s  %-15s %8s %8s %8s  %s" % (
        "tool", "median", "min-max (s)", "MB/s", "cpu s", "RSS MB",
        "output"))
    unpack = case.tools[0]
    # The first other tool's output is the reference every output must match.
    ref = next((t.digest for t in case.tools[1:] if t.digest), None)
    for t in case.tools:
        if t.failure and not t.walls:
            p("   %-22s FAILED %s" % (t.name, t.failure))
            continue
        med = statistics.median(t.walls)
        mark = ""
        if ref and t.digest != ref:
            mark = "  OUTPUT DIFFERS"
        p("   %-22s %s %8.1f %8.3f %8.1f  %s%s%s" % (
            t.name, fmt_s(t.walls), mb / med, statistics.median(t.cpus),
            t.rss / 1024, t.digest, mark,
            "" if t.peer or t is unpack else "  [reference]"))
        if t.failure:
            p("   %-22s last failure: %s" % ("", t.failure))
    peers = [t for t in case.tools if t.peer and t is not unpack and t.walls]
    # The yardstick of a method no peer decodes: unpack on the same data in
    # another method.
    yard = [t for t in case.tools if not t.peer and t is not unpack
            and t.name.startswith("unpack")]
    if unpack.failure or (ref and unpack.digest != ref):
        p("   unpack's output is wrong or it failed: its time means nothing")
        case.summary = (case.name, unpack, None, None, None)
    elif (peers or yard) and unpack.walls:
        against = peers or yard
        fast = min(against, key=lambda t: statistics.median(t.walls))
        ratio = statistics.median(unpack.walls) / statistics.median(fast.walls)
        pairs = [a / b for a, b in zip(unpack.walls, fast.walls)]
        p("   unpack / %s (%s): %.3f  (per-round %.3f-%.3f)%s" % (
            "fastest peer" if peers else "yardstick", fast.name, ratio,
            min(pairs), max(pairs),
            "  AHEAD" if ratio <= 1.0 else "  BEHIND"))
        case.summary = (case.name, unpack, fast, ratio, pairs)
    if case.callgrind:
        p("   callgrind: unpack %s Ir (%.2f Ir per output byte)" % (
            format(case.callgrind, ","), case.callgrind / case.out_bytes))
    p()


# What unpack must reach: its time at most PEER_GOAL times the fastest
# peer's on a method a peer decodes; reduce, which none decodes, at most
# YARDSTICK_GOAL times our own shrink on the same data; the deflate decoder
# alone at most DECODER_GOAL times libdeflate's decoding time.
PEER_GOAL = 0.8
YARDSTICK_GOAL = 1.0
DECODER_GOAL = 1.2
# A decoder-alone round takes milliseconds, and a ratio near its goal needs
# a steady median on a machine whose speed drifts.
DECODER_MIN_RUNS = 21


def summary(cases):
    print("== summary: median wall seconds of %d interleaved runs (min-max); "
          "ratio < 1 means unpack is faster; cpu ratio: of the median user +"
          " system seconds" % len(cases[0].tools[0].walls))
    print("   %-12s %-24s %-30s %-24s %-9s %-12s %s" % (
        "archive", "unpack", "fastest other", "ratio (per-round)",
        "cpu ratio", "goal", "unpack Ir"))
    for c in cases:
        if not c.summary:
            continue
        name, u, f, ratio, pairs = c.summary
        cell = lambda t: "%.3f (%.3f-%.3f)" % (
            statistics.median(t.walls), min(t.walls), max(t.walls))
        if f is None:
            print("   %-12s %-24s WRONG OUTPUT" % (name, cell(u)))
            continue
        goal = PEER_GOAL if f.peer else YARDSTICK_GOAL
        print("   %-12s %-24s %-30s %-24s %-9s %-12s %s" % (
            name, cell(u), "%s %s" % (f.name.split()[0] if f.peer
                                      else "shrink", cell(f)),
            "%.3f (%.3f-%.3f)" % (ratio, min(pairs), max(pairs)),
            "%.3f" % (statistics.median(u.cpus) / statistics.median(f.cpus)),
            ("<= %.1f met" if ratio <= goal else "<= %.1f MISSED") % goal,
            format(c.callgrind, ",") if c.callgrind else "-"))
    print()


def uptime():
    return subprocess.run(["uptime"], capture_output=True,
                          text=True).stdout.strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--data", default=os.path.join(ROOT, "build", "bench",
                                                   "data"))
    ap.add_argument("--unpack", default=os.path.join(ROOT, "build", "host",
                                                     "tools", "unpack"))
    ap.add_argument("--timer", default=os.path.join(ROOT, "build", "host",
                                                    "bench", "inflate_timer"))
    ap.add_argument("--libdeflate-timer", default=os.path.join(
        ROOT, "build", "host", "bench", "libdeflate_timer"))
    ap.add_argument("--out", default="/dev/shm/orv-bench-%d" % os.getpid())
    ap.add_argument("--only", nargs="*", help="case names to run")
    ap.add_argument("--cpu", type=int, default=None,
                    help="the CPU the decoder-alone rounds run on (default: "
                    "the first this process may use)")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--no-rss", action="store_true")
    ap.add_argument("--no-big", action="store_true",
                    help="leave out the 1 GB archive of the memory series")
    ap.add_argument("--list", action="store_true", help="list the cases")
    args = ap.parse_args()

    unpack = os.path.abspath(args.unpack)
    d = args.data
    U = lambda archive: Tool("unpack", [unpack, "{A}", "{D}"], archive)

    def case(name, method, archive, extra=(), note=""):
        tools = [U(archive)]
        for pname, argv in peers_for(method):
            tools.append(Tool(pname, argv, archive))
        for t in extra:
            tools.append(t)
        return Case(name, method, archive, tools, note)

    tar = os.path.join(d, "tree.tar")
    gz = tar + ".gz"
    hw = lambda m: os.path.join(CORPUS, "manpages_%s.zip" % m)
    cases = [
        case("deflate", "deflate", os.path.join(d, "tree-6.zip"),
             [Tool("tar -x (floor)", ["tar", "-xf", tar, "-C", "{D}"], tar,
                   peer=False)]),
        case("stored", "stored", os.path.join(d, "tree-0.zip"),
             [Tool("tar -x (floor)", ["tar", "-xf", tar, "-C", "{D}"], tar,
                   peer=False)]),
        case("hw-deflate", "deflate", hw("deflate")),
        case("hw-implode", "implode", hw("implode")),
        case("hw-shrink", "shrink", hw("shrink")),
        case("hw-reduce", "reduce", hw("reduce"),
             [Tool("unpack (shrink zip)", [unpack, "{A}", "{D}"],
                   hw("shrink"), peer=False)],
             note="no peer decodes reduce; yardstick: unpack on the same "
                  "data shrunk"),
        case("raw-inflate", "deflate", os.path.join(d, "rawinflate.zip"),
             [Tool("libdeflate-gunzip", ["libdeflate-gunzip", "-c", gz], gz,
                   peer=False, stdout_file="tree.tar"),
              Tool("zlib (python3)", ["python3", "-c", ZLIB_GUNZIP, gz,
                                      "{D}/tree.tar"], gz, peer=False)],
             note="one 111 MB entry = tree.tar.gz's deflate stream"),
    ]
    # One large entry per kind of content and method (gendata.py makes
    # them); reduce, which no peer decodes, against unpack on the same data
    # shrunk.
    for kind in ("text", "code", "binary"):
        one = lambda m: os.path.join(d, "one-%s-%s.zip" % (kind, m))
        for m in ("stored", "deflate", "shrink", "implode"):
            cases.append(case("%s-%s" % (kind, m), m, one(m)))
        for f in range(1, 5):
            cases.append(case(
                "%s-reduce%d" % (kind, f), "reduce", one("reduce%d" % f),
                [Tool("unpack (shrink zip)", [unpack, "{A}", "{D}"],
                      one("shrink"), peer=False)],
                note="yardstick: unpack on the same data shrunk"))
    if args.list:
        for c in cases:
            print(c.name, c.archive)
        return
    if args.only:
        # A name, or a prefix ending in '-' or a suffix starting with it.
        pick = lambda n: any(n == o or (o.endswith("-") and n.startswith(o))
                             or (o.startswith("-") and n.endswith(o))
                             for o in args.only)
        cases = [c for c in cases if pick(c.name)]
    missing = [c.archive for c in cases if not os.path.exists(c.archive)]
    if missing:
        print("bench: missing archives (no ../shared?): " + " ".join(missing))
        cases = [c for c in cases if c.archive not in missing]

    out = sys.stdout
    os.makedirs(args.out, exist_ok=True)
    try:
        print("bench: %s, %d cores; %d interleaved runs each after one "
              "warm-up; %s" % (time.strftime("%Y-%m-%d %H:%M:%S %Z"),
                               os.cpu_count(), args.runs, "MB = 10^6 bytes"))
        print("load at start: " + uptime())
        print()
        for c in cases:
            c.entries, c.out_bytes = zip_sizes(c.archive)
            interleave(c, args.runs, args.out)
            if not args.no_callgrind:
                c.callgrind, _ = callgrind(c.tools[0], args.out)
            report_case(c, out)
            print("   load now: " + uptime())
            print()
        summary(cases)
        if not args.only or "raw-inflate" in args.only:
            decode_only(d, args.timer, args.libdeflate_timer, args.runs,
                        args.cpu)
            if not args.no_callgrind:
                raw_inflate_instructions(d, unpack, args.timer, args.out)
        if not args.no_rss:
            rss_series(d, unpack, args.out, args.no_big, args.no_callgrind)
        print("load at end: " + uptime())
    finally:
        shutil.rmtree(args.out, ignore_errors=True)


ZLIB_TIMED = ("import sys, time, zlib\n"
              "d = open(sys.argv[1], 'rb').read()\n"
              "t = time.perf_counter()\n"
              "n = len(zlib.decompressobj(31).decompress(d))\n"
              "print(time.perf_counter() - t, n)\n")


def decode_only(d, timer, ldtimer, runs, cpu=None):
    """Seconds inside the decoder alone: Inflate (timed around the call,
    its 2048-byte reads served from the archive in memory, its output
    discarded, the CRC included) against zlib's
    decompress of the same stream in memory (CRC included) and libdeflate's
    (through its library, in memory; its CRC-32 timed apart and added),
    interleaved, on the tree's stream and on each one-entry deflate
    archive. Every round runs on one CPU: the cores of a virtual machine
    can differ in speed by a fifth (a busy sibling on the host), and
    rounds that landed on either at random made the medians jump between
    the two speeds."""
    if not os.path.exists(timer):
        print("   (no %s: decode-only timing skipped)" % timer)
        return
    streams = [("tree.tar", os.path.join(d, "rawinflate.zip"),
                os.path.join(d, "tree.tar.gz"))]
    for kind in ("text", "code", "binary"):
        z = os.path.join(d, "one-%s-deflate.zip" % kind)
        if os.path.exists(z):
            streams.append((kind, z, None))
    have_ld = os.path.exists(ldtimer)
    runs = max(runs, DECODER_MIN_RUNS)
    if cpu is None:
        cpu = min(os.sched_getaffinity(0))

    def run(argv):
        return subprocess.run(argv, capture_output=True, text=True,
                              preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    for label, raw, gz in streams:
        ours, zl, ld = [], [], []
        for r in range(runs + 1):
            a = run([timer, raw])
            if a.returncode != 0 or "crc-ok" not in a.stdout:
                print("   Inflate failed: " + a.stdout + a.stderr)
                return
            b = c = None
            if gz:
                b = run(["python3", "-c", ZLIB_TIMED, gz])
            if have_ld:
                c = run([ldtimer, raw])
                if c.returncode != 0:
                    print("   libdeflate failed: " + c.stdout + c.stderr)
                    have_ld = False
            if r:
                ours.append(float(a.stdout.split()[0]))
                if b:
                    zl.append(float(b.stdout.split()[0]))
                if have_ld:
                    f = c.stdout.split()
                    ld.append(float(f[0]) + float(f[1]))
        size = int(a.stdout.split()[1])
        print("== %s: deflate decoder alone (%d interleaved runs on CPU %d, "
              "%.1f MB out)" % (label, runs, cpu, size / 1e6))
        rows = [("Inflate (timer)", ours), ("zlib (in memory)", zl),
                ("libdeflate (in memory)", ld)]
        for name, v in rows:
            if v:
                print("   %-24s %s %8.1f MB/s" % (
                    name, fmt_s(v), size / 1e6 / statistics.median(v)))
        for name, v in rows[1:]:
            if v:
                pairs = [a / b for a, b in zip(ours, v)]
                ratio = statistics.median(ours) / statistics.median(v)
                goal = ""
                if name.startswith("libdeflate"):
                    goal = ("  meets the goal (%.1f)" if ratio <= DECODER_GOAL
                            else "  MISSES the goal (%.1f)") % DECODER_GOAL
                print("   Inflate / %s: %.3f  (per-round %.3f-%.3f)%s" % (
                    name.split()[0], ratio, min(pairs), max(pairs), goal))
        print()


def raw_inflate_instructions(d, unpack, timer, outroot):
    """Instructions inside each decoder for the same deflate stream."""
    gz = os.path.join(d, "tree.tar.gz")
    raw = os.path.join(d, "rawinflate.zip")
    size = os.path.getsize(os.path.join(d, "tree.tar"))
    print("== raw inflate, instructions inside the decoder (callgrind, "
          "inclusive; same 111 MB stream)")
    rows = []
    total, f = callgrind(Tool("unpack", [unpack, "{A}", "{D}"], raw),
                         outroot, ["unzip::Inflate()", "unzip::UpdateCrc",
                                   "unzip::FlushOutput"])
    rows.append(("unpack: Inflate", f.get("unzip::Inflate()"), total))
    rows.append(("unpack: UpdateCrc", f.get("unzip::UpdateCrc"), total))
    if os.path.exists(timer):
        total, f = callgrind(Tool("timer", [timer, raw], raw), outroot,
                             ["unzip::Inflate()"])
        rows.append(("timer: Inflate", f.get("unzip::Inflate()"), total))
    total, f = callgrind(Tool("zlib", ["python3", "-c", ZLIB_GUNZIP, gz,
                                       "{D}/tree.tar"], gz), outroot,
                         ["inflate "])
    rows.append(("zlib: inflate", f.get("inflate "), total))
    total, f = callgrind(Tool("libdeflate", ["libdeflate-gunzip", "-c", gz],
                              gz, stdout_file="tree.tar"), outroot,
                         [])
    # The tool carries no symbols: its whole process is read, decompress,
    # CRC and write.
    rows.append(("libdeflate: whole process", total, total))
    for name, ir, tot in rows:
        if ir is None:
            print("   %-24s not found in the profile (process total %s)" % (
                name, tot))
            continue
        print("   %-24s %15s Ir  %6.2f Ir/byte  (process %s)" % (
            name, format(ir, ","), ir / size, format(tot or 0, ",")))
    print()


def rss_series(d, unpack, outroot, no_big, no_callgrind):
    print("== peak memory of unpack as the entries grow (64 entries each; "
          "/usr/bin/time -v)")
    labels = ["1M", "100M"] + ([] if no_big else ["1G"])
    for label in labels:
        archive = os.path.join(d, "size-%s.zip" % label)
        if not os.path.exists(archive):
            print("   %s: missing (run without --no-big once)" % archive)
            continue
        entries, size = zip_sizes(archive)
        rss, wall, digest = peak_rss_time_v([unpack, archive, "{D}"],
                                            outroot)
        peer_rss, _, peer_digest = peak_rss_time_v(
            ["unzip", "-qq", "-o", archive, "-d", "{D}"], outroot)
        cg = ""
        if not no_callgrind and label != "1G":
            total, _ = callgrind(Tool("unpack", [unpack, "{A}", "{D}"],
                                      archive), outroot)
            if total:
                cg = "  %s Ir (%.2f/byte)" % (format(total, ","),
                                              total / size)
        print("   %-5s %11d bytes out: peak RSS %6.2f MB (unzip %6.2f MB), "
              "%.2f s%s%s" % (label, size, rss / 1024, peer_rss / 1024, wall,
                              cg, "" if digest == peer_digest else
                              "  OUTPUT DIFFERS FROM unzip's"))
    print()


if __name__ == "__main__":
    main()
