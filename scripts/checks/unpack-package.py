#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""unpack-package.py: a small deflated archive for
the installed unpack to test (unpack-package.sh).

usage: unpack-package.py ZIP
"""
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("docs/read.me", b"installed and running\n" * 100)
