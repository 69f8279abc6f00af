#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""world-archives.py: archives nobody here made, read by unpack and by the
peers, for scripts/checks/world-archives.sh.

usage: world-archives.py UNPACK WORK ROOT ARCHIVE...

Each archive is first judged by the peers, not by unpack:
  sound     Info-ZIP unzip tests it without error (exit 0, or 1 for a
            warning such as data in front of the archive); where unzip
            cannot read it at all, 7-Zip tests it without error (the
            extraction reference is then 7-Zip); and Python's zipfile
            reads it, if it can open it.
  damaged   anything else (the deliberately broken archives of test sets).
A sound archive must be tested by `unpack -t` with exit 0 and "No errors",
list as many entries in `unpack --list` as zipfile's infolist, and be
extracted by unpack (exit 0, unless the reference's extraction fails too:
a file and a folder of one name) to the same tree as the reference tool's:
the same file and folder names, the same bytes (a symbolic link the peer
makes is compared as its target, which unpack writes as the file's data;
a name outside ASCII without the UTF-8 flag, which unpack reads in its DOS
code page, is matched by content). A sound archive of no entry must get
unpack's "no entry" and exit status 2.
Of a damaged archive, unpack may report the damage (-t exits non-zero), or,
if -t says it is sound, its extraction must be the reference's exactly:
never different files under a verdict of success.
Every command runs in a process group of its own, with a limit on the size
of any file (RLIMIT_FSIZE), a time limit and a budget for the folder it
writes: past either, the group is killed and the archive fails.
Prints one line per archive and a summary; exit status 1 on any finding.
"""
import hashlib
import os
import resource
import shutil
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unpack_listing  # noqa: E402

FILE_LIMIT = 256 << 20      # the largest file any archive here holds is ~10 MB
FOLDER_BUDGET = 1 << 30     # the largest tree (the JDK's sources) is ~230 MB
TIME_LIMIT = 180            # seconds for one command


def limit_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def disk_usage(root):
    total = 0
    for base, dirs, files in os.walk(root):
        for n in files:
            try:
                total += os.lstat(os.path.join(base, n)).st_blocks * 512
            except OSError:
                pass
    return total


class Over(Exception):
    pass


def run(cmd, work, watch=None, env=None):
    """Runs cmd capped; returns (exit status, stdout bytes, stderr bytes).
    Raises Over when the time limit or the budget of `watch` is passed."""
    out_path = os.path.join(work, "stdout")
    err_path = os.path.join(work, "stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen(cmd, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL,
                                start_new_session=True,
                                preexec_fn=limit_files, env=env)
        start = time.monotonic()
        why = None
        polls = 0
        while proc.poll() is None:
            time.sleep(0.1)
            polls += 1
            if time.monotonic() - start > TIME_LIMIT:
                why = f"still running after {TIME_LIMIT} s"
            # Walking a tree of 70,000 files takes a while: once a second.
            elif watch and polls % 10 == 0 and \
                    disk_usage(watch) > FOLDER_BUDGET:
                why = f"wrote more than {FOLDER_BUDGET >> 20} MB"
            if why:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                raise Over(f"{' '.join(cmd[:2])}: {why}, killed")
    with open(out_path, "rb") as f:
        stdout = f.read()
    with open(err_path, "rb") as f:
        stderr = f.read()
    if proc.returncode == -signal.SIGXFSZ:
        raise Over(f"{' '.join(cmd[:2])}: wrote a file over "
                   f"{FILE_LIMIT >> 20} MB, killed")
    return proc.returncode, stdout, stderr


def tree(root):
    """{relative path (bytes): ('dir',) | ('file', sha256) | ('link', sha256
    of its target)} of everything under root."""
    found = {}
    root_b = os.fsencode(root)
    for base, dirs, files in os.walk(root_b):
        for n in dirs + files:
            path = os.path.join(base, n)
            rel = os.path.relpath(path, root_b)
            if os.path.islink(path):
                found[rel] = ("file",
                              hashlib.sha256(os.readlink(path)).hexdigest())
            elif os.path.isdir(path):
                found[rel] = ("dir",)
            else:
                h = hashlib.sha256()
                with open(path, "rb") as f:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        h.update(block)
                found[rel] = ("file", h.hexdigest())
    return found


def pair_unmatched(a, b):
    """Takes out of a and b the paths with bytes outside ASCII that only one
    side has but whose kind and content the other has under another such
    name: unpack reads a name without the UTF-8 flag in its DOS code page
    (its documented choice), where a peer may guess another character set."""
    only_a = [r for r in a if r not in b and not r.isascii()]
    only_b = [r for r in b if r not in a and not r.isascii()]
    for rel in only_a:
        for other in only_b:
            if a[rel] == b[other] and a[rel][0] == "file":
                del a[rel], b[other]
                only_b.remove(other)
                break


LINK_OUT = b": link not made, its target leads out of the folder"


def links_left_out(err):
    """The links unpack refused to make because they lead out of the folder
    (the reference makes them): relative paths in bytes, as tree() keys
    them."""
    names = set()
    for line in err.split(b"\n"):
        if line.startswith(b"unpack: ") and line.endswith(LINK_OUT):
            names.add(line[len(b"unpack: "):-len(LINK_OUT)])
    return names


def only_links_left_out(err):
    """True when every complaint of unpack's is a link left out."""
    return all(not line.startswith(b"unpack: ") or line.endswith(LINK_OUT)
               or line.startswith(b"unpack: warning: ")
               for line in err.strip().split(b"\n"))


def tree_differences(ours, theirs, reference, left_out=()):
    """Lines describing how our tree differs from the reference's; a link
    left out by unpack (leading out of the folder) is no difference."""
    a, b = tree(ours), tree(theirs)
    pair_unmatched(a, b)
    lines = []
    for rel in sorted(set(a) | set(b)):
        if rel not in a and rel in left_out and \
                os.path.islink(os.path.join(os.fsencode(theirs), rel)):
            continue
        if rel not in a:
            lines.append(f"{rel!r}: {reference} wrote it, unpack did not")
        elif rel not in b:
            lines.append(f"{rel!r}: unpack wrote it, {reference} did not")
        elif a[rel] != b[rel]:
            kinds = (a[rel][0], b[rel][0])
            lines.append(f"{rel!r}: differs ({kinds[0]} / {kinds[1]}"
                         f"{', other bytes' if kinds[0] == kinds[1] else ''})")
    return lines


UTF8 = dict(os.environ, LC_ALL="C.UTF-8")


def judge(archive, work):
    """(verdict, reference tool or None, zipfile count or None, note)."""
    count, note = None, ""
    zip_ok = True
    try:
        with zipfile.ZipFile(archive) as z:
            count = len(z.infolist())
            if z.testzip() is not None:
                zip_ok = False
    except Exception as e:  # noqa: BLE001 - any refusal is a verdict
        zip_ok = None if count is None else False
        note = f"zipfile: {e}"
    status, _, _ = run(["unzip", "-tqq", archive], work, env=UTF8)
    if status in (0, 1):
        reference = "unzip"
    elif status == 2:
        return "damaged", "unzip", count, f"unzip -t exit {status}"
    else:
        seven, _, _ = run(["7zz", "t", archive], work)
        if seven != 0:
            return "damaged", "unzip", count, \
                f"unzip -t exit {status}, 7zz t exit {seven}"
        reference = "7zz"
    if zip_ok is False:
        return "damaged", reference, count, note
    return "sound", reference, count, note


def extract_reference(reference, archive, target, work):
    """The reference tool's exit status (unzip: 0 or 1 when it wrote every
    entry; 7-Zip: 0)."""
    os.makedirs(target)
    if reference == "unzip":
        return run(["unzip", "-qq", "-o", archive, "-d", target], work,
                   watch=target, env=UTF8)[0]
    return run(["7zz", "x", "-y", "-o" + target, archive], work,
               watch=target)[0]


def check(unpack, work, archive):
    """Findings (a list of lines) for one archive, and its verdict."""
    findings = []
    verdict, reference, count, note = judge(archive, work)
    ours = os.path.join(work, "ours")
    theirs = os.path.join(work, "theirs")
    for d in (ours, theirs):
        shutil.rmtree(d, ignore_errors=True)
    status, out, err = run([unpack, "-t", "-q", archive], work)
    summary = out.strip().split(b"\n")[-1].decode("utf-8", "replace")
    tested_ok = status == 0 and summary.startswith("No errors")
    if verdict == "sound" and count == 0:
        # An archive of no entry: unpack's exit status 2 says so.
        if status != 2 or b"no entry" not in err:
            findings.append(f"empty archive: unpack -t exit {status}")
        tested_ok = True
    elif verdict == "sound":
        if not tested_ok:
            lines = (out + err).strip().split(b"\n")
            findings.append(f"unpack -t exit {status}: "
                            + " | ".join(x.decode("utf-8", "replace")
                                         for x in lines[-3:]))
        if count is not None:
            # As the other modes read it: past data in front.
            _, listing, _ = run([unpack, "--list-moved", archive], work)
            listed = len(unpack_listing.entries_of(listing))
            if listed != count:
                findings.append(f"unpack --list: {listed} entries, "
                                f"zipfile {count}")
    extracted, _, err = run([unpack, "-q", archive, ours], work, watch=ours)
    if verdict == "sound" or tested_ok:
        theirs_status = extract_reference(reference, archive, theirs, work)
        # A sound archive whose entries cannot all be written (a file and a
        # folder of one name) fails the reference's extraction too.
        clean = theirs_status in ((0, 1) if reference == "unzip" else (0,))
        left_out = links_left_out(err)
        if verdict == "sound" and count != 0 and extracted != 0 and clean \
                and not (left_out and only_links_left_out(err)):
            first = err.strip().split(b"\n")[0].decode("utf-8", "replace")
            findings.append(f"unpack extraction exit {extracted}: {first}")
        differences = tree_differences(ours, theirs, reference, left_out)
        if differences:
            findings.append(f"extraction differs from {reference}'s: "
                            + "; ".join(differences[:5])
                            + (f" (+{len(differences) - 5} more)"
                               if len(differences) > 5 else ""))
    for d in (ours, theirs):
        shutil.rmtree(d, ignore_errors=True)
    stray = set(os.listdir(work)) - {"stdout", "stderr"}
    if stray:
        findings.append(f"wrote outside its folder: {sorted(stray)}")
        for n in stray:
            shutil.rmtree(os.path.join(work, n), ignore_errors=True)
    described = f"{verdict}, {count if count is not None else '?'} entries" \
        + (f", by {reference}" if verdict == "sound" and reference != "unzip"
           else "") \
        + (f", {note}" if note and verdict == "damaged" else "") \
        + (f"; unpack -t {'OK' if tested_ok else 'reports it'}"
           if verdict == "damaged" else "")
    return verdict, described, findings


def main():
    unpack, work, root = sys.argv[1:4]
    archives = sys.argv[4:]
    os.makedirs(work, exist_ok=True)
    failed = 0
    verdicts = {"sound": 0, "damaged": 0}
    for archive in archives:
        label = os.path.relpath(archive, root)
        start = time.monotonic()
        try:
            verdict, described, findings = check(unpack, work, archive)
        except Over as e:
            verdict, described, findings = "sound", "stopped", [str(e)]
            for n in os.listdir(work):
                shutil.rmtree(os.path.join(work, n), ignore_errors=True)
        described += ", %.1f s" % (time.monotonic() - start)
        verdicts[verdict] += 1
        if findings:
            failed += 1
            print(f"FAIL {label} ({described})")
            for line in findings:
                print(f"     {line}")
        else:
            print(f"ok   {label} ({described})")
        sys.stdout.flush()
    print(f"{len(archives)} archives ({verdicts['sound']} sound, "
          f"{verdicts['damaged']} damaged): {len(archives) - failed} "
          f"as expected, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
