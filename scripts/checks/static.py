#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""static.py: a compile database restricted to the
files under some folders (an alternation of folders relative to the root);
prints the files kept (for static.sh).

usage: static.py IN.json OUTDIR ROOT DIRS
"""
import json, os, re, sys
src, dst, root, dirs = sys.argv[1:5]
keep = [e for e in json.load(open(src))
        if re.match("(%s)/" % dirs, os.path.relpath(e["file"], root))]
os.makedirs(dst, exist_ok=True)
json.dump(keep, open(os.path.join(dst, "compile_commands.json"), "w"), indent=1)
print("\n".join(e["file"] for e in keep))
