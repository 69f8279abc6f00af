#!/bin/bash
# unpack-shapes.sh: tools/unpack on archives of the shapes other writers
# make (sizes after stored data, large directory records, Zip64, data in
# front), made here at run time and judged by Python's zipfile.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WORK=$ROOT/build/check-unpack-shapes
source scripts/host-unpack.sh
orv_build_unpack || exit 1
rm -rf "$WORK"
mkdir -p "$WORK"
python3 scripts/unpack_shapes.py "$UNPACK" "$WORK" || exit 1
rm -rf "$WORK"
