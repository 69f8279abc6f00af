#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""valgrind-corpus.py: the archives valgrind-corpus.sh
runs: for each method and each combination of the manifest's flags, the
smallest corpus archive that has it, plus an archive made now whose
directory is too large to be read in one piece. Prints the paths, each
ended by a NUL.

usage: valgrind-corpus.py CORPUS OUTDIR
"""
import csv, os, re, sys, zipfile
corpus, out = sys.argv[1], sys.argv[2]
chosen = {}
for row in csv.DictReader(open(os.path.join(corpus, "manifest.tsv")),
                          delimiter="\t"):
    flags = [re.sub(r"[=(].*", "", f) for f in row["flags"].split(";")]
    if any(f in ("expected-plain", "doc", "pkzip-listing",
                 "raw-implode-stream") for f in flags):
        continue
    kinds = ";".join(sorted(set(f for f in flags if f != "cd>64000")))
    for method in row["methods"].split(";"):
        key = (method, kinds)
        if key not in chosen or int(row["bytes"]) < chosen[key][0]:
            chosen[key] = (int(row["bytes"]), row["file"])
big = os.path.join(out, "windowed-directory.zip")
with zipfile.ZipFile(big, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(900):
        z.writestr("folder-%04d/a-rather-long-entry-name-%04d.txt" % (i, i),
                   b"entry %d\n" % i * (i % 7))
paths = sorted(set(os.path.join(corpus, f) for _, f in chosen.values()))
sys.stdout.write("".join(p + "\0" for p in paths + [big]))
