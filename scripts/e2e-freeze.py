#!/usr/bin/env python3
# e2e-freeze.py: stops a process (SIGSTOP) the moment a file appears, is
# written or disappears in a folder, so that an end-to-end check can act at
# a precise step of the installation (click, take a screenshot) while the
# installer cannot run; the check resumes it with SIGCONT.
#
#   e2e-freeze.py PIDFILE SECONDS FOLDER NAME EVENT [FOLDER NAME EVENT...]
#
# The steps are awaited in order. After each stop it waits for SIGUSR1
# (the check's e2e_thaw), resumes the process itself and reads the next
# events at once: the installer's steps are milliseconds apart, and a
# watcher that only polled for the process running again would find it
# already past the next step. A process resumed by someone else (or gone)
# is noticed too. It prints "watching" once it watches, so that the check
# starts the installer only then (Python starts slowly on a loaded
# machine), and reads the process id from PIDFILE ("PID PROGRAM.exe"), as
# soon as it is there, then finds the process of the Windows program
# itself (for a 32-bit program, Wine's launcher starts another one). EVENT:
# create, written (closed after writing, or moved to its name whole) or
# delete; NAME "*"
# matches any name. Prints the Unix time of each step as the process is
# stopped; exits 0 after the last one, 1 when SECONDS went by first.
#
# It runs at a real-time priority where it may: on a busy machine a
# watcher of ordinary priority can wake milliseconds after the event.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
import ctypes
import os
import select
import signal
import struct
import sys
import time

IN_CREATE = 0x100
IN_CLOSE_WRITE = 0x8
IN_DELETE = 0x200
IN_MOVED_TO = 0x80
# A file written elsewhere and moved to its name arrives there complete:
# for that name, the move is its writing.
MASKS = {"create": IN_CREATE | IN_MOVED_TO,
         "written": IN_CLOSE_WRITE | IN_MOVED_TO, "delete": IN_DELETE}


def read_pid(pidfile, end):
    while time.monotonic() < end:
        try:
            return int(open(pidfile).read().split()[0])
        except (OSError, ValueError, IndexError):
            time.sleep(0.01)
    return None


def read_name(pidfile):
    """The program's file name, written after the process id."""
    try:
        fields = open(pidfile).read().split()
    except OSError:
        return None
    return fields[1] if len(fields) > 1 else None


def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace").split("\0")
    except OSError:
        return None


def base(path):
    return path.replace("\\", "/").rsplit("/", 1)[-1].lower()


def program_of(args):
    """The Windows program a process runs: the first argument naming an
    .exe. Wine shows a program it runs itself as its own first argument; a
    32-bit one run under an emulator shows the emulator and Wine's loader
    first."""
    for arg in args or ():
        if arg.lower().endswith(".exe"):
            return arg
    return None


def program_pid(pid, name):
    """The Windows program NAME (its file name) that PID runs, or None while
    that is not known yet. A 64-bit program runs in the process started for
    it; a 32-bit one is started by Wine's launcher (start.exe) as another
    process of the same group, which is the one to stop."""
    program = program_of(cmdline(pid))
    if program is None:
        return None  # not settled yet (still the shell, env or the loader)
    if base(program) != "start.exe":
        return pid
    target = (name or "").lower()
    if not target:
        return None
    try:
        group = os.getpgid(pid)
    except OSError:
        return None
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == pid:
            continue
        other = program_of(cmdline(int(entry)))
        try:
            same = other and os.getpgid(int(entry)) == group
        except OSError:
            same = False
        if same and base(other) == target and \
                state(int(entry)) not in (None, "Z", "X"):
            return int(entry)
    return None


def settled_pid(pidfile, end):
    """Waits until the program's own process is known."""
    while time.monotonic() < end:
        pid = read_pid(pidfile, end)
        if pid is not None:
            found = program_pid(pid, read_name(pidfile))
            if found is not None:
                return found
        time.sleep(0.02)
    return None


def state(pid):
    try:
        return open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def await_thaw(pid, end):
    """Resumes PID once SIGUSR1 comes, or notices that someone else did;
    False when the process is gone or SECONDS ran out first."""
    # A stop lands some time after kill() returns: only a process seen
    # stopped and then running again was resumed by someone else.
    seen_stopped = False
    while time.monotonic() < end:
        if signal.sigtimedwait([signal.SIGUSR1], 0.02) is not None:
            os.kill(pid, signal.SIGCONT)
            return True
        now = state(pid)
        if now is None or now in "ZX":
            return False
        if now == "T":
            seen_stopped = True
        elif seen_stopped:
            return True
    return False


def realtime():
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except OSError:
        pass


def main():
    pidfile, seconds = sys.argv[1:3]
    steps = [sys.argv[i:i + 3] for i in range(3, len(sys.argv) - 2, 3)]
    # Blocked before "watching" is printed, so that no thaw is lost.
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGUSR1])
    realtime()
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    # One watch per folder: a second one on the same folder would replace
    # the first one's events.
    masks = {}
    for folder, _, event in steps:
        masks[folder] = masks.get(folder, 0) | MASKS[event]
    watches = {}
    for folder, mask in masks.items():
        watches[folder] = libc.inotify_add_watch(fd, folder.encode(), mask)
        if watches[folder] < 0:
            print("cannot watch " + folder, file=sys.stderr)
            return 1
    print("watching", flush=True)
    end = time.monotonic() + float(seconds)
    pending = b""
    pid = None
    for folder, name, event in steps:
        found = False
        while not found:
            if not pending:
                if time.monotonic() >= end:
                    return 1
                ready, _, _ = select.select([fd], [], [], 0.05)
                if not ready:
                    # Found beforehand: at the step, the stop must be quick.
                    if pid is None and os.path.exists(pidfile):
                        first = read_pid(pidfile, end)
                        pid = first and program_pid(first,
                                                    read_name(pidfile))
                    continue
                pending = os.read(fd, 65536)
            wd, got, _, length = struct.unpack_from("iIII", pending, 0)
            raw = pending[16:16 + length].rstrip(b"\0").decode()
            pending = pending[16 + length:]
            found = (wd == watches[folder] and got & MASKS[event] and
                     (name == "*" or raw.lower() == name.lower()))
        when = time.time()
        pid = pid or settled_pid(pidfile, end)
        if pid is None:
            return 1
        os.kill(pid, signal.SIGSTOP)
        print("%.3f" % when, flush=True)
        if not await_thaw(pid, end):
            return 1
    return 0


sys.exit(main())
