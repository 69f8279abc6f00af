#!/bin/bash
# legacy-vs-oracles.sh: every shrunk, reduced and imploded entry of the
# shared corpus, extracted by our unpack as the installer does, must give
# result 0, the size and CRC-32 of its directory entry, its DOS time as the
# file's last-write time, and the same bytes as the other tools: Info-ZIP
# unzip and 7-Zip for shrunk and imploded entries; for reduced ones, which
# no tool here decodes, the same files stored in another archive of the set
# (PKZ204E0.ZIP for the PKZIP 0.80 archives) or shipped beside it
# (expected/).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WORK=$ROOT/build/check-legacy-vs-oracles

source scripts/corpus.sh
source scripts/host-unpack.sh
CORPUS=$(orv_corpus_dir)
if [ ! -f "$CORPUS/manifest.tsv" ]; then
  echo "skipped: ../shared/corpus is not there"
  exit 77
fi

orv_build_unpack || exit 1

rm -rf "$WORK"
mkdir -p "$WORK"
python3 "$ROOT/scripts/checks/legacy-vs-oracles.py" "$UNPACK" "$WORK" "$CORPUS"
status=$?
rm -rf "$WORK"
exit $status
