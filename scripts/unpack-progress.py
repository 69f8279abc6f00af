#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack-progress.py: the progress line of tools/unpack as a person sees
it, on a real terminal: tmux runs `unpack -t` over an archive of many
entries, and the pane is read while it works.

usage: unpack-progress.py UNPACK WORKDIR

The line must name the entry being decoded and give the percent of the
whole archive: it never goes back, and at the k-th of N equal entries it is
at least (k-1)/N. Once the run is over the line is gone.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib

UNPACK, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ENTRIES = 80
SIZE = 8 << 20
LINE = re.compile(r"part(\d\d)\.txt +(\d+)% +[\d.]+ MB/s")


def make_archive(path):
    """ENTRIES copies of one deflated stream, each with its own bytes (no
    two entries may share data), so the archive is quick to make and slow
    enough to decode for the line to show."""
    table = bytes.maketrans(bytes(range(256)),
                            bytes(b"abcd"[i % 4]
                                  for i in range(256)))
    data = os.urandom(SIZE).translate(table)
    packer = zlib.compressobj(1, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    crc = zlib.crc32(data)
    directory = bytearray()
    with open(path, "wb") as out:
        for i in range(ENTRIES):
            name = f"part{i:02}.txt".encode()
            offset = out.tell()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0,
                                  0x5A21, crc, len(packed), SIZE, len(name), 0)
                      + name)
            out.write(packed)
            directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20,
                                     0, 8, 0, 0x5A21, crc, len(packed), SIZE,
                                     len(name), 0, 0, 0, 0, 0, offset) + name
        start = out.tell()
        out.write(directory)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, ENTRIES, ENTRIES,
                              len(directory), start, 0))


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    archive = f"{WORK}/big.zip"
    make_archive(archive)
    session = f"unpack-progress-{os.getpid()}"
    tmux = ["tmux", "-L", session]
    subprocess.run([*tmux, "new-session", "-d", "-s", session, "-x", "120",
                    "-y", "10", "sh"], check=True)
    seen, findings, screen = [], [], ""
    try:
        subprocess.run([*tmux, "send-keys", "-t", session,
                        f"'{UNPACK}' -t '{archive}' >/dev/null; echo finished",
                        "Enter"], check=True)
        deadline = time.time() + 120
        while time.time() < deadline:
            screen = subprocess.run([*tmux, "capture-pane", "-p", "-t",
                                     session], stdout=subprocess.PIPE,
                                    check=True).stdout.decode()
            for match in LINE.finditer(screen):
                seen.append((int(match.group(1)), int(match.group(2))))
            if re.search(r"^finished", screen, re.M):
                break
            time.sleep(0.05)
        else:
            findings.append("the run did not finish")
    finally:
        subprocess.run([*tmux, "kill-server"], check=False)
    if len({entry for entry, _ in seen}) < 2:
        findings.append(f"the line was seen on fewer than two entries: {seen}")
    for (entry, percent), (_, before) in zip(seen, [(0, 0)] + seen):
        if percent < before:
            findings.append(f"the percent went back: {before} -> {percent}")
        if percent < entry * 100 // ENTRIES or percent > 100:
            findings.append(f"part{entry:02}.txt at {percent}%: not the "
                            f"whole archive's percent")
    if "MB/s" in screen:
        findings.append(f"the line stayed after the run: {screen!r}")
    shutil.rmtree(WORK, ignore_errors=True)
    for text in sorted(set(findings)):
        print("FAIL: progress line:", text)
    print("unpack progress line on a terminal:",
          "ok" if not findings else f"{len(findings)} findings",
          f"({len(seen)} drawings read)")
    return 1 if findings else 0


sys.exit(main())
