#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-large.py: the package of e2e-large.sh: 16,000
small question files and a larger text file, so that the installation lasts
(each file is created, written, timed and closed) whatever the machine's
speed at inflating. Python's zipfile writes it straight from memory.

usage: e2e-large.py ZIP
"""
import base64, os, random, sys, zipfile
random.seed(6)
words = ("quel est le nom de la capitale du fleuve le plus long "
         "en quelle année").split()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d in range(160):
        for f in range(100):
            info = zipfile.ZipInfo("Questions/THEME%03d/Q%03d.QST" % (d, f),
                                   (2004, 3, 15, 9 + f % 12, d % 60, 2 * (f % 30)))
            info.compress_type = zipfile.ZIP_DEFLATED
            text = " ".join(random.choice(words) for _ in range(120))
            z.writestr(info, text.encode("utf-8"))
    info = zipfile.ZipInfo("Gros/DONNEES.TXT", (2004, 3, 16, 12, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, base64.encodebytes(os.urandom(3000000)))
