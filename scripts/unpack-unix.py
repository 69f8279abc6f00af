#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack-unix.py: what an extraction by tools/unpack leaves on Linux
beyond the bytes (times, permissions, links, escaped names), judged by
Info-ZIP unzip extracting the same archives and by values set here.

usage: unpack-unix.py UNPACK WORKDIR [CORPUS]

Archives are made at run time: a tree packed by Info-ZIP zip (-y keeps
links; it writes extended-time fields) in a time zone seven hours off UTC,
so that a time read from the DOS field alone is seen; Python zipfile
archives with Unix modes, a DOS read-only attribute and hand-written NTFS
and old Unix (0x5855) time blocks; and crafted link entries that lead out
of the folder or would carry a later entry through a link. Prints one line
per finding; exit status 1 when anything disagrees. With CORPUS, every
archive there that unzip extracts cleanly is also extracted by both, and
their times, execute bits and links compared where both made the same
path (names decoded differently are not matched up).
"""
import calendar
import os
import shutil
import stat
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rawzip  # noqa: E402

UNPACK, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
FINDINGS = []
CONTEXT = [""]  # the corpus archive being compared
OUTPUT_CAP = 16 << 20
UTC = dict(os.environ, TZ="UTC0")
ZONE = dict(os.environ, TZ="MST7")  # where the archives are made


def finding(text):
    text = CONTEXT[0] + text
    FINDINGS.append(text)
    print("FAIL:", text)


def run(cmd, env=UTC, cwd=None):
    proc = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if len(proc.stdout) + len(proc.stderr) > OUTPUT_CAP:
        raise SystemExit(f"{cmd}: more output than expected")
    return proc


def tree(root):
    """path -> (kind, mode, mtime, link target) of everything under root."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            kind = ("link" if stat.S_ISLNK(info.st_mode) else
                    "folder" if stat.S_ISDIR(info.st_mode) else "file")
            seen[os.path.relpath(path, root)] = (
                kind, stat.S_IMODE(info.st_mode), info.st_mtime,
                os.readlink(path) if kind == "link" else None)
    return seen


def unpack(archive, out, *extra):
    shutil.rmtree(out, ignore_errors=True)
    return run([UNPACK, "-q", *extra, archive, out])


def against_unzip(archive, tag, left_out=(), own_times=(), same_paths=True):
    """Times (files and folders, within a second), execute bits and links
    of unpack's extraction against unzip's."""
    ours, theirs = f"{WORK}/{tag}.unpack", f"{WORK}/{tag}.unzip"
    unpack(archive, ours)
    shutil.rmtree(theirs, ignore_errors=True)
    run(["unzip", "-q", "-o", archive, "-d", theirs])
    a, b = tree(ours), tree(theirs)
    for path in left_out:
        b.pop(path, None)
    if same_paths and sorted(a) != sorted(b):
        finding(f"{tag}: paths differ: {sorted(set(a) ^ set(b))}")
    for path in sorted(set(a) & set(b)):
        (ka, ma, ta, la), (kb, mb, tb, lb) = a[path], b[path]
        if ka != kb or la != lb:
            finding(f"{tag}: {path}: {ka} {la!r}, unzip: {kb} {lb!r}")
        elif ka != "link":
            # Neither tool gives a time to a folder made for what it holds.
            made_now = min(ta, tb) > time.time() - 600
            if abs(ta - tb) > 1 and path not in own_times and not made_now:
                finding(f"{tag}: {path}: time {ta:.0f}, unzip {tb:.0f}")
            # unzip applies the stored bits without the umask.
            if (ma & 0o111) != (mb & 0o111 & ~UMASK):
                finding(f"{tag}: {path}: mode {ma:o}, unzip {mb:o}")
    return a


# ---- A tree packed by Info-ZIP zip ---------------------------------------

def zip_tree():
    src = f"{WORK}/src"
    os.makedirs(f"{src}/bin", exist_ok=True)
    os.makedirs(f"{src}/doc/old", exist_ok=True)
    os.makedirs(f"{src}/private", exist_ok=True)
    files = {"bin/run.sh": 0o755, "bin/tool": 0o750, "doc/readme.txt": 0o644,
             "doc/old/notes.txt": 0o600, "private/key": 0o400}
    for name, mode in files.items():
        with open(f"{src}/{name}", "w") as f:
            f.write(name * 100)
        os.chmod(f"{src}/{name}", mode)
    os.symlink("../doc/readme.txt", f"{src}/bin/readme")
    os.symlink("old", f"{src}/doc/current")
    os.chmod(f"{src}/private", 0o700)
    # Times far apart, the folders' own older than their files', a
    # second that a DOS time cannot hold.
    stamp = 1_000_000_001
    for folder, dirs, names in sorted(os.walk(src), reverse=True):
        for name in names:
            os.utime(f"{folder}/{name}", (stamp, stamp), follow_symlinks=False)
            stamp += 86_400 * 3 + 3_601
        os.utime(folder, (stamp - 10**7, stamp - 10**7))
    archive = f"{WORK}/tree.zip"
    run(["zip", "-qry", archive, "."], env=ZONE, cwd=src)
    got = against_unzip(archive, "tree")
    # Modes under the umask as they were stored.
    want = {"bin/run.sh": 0o755, "bin/tool": 0o750, "doc/readme.txt": 0o644,
            "doc/old/notes.txt": 0o600, "private/key": 0o400,
            "private": 0o700}
    for path, mode in want.items():
        if path in got and got[path][1] != mode & ~UMASK:
            finding(f"tree: {path}: mode {got[path][1]:o}, stored {mode:o}")
    for path in ("bin/readme", "doc/current"):
        if got.get(path, ("",))[0] != "link":
            finding(f"tree: {path}: not made as a link")


# ---- Modes and time blocks written by Python -----------------------------

def info(name, mode=None, system=3, attr=0, extra=b"", date=(2010, 6, 1, 12, 0, 0)):
    zi = zipfile.ZipInfo(name, date)
    zi.create_system = system
    zi.external_attr = ((mode or 0) << 16) | attr
    zi.extra = extra
    return zi


def ntfs(seconds):
    ticks = (seconds + 11_644_473_600) * 10**7 + 1234567
    return struct.pack("<HHI HH QQQ", 0x000A, 32, 0, 1, 24, ticks, ticks, ticks)


def old_unix(seconds):
    return struct.pack("<HHII", 0x5855, 8, seconds, seconds)


def python_archive():
    archive = f"{WORK}/modes.zip"
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr(info("setid", 0o106755), b"x")       # setuid, sticky dropped
        z.writestr(info("open", 0o100777), b"x")        # umask applies
        z.writestr(info("private", 0o100600), b"x")
        z.writestr(info("readonly.dos", None, 0, 0x01), b"x")
        z.writestr(info("ntfs.txt", 0o100644, 0, 0, ntfs(1_300_000_000)), b"x")
        z.writestr(info("old.txt", 0o100644, 3, 0, old_unix(1_200_000_000)), b"x")
        z.writestr(info("locked/", 0o040500), b"")      # owner keeps rwx
        z.writestr(info("locked/in.txt", 0o100644), b"x")
        z.writestr(info("dosdir/", None, 0, 0x10), b"")  # DOS time, local
    unpack(archive, f"{WORK}/modes.unpack")
    got = tree(f"{WORK}/modes.unpack")
    default = 0o666 & ~UMASK
    want = {"setid": 0o755 & ~UMASK, "open": 0o777 & ~UMASK,
            "private": 0o600 & ~UMASK, "readonly.dos": default & ~0o222,
            "locked": 0o700 | (0o500 & ~UMASK)}
    for path, mode in want.items():
        if path not in got or got[path][1] != mode:
            finding(f"modes: {path}: {got.get(path)}, want mode {mode:o}")
    dos = calendar.timegm((2010, 6, 1, 12, 0, 0))  # unpack runs in UTC
    times = {"ntfs.txt": 1_300_000_000.1234567, "old.txt": 1_200_000_000,
             "dosdir": dos, "locked": dos}
    for path, when in times.items():
        if path not in got or abs(got[path][2] - when) > 0.001:
            finding(f"times: {path}: {got.get(path)}, want {when}")
    # A directory past 64000 bytes is read through a window topped up as
    # the walk goes: every record must still be found behind the cursor.
    many = f"{WORK}/many.zip"
    with zipfile.ZipFile(many, "w") as z:
        for i in range(2500):
            z.writestr(info(f"folder/entry-{i:05}.sh", 0o100750), b"")
    unpack(many, f"{WORK}/many.unpack")
    modes = {m for _, m, _, _ in tree(f"{WORK}/many.unpack/folder").values()}
    if modes != {0o750 & ~UMASK}:
        finding(f"modes: a long directory gives modes {sorted(modes)}")
    # unzip reads no NTFS block on Linux: that time is judged above only.
    against_unzip(archive, "modes", own_times=("ntfs.txt",))


# ---- Links -----------------------------------------------------------------

def links():
    archive = f"{WORK}/links.zip"
    link = 0o120777
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr(info("sub/f.txt", 0o100644), b"inside")
        z.writestr(info("sub/ok", link), b"f.txt")
        z.writestr(info("up", link), b"sub/../..")      # climbs after a part
        z.writestr(info("back", link), b"sub/../sub/f.txt")  # a real folder
        z.writestr(info("later", link), b"new/../sub")   # not made yet
        z.writestr(info("via", link), b"sub/ok/..")      # below a link
        z.writestr(info("abs", link), b"/etc/passwd")
        z.writestr(info("sub/out", link), b"../../outside")
        z.writestr(info("sub/top", link), b"..")        # the folder itself
        z.writestr(info("sub/top/through.txt", 0o100644), b"via a link")
        z.writestr(info("long", link), b"a/" * 200)
    out = f"{WORK}/links.unpack"
    proc = unpack(archive, out, "-v")
    if proc.returncode != 1:
        finding(f"links: exit {proc.returncode}")
    got = tree(out)
    if got.get("sub/ok") != ("link", 0o777, got.get("sub/ok", [0] * 4)[2], "f.txt"):
        finding(f"links: sub/ok: {got.get('sub/ok')}")
    if got.get("sub/top", ("",))[0] != "link":
        finding(f"links: sub/top: {got.get('sub/top')}")
    if got.get("back", ("",))[0] != "link":
        finding(f"links: back: {got.get('back')}")
    for path in ("up", "abs", "sub/out", "long", "through.txt", "later",
                 "via"):
        if path in got:
            finding(f"links: {path} was made: {got[path]}")
    errors = proc.stderr.decode()
    for name in ("up", "abs", "sub/out", "long", "sub/top/through.txt",
                 "later", "via"):
        if f"unpack: {name}: " not in errors:
            finding(f"links: no message for {name}: {errors!r}")
    # The same archive with unzip: every link that stays inside matches.
    against_unzip(archive, "links",
                  left_out=("up", "abs", "sub/out", "long", "through.txt",
                            "sub/top/through.txt", "later", "via"))


# ---- Names -----------------------------------------------------------------

def raw_zip(path, entries):
    """A stored ZIP of (raw name, data, flags, made by) entries, written
    byte by byte: zipfile would set bit 11 itself."""
    rawzip.write(path, [
        rawzip.Entry(name, data, flags, made_by=made_by,
                     attributes=0o100644 << 16, date=0x3C21)
        for name, data, flags, made_by in entries])


def names():
    archive = f"{WORK}/names.zip"
    world = "世界.txt".encode()
    raw_zip(archive, [
        (world, b"1", 0, 0x031E),             # Unix, no bit 11: UTF-8
        (b"dos-\x8f\xe0.txt", b"2", 0, 0x0014),  # DOS maker: code page 437
        (b"a%81", b"3", 0x800, 0x031E),        # '%' as stored
        (b"a\x81", b"4", 0x800, 0x031E),       # a byte that does not decode
    ])
    out = f"{WORK}/names.unpack"
    proc = unpack(archive, out)
    got = {name: open(f"{out}/{name}", "rb").read()
           for name in os.listdir(out)}
    want = {"世界.txt": b"1", "dos-Åα.txt": b"2", "a%2581": b"3",
            "a%81": b"4"}
    if proc.returncode != 0 or got != want:
        finding(f"names: exit {proc.returncode}, {got}, want {want}")
    theirs = f"{WORK}/names.unzip"
    run(["unzip", "-q", archive, "世界.txt", "-d", theirs])
    if not os.path.exists(f"{theirs}/世界.txt"):
        finding(f"names: unzip made {os.listdir(theirs)}")


# ---- Messages ----------------------------------------------------------------

def messages():
    good = f"{WORK}/good.zip"
    with zipfile.ZipFile(good, "w") as z:
        z.writestr("x", b"a file")
        z.writestr("x/", b"")             # a file stands there
        z.writestr("d/", b"")
        z.writestr("d", b"onto a folder")  # a folder stands there
    data = open(good, "rb").read()
    open(f"{WORK}/cut.zip", "wb").write(data[:len(data) // 2])
    open(f"{WORK}/text.zip", "w").write("not an archive\n")
    zipfile.ZipFile(f"{WORK}/empty.zip", "w").close()
    os.makedirs(f"{WORK}/folder.zip", exist_ok=True)
    for name, why in (("missing.zip", "No such file or directory"),
                      ("folder.zip", "is a folder"),
                      ("cut.zip", "truncated"),
                      ("text.zip", "not a ZIP archive"),
                      ("empty.zip", "lists no entry")):
        for args in (["-t", name], ["-l", name], [name, f"out.{name}"]):
            # From the work folder, by a relative path: the reader moves
            # the current folder when it meets a folder.
            proc = run([UNPACK, *args], cwd=WORK)
            said = proc.stderr.decode()
            if proc.returncode != 2 or f"unpack: {name}: {why}" not in said:
                finding(f"messages: {args[0]} {name}: exit {proc.returncode},"
                        f" {said!r}, want {why!r}")
    proc = unpack(good, f"{WORK}/good.unpack", "-v")
    said = proc.stderr.decode()
    if (proc.returncode != 1 or
            "unpack: x/: cannot make the folder: a file stands there" not in said
            or "unpack: d: cannot write the file: Is a directory" not in said
            or "failed\tx\\" not in proc.stdout.decode()):
        finding(f"messages: folder and write failures: exit "
                f"{proc.returncode}, {proc.stdout!r} {said!r}")


# ---- Habits from unzip ---------------------------------------------------

def zipped(name, files, comment=b""):
    """WORK/NAME.zip holding files, (name, data) pairs, as zipfile writes
    them."""
    archive = f"{WORK}/{name}.zip"
    with zipfile.ZipFile(archive, "w") as z:
        for entry, data in files:
            z.writestr(entry, data)
        if comment:
            z.comment = comment
    return archive


def habits():
    archive = zipped("habits", [("keep.txt", b"1"), ("docs/a.txt", b"2"),
                                ("docs/b.log", b"3")],
                     b"Made for the test\nsecond line \x1b[2J")
    cases = (
        # (arguments, run in, files expected under that folder)
        ([archive], "here", ["docs/a.txt", "docs/b.log", "keep.txt"]),
        (["-d", "out", archive], ".", ["docs/a.txt", "docs/b.log", "keep.txt"]),
        ([archive, "-d", "out", "docs/*"], ".", ["docs/a.txt", "docs/b.log"]),
        ([archive, "-x", "*.log", "keep*", "-d", "out"], ".", ["docs/a.txt"]),
        ([archive, "V:/out"], ".", ["docs/a.txt", "docs/b.log", "keep.txt"]),
    )
    for args, where, want in cases:
        base = f"{WORK}/habits"
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(f"{base}/here")
        proc = run([UNPACK, "-q", *args], cwd=f"{base}/{where}")
        root = f"{base}/{where}"
        for folder in ("out", "V:/out"):
            if folder in args:
                root = f"{base}/{where}/{folder}"
        got = sorted(os.path.relpath(os.path.join(d, f), root)
                     for d, _, fs in os.walk(root) for f in fs)
        if proc.returncode != 0 or got != want:
            finding(f"habits: {args}: exit {proc.returncode} "
                    f"{proc.stderr!r}, {got}, want {want}")
    proc = run([UNPACK, "--version"])
    if proc.returncode != 0 or not proc.stdout.startswith(b"unpack "):
        finding(f"habits: --version: {proc.returncode} {proc.stdout!r}")
    listing = run([UNPACK, "-l", archive]).stdout.decode().splitlines()
    if listing[1:3] != ["Made for the test", "second line %1B[2J"]:
        finding(f"habits: -l comment: {listing[:4]}")


# ---- Names that would act on the terminal --------------------------------

def controls():
    archive = zipped("controls", [("a\x1b]0;title\x07.txt", b"x"),
                                  ("b\u009b2J.txt", b"x"),
                                  ("c\r.txt", b"payload")])
    data = bytearray(open(archive, "rb").read())
    data[data.find(b"payload")] ^= 1  # no longer matches its CRC: a message
    open(archive, "wb").write(bytes(data))
    for args in (["-t"], ["-l"], ["-v"]):
        target = [f"{WORK}/controls.out"] if args == ["-v"] else []
        proc = run([UNPACK, *args, archive, *target])
        text = proc.stdout + proc.stderr
        bad = [c for c in set(text) if c < 0x20 and c not in b"\t\n" or c == 0x7F]
        if bad or b"\xc2\x9b" in text:
            finding(f"controls: {args}: raw control bytes {bad}: {text!r}")
        if b"%1B" not in text or b"c%0D.txt" not in text:
            finding(f"controls: {args}: no escape in {text!r}")


def ntfs_only(archive):
    """Paths of the entries whose time is in an NTFS block alone: unzip
    reads no such block on Linux, bsdtar does."""
    paths = set()
    try:
        with zipfile.ZipFile(archive) as z:
            for zi in z.infolist():
                ids, at = set(), 0
                while at + 4 <= len(zi.extra):
                    block, size = struct.unpack_from("<HH", zi.extra, at)
                    ids.add(block)
                    at += 4 + size
                if 0x000A in ids and not ids & {0x5455, 0x5855}:
                    paths.add(zi.filename.rstrip("/"))
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError):
        pass
    return paths


def invalid_dates(archive):
    """Entries whose DOS date has no month or day: unpack leaves them the
    time of extraction, unzip makes up one."""
    try:
        with zipfile.ZipFile(archive) as z:
            return {zi.filename.rstrip("/") for zi in z.infolist()
                    if zi.date_time[1] == 0 or zi.date_time[2] == 0}
    except (zipfile.BadZipFile, OSError, ValueError, NotImplementedError):
        return set()


def plausible_zone(archive, tag, paths):
    """Neither unzip nor bsdtar reads an NTFS block on Linux, so its time
    is judged on its own: it must differ from the DOS time (the maker's
    local time) by a whole number of quarter hours, at most 14 hours, as
    a time zone does (the DOS time's 2-second steps aside)."""
    got = tree(f"{WORK}/{tag}.unpack")
    with zipfile.ZipFile(archive) as z:
        for zi in z.infolist():
            path = zi.filename.rstrip("/")
            if path not in paths or path not in got or got[path][0] == "link":
                continue
            dos = calendar.timegm(zi.date_time + (0, 0, 0))
            offset = dos - got[path][2]
            step = abs(offset - round(offset / 900) * 900)
            if abs(offset) > 14 * 3600 + 2 or step > 2:
                finding(f"{tag}: {path}: NTFS time {got[path][2]:.0f} is "
                        f"{offset:.0f} s off its DOS time")


# Differences from unzip on archives made to be odd, each looked at:
# unpack takes the time fields of the central directory, unzip those of
# the local header, and the two disagree in these two; in the jar, unzip
# leaves META-INF the time it was made although its entry gives one.
KNOWN = {
    "libarchive/unzip_test_t_bad.zip": "test_basic/a",
    "rust-zip-odd/extended_timestamp_bad.zip": "test.txt",
    "commons-compress-odd/COMPRESS-379.jar": "META-INF",
    # The central record's extended time says 18:33:32 UTC, its DOS time
    # 14:33:32; unzip sets the DOS time, read as local, here.
    "go-archive-zip/zip64-2.zip": "README",
}

# NTFS times that are no time zone away from their DOS times, looked at:
# in this self-extractor every DOS time is 16 hours ahead of its NTFS
# time, more than any zone; the NTFS time, which says it is UTC, stands.
NTFS_UNZONED = {"exe-with-zip/hellojs.com"}


def corpus(folder):
    """Real archives: those unzip extracts without a complaint."""
    compared = 0
    for base, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            path = os.path.join(base, name)
            if name.endswith((".md", ".tsv")) or os.path.getsize(path) > 32 << 20:
                continue
            tag = "corpus"
            shutil.rmtree(f"{WORK}/{tag}.unzip", ignore_errors=True)
            if run(["unzip", "-qq", "-o", path, "-d",
                    f"{WORK}/{tag}.probe"]).returncode != 0:
                continue
            shutil.rmtree(f"{WORK}/{tag}.probe", ignore_errors=True)
            CONTEXT[0] = os.path.relpath(path, folder) + ": "
            links_out = []
            proc = unpack(path, f"{WORK}/{tag}.unpack")
            for line in proc.stderr.decode(errors="replace").splitlines():
                if "link not made" in line:
                    links_out.append(line.split(": ")[1])
            ntfs = ntfs_only(path)
            known = {KNOWN.get(os.path.relpath(path, folder), "")}
            against_unzip(path, tag, left_out=links_out,
                          own_times=ntfs | invalid_dates(path) | known,
                          same_paths=False)
            if ntfs and os.path.relpath(path, folder) not in NTFS_UNZONED:
                plausible_zone(path, tag, ntfs)
            compared += 1
    print(f"corpus: {compared} archives compared with unzip")


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
UMASK = os.umask(0o022)
os.umask(UMASK)
for check in (zip_tree, python_archive, links, names, messages, habits,
              controls):
    try:
        check()
    except Exception as e:  # one broken part must not hide the others
        finding(f"{check.__name__}: {type(e).__name__}: {e}")
if len(sys.argv) > 3:
    corpus(sys.argv[3])
print("unpack on Linux (times, modes, links, escapes):",
      "ok" if not FINDINGS else f"{len(FINDINGS)} findings")
sys.exit(1 if FINDINGS else 0)
