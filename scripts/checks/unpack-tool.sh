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
UNPACK=$ROOT/build/host/tools/unpack
WORK=$ROOT/build/check-unpack-tool
CORPUS=$ROOT/../shared/corpus
[ -d "$CORPUS" ] || CORPUS=$ROOT/../../shared/corpus
[ -d "$CORPUS" ] || { echo "no shared corpus: corpus rows skipped"; CORPUS=""; }
cmake --preset host >/dev/null && cmake --build --preset host --target unpack \
  >/dev/null || { echo "cannot build unpack"; exit 1; }
python3 scripts/unpack-oracles.py "$UNPACK" "$WORK" $CORPUS || exit 1
# The progress line as a terminal shows it (tmux).
python3 scripts/unpack-progress.py "$UNPACK" "$WORK/progress" || exit 1
rm -rf "$WORK"
