#!/bin/bash
# unpack-tool.sh: tools/unpack as people use it (names from DOS code pages,
# -t, -l, -p, patterns, -n, self-extractors, bad entries), judged by Python's
# zipfile, bsdtar and Info-ZIP unzip on archives made at run time and a few
# corpus archives when ../shared is there; and the progress line on a
# terminal.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
source scripts/host-unpack.sh
orv_unpack_check unpack-tool || exit 1
python3 scripts/unpack-oracles.py "$UNPACK" "$WORK" $CORPUS || exit 1
# The progress line as a terminal shows it (tmux).
python3 scripts/unpack-progress.py "$UNPACK" "$WORK/progress" || exit 1
rm -rf "$WORK"
