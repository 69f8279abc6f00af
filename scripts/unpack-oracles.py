#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack-oracles.py: tools/unpack as people use it, judged by other tools.

usage: unpack-oracles.py UNPACK WORKDIR [CORPUS]

Archives are made here, at run time, with names stored as raw bytes in a
DOS code page or as UTF-8 (bit 11). Each behaviour is checked against a
peer where one can judge:
  names      the files unpack creates, against Python's zipfile reading the
             archive with the same code page, and bsdtar (hdrcharset) or
             Info-ZIP unzip (UTF-8 names) extracting it
  -t         the verdict against `unzip -t`, and no file system change at
             all, seen by strace
  -p         the bytes against `unzip -p`, and no file system change
  -l         the method names and totals against the directory
  patterns, -n, bad entries, DOS self-extractors: against the archive's
             own contents as zipfile reads them
Prints one line per finding; exit status 1 when anything disagrees.
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from unpack_names import disk_name  # noqa: E402
import rawzip  # noqa: E402
import unpack_listing  # noqa: E402

UNPACK, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
CORPUS = sys.argv[3] if len(sys.argv) > 3 else ""
FINDINGS = []
# Anything a run of unpack may write to standard output or error; more
# means something went wrong, and the run is stopped.
OUTPUT_CAP = 64 << 20


def finding(text):
    FINDINGS.append(text)
    print("FAIL:", text)


def run(cmd, cwd=None, env=None):
    proc = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)
    if len(proc.stdout) > OUTPUT_CAP:
        raise SystemExit(f"{cmd}: more output than expected")
    return proc


# ---- Archives made here -------------------------------------------------

def make_zip(path, entries, prefix=b"", absolute_offsets=True):
    """A ZIP of (raw name, data, flags, method, packed) entries; packed is
    the stored payload when given (method other than 0), else data as is.
    With a prefix the offsets count from the file's start when
    absolute_offsets, as a self-extractor's maker writes them."""
    # UTF-8 names as a Unix maker writes them: unzip trusts bit 11 only then.
    rawzip.write(path, [
        rawzip.Entry(name, data, flags, method, packed,
                     made_by=0x0314 if flags & 0x800 else 20, attributes=0x20)
        for name, data, flags, method, packed in entries],
        prefix, absolute_offsets)


def stored(name, data, flags=0):
    return (name, data, flags, 0, None)


def deflated(name, data, flags=0):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return (name, data, flags | 2, 8, c.compress(data) + c.flush())


def files_under(root):
    """Relative paths (bytes) of every file and folder under root."""
    found = set()
    root = os.fsencode(root)
    for base, dirs, files in os.walk(root):
        for n in dirs + files:
            found.add(os.path.relpath(os.path.join(base, n), root))
    return found


# ---- Names ---------------------------------------------------------------

def check_names():
    """Each row: label, code page option (None = default), entries. The
    expected file names are zipfile's reading of the same bytes."""
    high = bytes(range(0x80, 0x100))
    rows = [
        ("cp437 accents", None, [
            "ΓÑßΓ.txt".encode("cp437"), "Café/Résumé.TXT".encode("cp437"),
            "Ñoño ½.txt".encode("cp437")]),
        ("cp866 cyrillic", "866", [
            "Привет.txt".encode("cp866"), "ДОКУМЕНТЫ/Отчёт.doc".encode("cp866")]),
        ("CP866 spelled out", "CP866", ["Ёжик.txt".encode("cp866")]),
    ]
    # Every high byte of each code page, in names of 32 bytes.
    for cp in ("437", "850", "852", "866", "1252"):
        rows.append((f"every byte, cp{cp}", cp,
                     [b"x" + high[i:i + 32] for i in range(0, 128, 32)]))
    for label, cp, names in rows:
        archive = os.path.join(WORK, "names.zip")
        make_zip(archive, [stored(n, n) for n in names])
        codepage = int((cp or "437").lower().replace("cp", ""))
        # zipfile reads the archive with the same code page; a name it
        # cannot decode (cp1252's holes) is compared byte by byte instead.
        try:
            with zipfile.ZipFile(archive,
                                 metadata_encoding=f"cp{codepage}") as z:
                by_zipfile = {i.filename for i in z.infolist()}
        except UnicodeDecodeError:
            by_zipfile = None
        expected = {disk_name(n, 0, codepage) for n in names}
        if by_zipfile is not None and by_zipfile != expected:
            finding(f"{label}: our expectation {expected} is not zipfile's "
                    f"{by_zipfile}")
        out = os.path.join(WORK, "names-out")
        shutil.rmtree(out, ignore_errors=True)
        opts = ["-O", cp] if cp else []
        proc = run([UNPACK] + opts + [archive, out])
        got = {os.fsdecode(p) for p in files_under(out)}
        wanted = set(expected)
        for name in expected:
            # folders of the entries' paths are made too
            parts = name.split("/")
            for k in range(1, len(parts)):
                wanted.add("/".join(parts[:k]))
        if proc.returncode != 0 or got != wanted:
            finding(f"{label}: created {sorted(got)} (exit "
                    f"{proc.returncode}), zipfile says {sorted(wanted)}")
        # Every file holds its own raw name: the right bytes went to the
        # right name.
        for n in names:
            path = os.path.join(out, disk_name(n, 0, codepage))
            if os.path.isfile(path) and open(path, "rb").read() != n:
                finding(f"{label}: {path}: wrong contents")
        # bsdtar, told the same code page, is a second judge where it has
        # the table (iconv's CP437, CP850, CP852, CP866).
        if codepage != 1252 and by_zipfile is not None:
            theirs = os.path.join(WORK, "names-bsdtar")
            shutil.rmtree(theirs, ignore_errors=True)
            os.makedirs(theirs)
            env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
            run(["bsdtar", "--options", f"hdrcharset=CP{codepage}", "-xf",
                 archive, "-C", theirs], env=env)
            if files_under(theirs) != files_under(out):
                finding(f"{label}: bsdtar made {sorted(files_under(theirs))}"
                        f", we made {sorted(files_under(out))}")
        # -l shows the same names.
        listing = run([UNPACK, "-l"] + opts + [archive]).stdout.decode()
        for name in expected:
            if f"  {name}\n" not in listing:
                finding(f"{label}: -l does not show {name!r}")

    # UTF-8 names (bit 11), one with a broken sequence: Info-ZIP unzip is
    # the judge for the valid ones, %HH for the bytes that do not decode.
    archive = os.path.join(WORK, "utf8.zip")
    good = ["naïve/日本語.txt".encode(), "Ελληνικά.txt".encode()]
    broken = b"a\xff\xc3.txt"
    make_zip(archive, [stored(n, n, 0x800) for n in good + [broken]])
    out = os.path.join(WORK, "utf8-out")
    theirs = os.path.join(WORK, "utf8-unzip")
    for d in (out, theirs):
        shutil.rmtree(d, ignore_errors=True)
    run([UNPACK, archive, out])
    run(["unzip", "-qq", "-o", archive, "-d", theirs],
        env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
    ours = files_under(out)
    for p in good:
        if p not in ours or p not in files_under(theirs):
            finding(f"utf-8 names: {p!r} not made by both unzip and us")
    if b"a%FF%C3.txt" not in ours:
        finding(f"utf-8 names: broken name not written as %HH: {ours}")
    for p in ours:
        try:
            p.decode("utf-8")
        except UnicodeDecodeError:
            finding(f"utf-8 names: {p!r} is not UTF-8")

    # The safety rules hold for the decoded names: nothing outside.
    archive = os.path.join(WORK, "unsafe.zip")
    make_zip(archive, [stored("..\\Été.txt".encode("cp437"), b"x"),
                       stored("NUL.txt".encode(), b"x", 0x800),
                       stored("COM\xb9.txt".encode("cp1252"), b"x"),
                       stored(b"fine.txt", b"ok")])
    out = os.path.join(WORK, "unsafe", "out")
    shutil.rmtree(os.path.dirname(out), ignore_errors=True)
    proc = run([UNPACK, "-O", "1252", archive, out])
    if files_under(os.path.dirname(out)) != {b"out", b"out/fine.txt"} or \
            proc.returncode != 1 or proc.stderr.count(b"skipped") != 3:
        finding(f"unsafe names: {files_under(os.path.dirname(out))}, exit "
                f"{proc.returncode}, {proc.stderr!r}")


# ---- -t and -p -----------------------------------------------------------

def no_changes(cmd, label):
    """Runs cmd under strace; a finding for any call that would create,
    change or remove a file or folder. Returns the completed process."""
    log = os.path.join(WORK, "strace.log")
    proc = run(["strace", "-f", "-qq", "-o", log, "-e",
                "trace=open,openat,creat,mkdir,mkdirat,unlink,unlinkat,"
                "rename,renameat,renameat2,truncate,ftruncate,utimensat,"
                "chmod,fchmod,fchmodat,link,linkat,symlink,symlinkat"] + cmd,
               cwd=WORK)
    bad = []
    for line in open(log, errors="replace"):
        call = line.split(None, 1)[1] if " " in line else line
        if call.startswith(("open(", "openat(")):
            if any(f in call for f in ("O_WRONLY", "O_RDWR", "O_CREAT",
                                       "O_TRUNC")):
                bad.append(call.strip())
        elif not call.startswith(("+++", "---")):
            bad.append(call.strip())
    if bad:
        finding(f"{label}: changed the file system: {bad[:3]}")
    return proc


def check_test_and_pipe():
    text = b"".join(b"line %d of the sample\n" % i for i in range(4000))
    damaged_stored = stored(b"crc.txt", b"the wrong CRC")
    # (label, entries, files that must fail)
    good = [deflated(b"dir/a.txt", text), stored(b"b.bin", bytes(range(256)))]
    rows = [
        ("sound", good, set()),
        ("bad CRC", good + [(b"crc.txt", b"the right CRC", 0, 0,
                             b"the wrong CRC")], {b"crc.txt"}),
        ("damaged deflate", [deflated(b"ok.txt", b"fine"),
                             (b"bad.txt", text, 2, 8,
                              b"\xff" * 40)], {b"bad.txt"}),
        ("cut deflate", [(b"cut.txt", text, 2, 8,
                          deflated(b"", text)[4][:200])] + good,
         {b"cut.txt"}),
    ]
    del damaged_stored
    corpus = []
    if CORPUS:
        for rel in ("defacto2-archive/HWSHRINK.ZIP",
                    "defacto2-archive/HWIMPODE.ZIP"):
            if os.path.exists(os.path.join(CORPUS, rel)):
                corpus.append(os.path.join(CORPUS, rel))
    archives = []
    for label, entries, bad in rows:
        path = os.path.join(WORK, label.replace(" ", "-") + ".zip")
        make_zip(path, entries)
        archives.append((label, path, bad))
    for path in corpus:
        archives.append((os.path.basename(path), path, set()))
    for label, path, bad in archives:
        ours = no_changes([UNPACK, "-t", path], f"-t {label}")
        theirs = run(["unzip", "-tqq", path])
        if (ours.returncode == 0) != (theirs.returncode == 0):
            finding(f"-t {label}: we say {ours.returncode}, unzip -t says "
                    f"{theirs.returncode}")
        failed = {line.split(b": ", 1)[0]
                  for line in ours.stdout.splitlines()
                  if b": " in line and not line.endswith(b": OK")}
        if failed != bad:
            finding(f"-t {label}: failed entries {failed}, expected {bad}")
        # -p: the bytes unzip -p gives, entry by entry.
        names = [e["shown"].decode("latin-1").replace("\\", "/")
                 for e in unpack_listing.entries(UNPACK, path)]
        for name in names:
            if name.endswith("/") or name.encode("latin-1") in bad:
                continue
            mine = no_changes([UNPACK, "-p", path, name], f"-p {label}")
            ref = run(["unzip", "-p", path, name]).stdout
            if mine.stdout != ref or mine.returncode != 0:
                finding(f"-p {label} {name}: {len(mine.stdout)} bytes, "
                        f"unzip {len(ref)}, exit {mine.returncode}")
        whole = run([UNPACK, "-p", path])
        ref = run(["unzip", "-p", path]).stdout
        if not bad and (whole.stdout != ref or whole.returncode != 0):
            finding(f"-p {label}: whole archive differs from unzip -p")
        if bad and (whole.returncode != 1 or
                    whole.stderr.count(b"\n") != len(bad)):
            finding(f"-p {label}: exit {whole.returncode}, "
                    f"messages {whole.stderr!r}")
    # A file that is no archive at all.
    plain = os.path.join(WORK, "plain.txt")
    open(plain, "w").write("not an archive\n")
    proc = no_changes([UNPACK, "-t", plain], "-t plain")
    if proc.returncode != 2:
        finding(f"-t on a plain file: exit {proc.returncode}")


# ---- Extraction: bad entries, patterns, -n, self-extractors -----------

def check_extraction():
    text = b"hello\n" * 500
    archive = os.path.join(WORK, "mixed.zip")
    make_zip(archive, [
        stored(b"a.txt", b"first"),
        (b"crc.txt", b"the right CRC", 0, 0, b"the wrong CRC"),
        (b"method.bin", b"x", 0, 12, b"x"),
        (b"bad.txt", text, 2, 8, b"\xff" * 40),
        stored(b"z.txt", b"last"),
    ])
    out = os.path.join(WORK, "mixed-out")
    shutil.rmtree(out, ignore_errors=True)
    proc = run([UNPACK, archive, out])
    messages = proc.stderr.decode().splitlines()
    if files_under(out) != {b"a.txt", b"z.txt"} or proc.returncode != 1 or \
            len(messages) != 3 or not all(
                m.startswith(f"unpack: {n}: ") for m, n in
                zip(messages, ("crc.txt", "method.bin", "bad.txt"))):
        finding(f"bad entries: {files_under(out)}, exit {proc.returncode}, "
                f"{messages}")

    # Patterns: (patterns, expected files); folders made on the way.
    archive = os.path.join(WORK, "patterns.zip")
    names = ["README.TXT", "docs/Guide.txt", "docs/ÉTÉ.TXT", "src/main.c",
             "src/util.C", "data.bin"]
    make_zip(archive, [stored(n.encode("cp437"), n.encode()) for n in names])
    rows = [
        (["*.txt"], {"README.TXT", "docs/Guide.txt", "docs/ÉTÉ.TXT"}),
        (["docs/*"], {"docs/Guide.txt", "docs/ÉTÉ.TXT"}),
        (["docs/été.txt"], {"docs/ÉTÉ.TXT"}),
        (["src/????.c"], {"src/main.c", "src/util.C"}),
        (["docs/?t?.txt"], {"docs/ÉTÉ.TXT"}),
        (["readme.txt", "*.BIN"], {"README.TXT", "data.bin"}),
    ]
    for patterns, expected in rows:
        out = os.path.join(WORK, "pattern-out")
        shutil.rmtree(out, ignore_errors=True)
        proc = run([UNPACK, archive, out] + patterns)
        got = {os.fsdecode(p) for p in files_under(out)
               if os.path.isfile(os.path.join(os.fsencode(out), p))}
        if got != expected or proc.returncode != 0:
            finding(f"patterns {patterns}: {sorted(got)}, exit "
                    f"{proc.returncode}")
        listed = {line.rsplit("  ", 1)[1] for line in run(
            [UNPACK, "-l", archive] + patterns).stdout.decode().splitlines()
            if line[:10].strip().isdigit() and "  " in line
            and not line.endswith(("entry", "entries"))}
        if listed != expected:
            finding(f"-l {patterns}: {sorted(listed)}")
    proc = run([UNPACK, archive, os.path.join(WORK, "none-out"), "*.exe"])
    if proc.returncode != 1 or b"*.exe: no entry matches" not in proc.stderr:
        finding(f"a pattern matching nothing: exit {proc.returncode}")

    # -n keeps what is there and says so; by default it is replaced.
    out = os.path.join(WORK, "keep-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with open(os.path.join(out, "README.TXT"), "wb") as f:
        f.write(b"mine")
    proc = run([UNPACK, "-n", archive, out])
    kept = open(os.path.join(out, "README.TXT"), "rb").read()
    if kept != b"mine" or b"README.TXT: exists" not in proc.stderr or \
            not os.path.exists(os.path.join(out, "data.bin")) or \
            proc.returncode != 0:
        finding(f"-n: {kept!r}, {proc.stderr!r}, exit {proc.returncode}")
    run([UNPACK, archive, out])
    if open(os.path.join(out, "README.TXT"), "rb").read() != b"README.TXT":
        finding("without -n an existing file is not replaced")

    # Two directory entries naming one local header: the archive is
    # refused whole in every mode, before anything is written.
    archive = os.path.join(WORK, "overlap.zip")
    make_zip(archive, [deflated(b"one.txt", text), stored(b"two.txt", b"2")])
    data = bytearray(open(archive, "rb").read())
    at = data.index(b"PK\x01\x02")
    end = data.index(b"PK\x05\x06")
    first = data[at:at + 46 + 7]
    twin = bytearray(first)
    twin[46:46 + 7] = b"uno.txt"
    data[end:end] = twin
    end += len(twin)
    struct.pack_into("<HHI", data, end + 8, 3, 3,
                     struct.unpack_from("<I", data, end + 12)[0] + len(twin))
    open(archive, "wb").write(bytes(data))
    out = os.path.join(WORK, "overlap-out")
    shutil.rmtree(out, ignore_errors=True)
    extracted = run([UNPACK, "-v", archive, out])
    tested = no_changes([UNPACK, "-t", archive], "-t overlapping")
    piped = no_changes([UNPACK, "-p", archive], "-p overlapping")
    if files_under(out) or extracted.returncode != 1 or \
            extracted.stdout != b"4\tone.txt\n4\ttwo.txt\n4\tuno.txt\n" or \
            tested.returncode != 1 or piped.returncode != 1 or piped.stdout \
            or b"refused" not in extracted.stderr + tested.stderr + \
            piped.stderr:
        finding(f"overlapping entries: {files_under(out)}, exits "
                f"{extracted.returncode}/{tested.returncode}/"
                f"{piped.returncode}, {extracted.stdout!r}")

    # A DOS self-extractor: an MS-DOS image of 1536 bytes (3 pages), the
    # archive after it with offsets from the start of the file.
    stub = bytearray(1536)
    stub[0:2] = b"MZ"
    struct.pack_into("<HH", stub, 2, 0, 3)
    sfx = os.path.join(WORK, "GAME.EXE")
    entries = [deflated(b"GAME.DAT", text), stored(b"READ.ME", b"read me")]
    make_zip(sfx, entries, prefix=bytes(stub))
    out = os.path.join(WORK, "sfx-out")
    shutil.rmtree(out, ignore_errors=True)
    extracted = run([UNPACK, sfx, out])
    tested = run([UNPACK, "-t", sfx])
    listed = run([UNPACK, "-l", sfx]).stdout.decode()
    if extracted.returncode != 0 or tested.returncode != 0 or \
            open(os.path.join(out, "GAME.DAT"), "rb").read() != text or \
            "GAME.DAT" not in listed or "2 entries" not in listed:
        finding(f"DOS self-extractor: exit {extracted.returncode}/"
                f"{tested.returncode}, listing {listed!r}")


# ---- -l --------------------------------------------------------------------

def check_listing():
    if not CORPUS:
        return
    rows = [  # archive, method names that must appear
        ("pkzip-dos/PKZ80B1.ZIP", ["Reduced:1", "Shrunk", "Stored"]),
        ("pkzip-dos/PKZ80B4.ZIP", ["Reduced:4"]),
        ("defacto2-archive/HWIMPODE.ZIP", ["Imploded:8K/3"]),
    ]
    for rel, methods in rows:
        path = os.path.join(CORPUS, rel)
        if not os.path.exists(path):
            continue
        out = run([UNPACK, "-l", path]).stdout.decode()
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
        total = sum(i.file_size for i in infos)
        packed = sum(i.compress_size for i in infos)
        last = out.strip().splitlines()[-1].split()
        if [int(last[0]), int(last[1])] != [total, packed] or \
                f"{len(infos)} entries" not in out:
            finding(f"-l {rel}: totals {last}, zipfile {total} {packed}")
        for m in methods:
            if f" {m} " not in out:
                finding(f"-l {rel}: no {m}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    check_names()
    check_test_and_pipe()
    check_extraction()
    check_listing()
    if FINDINGS:
        print(f"{len(FINDINGS)} finding(s)")
        return 1
    print("unpack against the peers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
