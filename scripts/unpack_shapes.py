#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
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


# ---- Directory records of any size; a walk cut short -------------------

def large_records():
    """A 65000-byte entry comment, and extra fields of every size up to the
    largest: each record is read whole and the walk goes on behind it."""
    with zipfile.ZipFile(path("comment.zip"), "w") as z:
        for k, name in enumerate(["a.txt", "b.txt", "c.txt"]):
            info = zipfile.ZipInfo(name)
            if k == 1:
                info.comment = b"c" * 65000
            z.writestr(info, name.encode() * 100)
    expect_sound("comment.zip", "65000-byte entry comment")
    with zipfile.ZipFile(path("extra.zip"), "w") as z:
        for k, size in enumerate([100, 30000, 65531, 64000, 5]):
            info = zipfile.ZipInfo(f"e{k}.bin")
            info.extra = struct.pack("<HH", 0xCAFE, size - 4) + b"x" * (size - 4)
            z.writestr(info, bytes([k]) * 1000, zipfile.ZIP_DEFLATED)
    expect_sound("extra.zip", "large extra fields")


def broken_record():
    """A central record whose signature is broken, in the middle: the walk
    cannot go on, and every mode says how many entries it could not read."""
    with zipfile.ZipFile(path("broken.zip"), "w") as z:
        for name in ["one", "two", "three"]:
            z.writestr(name, name * 10)
    data = bytearray(open(path("broken.zip"), "rb").read())
    second = data.find(b"PK\1\2", data.find(b"PK\1\2") + 4)
    data[second + 3] = 0x7F
    open(path("broken.zip"), "wb").write(bytes(data))
    target = path("broken.out")
    for args in (["-t"], ["-l"], []):
        status, out, err = run(args + [path("broken.zip")] +
                               ([target] if not args else []))
        said = b"2 entries of the directory could not be read" in err
        if status != 1 or not said or b"No errors" in out:
            finding(f"broken record {args}: {status} {out[-200:]!r} "
                    f"{err[-300:]!r}")
    if open(os.path.join(target, "one"), "rb").read() != b"one" * 10:
        finding("broken record: the entry before the damage is not there")
    shutil.rmtree(target, ignore_errors=True)


def cut_name():
    """A name cut at 259 characters just after a '/': the entry is refused
    with its reason, never made a folder."""
    name = "a" * 258 + "/b.txt"
    with zipfile.ZipFile(path("cut.zip"), "w") as z:
        z.writestr(name, b"data")
        z.writestr("fine.txt", b"fine")
    target = path("cut.out")
    status, out, err = run(["-v", path("cut.zip"), target])
    if status != 1 or b"longer than 259" not in err or b"2\t" not in out:
        finding(f"cut name: {status} {out[-200:]!r} {err[-200:]!r}")
    if os.path.exists(os.path.join(target, "a" * 258)):
        finding("cut name: a folder was made of it")
    status, out, err = run(["-t", path("cut.zip")])
    if status != 1 or b"longer than 259" not in out:
        finding(f"cut name -t: {status} {out[-200:]!r}")
    shutil.rmtree(target, ignore_errors=True)


# ---- Zip64 --------------------------------------------------------------

def zip64_small():
    """Zip64 records and fields on small entries, as zipfile writes them
    when told to, and as Info-ZIP zip does with -fz."""
    with zipfile.ZipFile(path("z64.zip"), "w") as z:
        for name, method in [("s.txt", zipfile.ZIP_STORED),
                             ("d.txt", zipfile.ZIP_DEFLATED)]:
            with z.open(zipfile.ZipInfo(name), "w", force_zip64=True) as f:
                f.write(name.encode() * 5000)
    expect_sound("z64.zip", "zipfile force_zip64")
    src = path("fz-src")
    os.makedirs(src, exist_ok=True)
    for k in range(3):
        open(os.path.join(src, f"f{k}.txt"), "wb").write(b"fz %d\n" % k * 900)
    if shutil.which("zip") is None:
        print("skip: zip -fz (zip is not installed)")
        return
    made = subprocess.run(["zip", "-q", "-fz", "-r", path("fz.zip"), "."],
                          cwd=src, stderr=subprocess.PIPE)
    if made.returncode != 0:
        print(f"skip: zip -fz: {made.stderr[-200:]!r}")
        return
    expect_sound("fz.zip", "zip -fz")


def many_entries():
    """70,000 entries: more than the end record can count, so the count and
    the directory's place are in the Zip64 end record."""
    with zipfile.ZipFile(path("many.zip"), "w") as z:
        for k in range(70000):
            z.writestr(f"d{k // 1000}/f{k}", b"%d" % k)
    expect_sound("many.zip", "70,000 entries")


def far_offsets():
    """A local header 5 GB into a sparse file, found through the Zip64
    field of its directory record and the Zip64 end record."""
    data = b"data five gigabytes into the file\n"
    crc = zlib.crc32(data)
    name = b"far.txt"
    at = 5 << 30
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, crc,
                        len(data), len(data), len(name), 0) + name
    extra = struct.pack("<HHQ", 1, 8, at)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0,
                          0, 0x21, crc, len(data), len(data), len(name),
                          len(extra), 0, 0, 0, 0, 0xFFFFFFFF) + name + extra
    directory_at = at + len(local) + len(data)
    zip64_end_at = directory_at + len(central)
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1,
                            len(central), directory_at)
    locator = struct.pack("<IIQI", 0x07064B50, 0, zip64_end_at, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                      0xFFFFFFFF, 0)
    try:
        with open(path("far.zip"), "wb") as f:
            f.seek(at)
            f.write(local + data + central + zip64_end + locator + end)
    except OSError as e:
        print(f"skip: sparse 5 GB file: {e}")
        return
    if os.stat(path("far.zip")).st_blocks * 512 > 64 << 20:
        os.remove(path("far.zip"))
        print("skip: this file system does not keep the file sparse")
        return
    expect_sound("far.zip", "local header past 4 GB")
    os.remove(path("far.zip"))


def entry_past_4gb():
    """An entry of 4 GB and a bit, deflated from zeros (a few MB on disk):
    its sizes are only in the Zip64 fields. Tested and listed; extracting
    it would write 4 GB."""
    size = (4 << 30) + 12345
    chunk = bytes(1 << 20)
    with zipfile.ZipFile(path("big.zip"), "w", zipfile.ZIP_DEFLATED,
                         compresslevel=1) as z:
        with z.open(zipfile.ZipInfo("zeros.bin"), "w", force_zip64=True) as f:
            left = size
            while left:
                f.write(chunk[:min(left, len(chunk))])
                left -= min(left, len(chunk))
        z.writestr("after.txt", b"after the big one\n")
    status, out, err = run(["-t", path("big.zip")], timeout=600)
    if status != 0 or b"No errors in 2 files" not in out:
        finding(f"entry past 4 GB -t: {status} {out[-300:]!r} {err[-300:]!r}")
    status, out, err = run(["-l", path("big.zip")])
    if status != 0 or str(size).encode() not in out:
        finding(f"entry past 4 GB -l: {status} {out[-300:]!r}")
    os.remove(path("big.zip"))


# ---- Data in front -------------------------------------------------------

def data_in_front():
    """A stub put in front of an archive whose offsets were not adjusted:
    found by the shift, said once."""
    with zipfile.ZipFile(path("plain.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("x/one.txt", b"one\n" * 300)
        z.writestr("two.txt", b"two\n" * 300, zipfile.ZIP_STORED)
    body = open(path("plain.zip"), "rb").read()
    with zipfile.ZipFile(path("plain64.zip"), "w") as z:
        with z.open(zipfile.ZipInfo("z.txt"), "w", force_zip64=True) as f:
            f.write(b"zip64 behind a stub\n" * 50)
    body64 = open(path("plain64.zip"), "rb").read()
    stubs = {"script": b"#!/bin/sh\necho self-extracting\nexit 0\n",
             "exe": b"MZ" + bytes(range(256)) * 20,
             "random": os.urandom(7777)}
    for what, stub in stubs.items():
        for suffix, archive in (("", body), ("64", body64)):
            name = f"front-{what}{suffix}.zip"
            open(path(name), "wb").write(stub + archive)
            expect_sound(name, f"{what} stub in front{suffix}")
            status, out, err = run(["-t", path(name)])
            if err.count(b"offsets adjusted") != 1:
                finding(f"{name}: the shift is not said once: {err!r}")


CASES = [written_to_a_pipe, large_records, broken_record, cut_name,
         zip64_small, many_entries, far_offsets, entry_past_4gb,
         data_in_front]

if __name__ == "__main__":
    for case in CASES:
        case()
    print(f"unpack shapes: {len(CASES)} cases, {len(FINDINGS)} findings")
    sys.exit(1 if FINDINGS else 0)
