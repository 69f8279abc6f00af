#!/usr/bin/env python3
# e2e-freeze.py: stops a process (SIGSTOP) the moment a file appears, is
# written or disappears in a folder, so that an end-to-end check can act at
# a precise step of the installation (click, take a screenshot) while the
# installer cannot run; the check resumes it with SIGCONT.
#
#   e2e-freeze.py PIDFILE FOLDER NAME EVENT SECONDS
#
# It prints "watching" once it watches, so that the check starts the
# installer only then (Python starts slowly on a loaded machine), and reads
# the process id from PIDFILE when the event comes. EVENT: create, written
# (closed after writing) or delete. NAME "*" matches any name. Prints the
# Unix time of the event and exits 0 once the process is stopped; exits 1
# when nothing happened in SECONDS.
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


def stop(pidfile, end):
    """Stops the process named in pidfile; False if it never got one."""
    while time.monotonic() < end:
        try:
            pid = int(open(pidfile).read().split()[0])
        except (OSError, ValueError, IndexError):
            time.sleep(0.01)
            continue
        os.kill(pid, signal.SIGSTOP)
        return True
    return False


def main():
    pidfile, folder, name, event, seconds = sys.argv[1:6]
    mask = MASKS[event]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), mask) < 0:
        print("cannot watch " + folder, file=sys.stderr)
        return 1
    print("watching", flush=True)
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        data = os.read(fd, 65536)
        at = 0
        while at < len(data):
            _, got, _, length = struct.unpack_from("iIII", data, at)
            raw = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
            at += 16 + length
            if got & mask and (name == "*" or raw.lower() == name.lower()):
                when = time.time()
                if not stop(pidfile, end):
                    return 1
                print("%.3f" % when, flush=True)
                return 0
    return 1


sys.exit(main())
