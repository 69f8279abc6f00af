#!/usr/bin/env python3
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
"""e2e-stroke.py: the mean length of the horizontal runs of
dark pixels in a plain PBM image (e2e_stroke in e2e-lib.sh): about 1.5 for
the window's regular text, 2.5 for its bold text.

usage: e2e-stroke.py IMAGE.pbm
"""
import sys
tokens = open(sys.argv[1]).read().split()
width, height, pixels = int(tokens[1]), int(tokens[2]), tokens[3:]
runs = []
for y in range(height):
    run = 0
    for x in range(width + 1):
        if x < width and pixels[y * width + x] == "1":
            run += 1
        elif run:
            runs.append(run)
            run = 0
print("%.2f" % (sum(runs) / len(runs) if runs else 0))
