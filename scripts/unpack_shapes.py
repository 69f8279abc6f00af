#!/usr/bin/env python3
"""unpack_shapes.py: tools/unpack on archives shaped as other writers make
them, each made here and judged by what Python's zipfile reads in it.

usage: unpack_shapes.py UNPACK WORKDIR

Every case runs `unpack -t`, `unpack -l` and an extraction and says what it
expected. Prints one line per finding; exit status 1 when any.
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

UNPACK, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FINDINGS = []
# What a run of unpack may print; more means it went wrong.
OUTPUT_CAP = 64 << 20


def finding(text):
    FINDINGS.append(text)
    print("FAIL:", text)


def run(args, timeout=300):
    # Its own process group, killed whole when it runs too long.
    proc = subprocess.Popen([UNPACK] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)
        proc.communicate()
        return 99, b"", b"timed out"
    if len(out) > OUTPUT_CAP:
        raise SystemExit(f"{args}: more output than expected")
    return proc.returncode, out, err


def path(name):
    return os.path.join(WORK, name)


def expect_sound(name, what):
    """unpack tests, lists and extracts every entry as zipfile reads it."""
    archive = path(name)
    with zipfile.ZipFile(archive) as z:
        infos = [i for i in z.infolist()]
        files = [i for i in infos if not i.is_dir()]
        status, out, err = run(["-tq", archive])
        want = f"No errors in {len(files)} file{'' if len(files) == 1 else 's'}"
        if status != 0 or want.encode() not in out:
            finding(f"{what}: -t gave {status}: {out[-300:]!r} {err[-300:]!r}")
        status, out, err = run(["-l", archive])
        count = len(infos)
        tail = f"{count} entr{'y' if count == 1 else 'ies'}".encode()
        if status != 0 or not out.rstrip().endswith(tail):
            finding(f"{what}: -l gave {status}: {out[-300:]!r} {err[-300:]!r}")
        target = path(name + ".out")
        shutil.rmtree(target, ignore_errors=True)
        status, out, err = run([archive, target])
        if status != 0:
            finding(f"{what}: extraction gave {status}: {err[-300:]!r}")
        for i in files:
            got = os.path.join(target, i.filename)
            try:
                with open(got, "rb") as f:
                    same = f.read() == z.read(i)
            except OSError:
                same = False
            if not same:
                finding(f"{what}: {i.filename} does not match")
                break
        shutil.rmtree(target, ignore_errors=True)


# ---- Stored entries whose sizes follow their data ----------------------

def written_to_a_pipe():
    """zipfile writes to a pipe with every entry's sizes and CRC after its
    data, the local sizes zero; a stored entry has no end marker, so only
    the directory tells its length."""
    script = (
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdout.buffer, 'w')\n"
        "z.writestr('stored.txt', b'stored through a pipe\\n' * 100)\n"
        "z.writestr('zeros.bin', b'\\0\\0\\0\\0' + b'after zeros' * 10)\n"
        "z.writestr('empty', b'')\n"
        "z.writestr('deflated.txt', b'deflated ' * 1000,"
        " zipfile.ZIP_DEFLATED)\n"
        "z.close()\n")
    with open(path("pipe.zip"), "wb") as f:
        writer = subprocess.Popen([sys.executable, "-c", script],
                                  stdout=subprocess.PIPE)
        f.write(writer.communicate()[0])
    with zipfile.ZipFile(path("pipe.zip")) as z:
        assert all(i.flag_bits & 8 for i in z.infolist()), "not a pipe"
    expect_sound("pipe.zip", "written to a pipe")


CASES = [written_to_a_pipe]

if __name__ == "__main__":
    for case in CASES:
        case()
    print(f"unpack shapes: {len(CASES)} cases, {len(FINDINGS)} findings")
    sys.exit(1 if FINDINGS else 0)
