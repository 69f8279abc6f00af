#!/usr/bin/env python3
# e2e-freeze.py: stops a process (SIGSTOP) the moment a file appears, is
# written or disappears in a folder, so that an end-to-end check can act at
# a precise step of the installation (click, take a screenshot) while the
# installer cannot run; the check resumes it with SIGCONT.
#
#   e2e-freeze.py PIDFILE SECONDS FOLDER NAME EVENT [FOLDER NAME EVENT...]
#
# The steps are awaited in order; after each stop it waits until the
# process runs again before it looks for the next one. It prints
# "watching" once it watches, so that the check starts the installer only
# then (Python starts slowly on a loaded machine), and reads the process id
# from PIDFILE when the first step comes. EVENT: create, written (closed
# after writing) or delete; NAME "*" matches any name. Prints the Unix time
# of each step as the process is stopped; exits 0 after the last one, 1
# when SECONDS went by first.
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
MASKS = {"create": IN_CREATE | IN_MOVED_TO, "written": IN_CLOSE_WRITE,
         "delete": IN_DELETE}


def read_pid(pidfile, end):
    while time.monotonic() < end:
        try:
            return int(open(pidfile).read().split()[0])
        except (OSError, ValueError, IndexError):
            time.sleep(0.01)
    return None


def stopped(pid):
    try:
        state = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    except OSError:
        return False
    return state[0] == "T"


def main():
    pidfile, seconds = sys.argv[1:3]
    steps = [sys.argv[i:i + 3] for i in range(3, len(sys.argv) - 2, 3)]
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
    for folder, name, event in steps:
        found = False
        while not found:
            if not pending:
                if time.monotonic() >= end:
                    return 1
                ready, _, _ = select.select([fd], [], [], 0.05)
                if not ready:
                    continue
                pending = os.read(fd, 65536)
            wd, got, _, length = struct.unpack_from("iIII", pending, 0)
            raw = pending[16:16 + length].rstrip(b"\0").decode()
            pending = pending[16 + length:]
            found = (wd == watches[folder] and got & MASKS[event] and
                     (name == "*" or raw.lower() == name.lower()))
        when = time.time()
        pid = read_pid(pidfile, end)
        if pid is None:
            return 1
        os.kill(pid, signal.SIGSTOP)
        print("%.3f" % when, flush=True)
        while stopped(pid) and time.monotonic() < end:
            time.sleep(0.02)
    return 0


sys.exit(main())
