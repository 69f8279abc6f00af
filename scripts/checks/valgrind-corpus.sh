#!/bin/bash
# valgrind-corpus.sh: memcheck over `unpack ARCHIVE FOLDER` for the
# archives of the shared corpus: no memory error and no leak of any kind.
#
# unpack's own verdict on an archive (damaged entries, unsupported methods)
# does not matter here; only valgrind's does. Two archives at a time (two
# cores). Skips, saying why, when the corpus or valgrind is missing.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
source scripts/corpus.sh
CORPUS=$(orv_corpus_dir)
OUT=$ROOT/build/valgrind
source scripts/host-unpack.sh

if [ -z "$CORPUS" ]; then echo "skipped: no shared corpus"; exit 77; fi
command -v valgrind >/dev/null || { echo "skipped: valgrind missing"; exit 77; }
orv_build_unpack "$OUT.build.log" || exit 1

rm -rf "$OUT"
mkdir -p "$OUT/logs" "$OUT/extract"

# One archive: extract it under memcheck into its own folder, then drop
# the files (the corpus unpacks to more than 100 MB).
check_one() {
  local archive=$1 out=$2 unpack=$3
  local id
  id=$(echo "$archive" | md5sum | cut -c1-12)
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=all --errors-for-leak-kinds=all --track-origins=no \
    --log-file="$out/logs/$id.log" \
    "$unpack" "$archive" "$out/extract/$id/" >/dev/null 2>&1
  local rc=$?
  rm -rf "$out/extract/$id"
  if [ $rc = 99 ] || [ $rc -ge 128 ]; then
    echo "FAILED ($rc): $archive (log: $out/logs/$id.log)"
  else
    rm -f "$out/logs/$id.log"
  fi
}
export -f check_one

# ORV_VALGRIND_FULL=1: every file of the corpus but its notes and expected
# plain files (some archives carry data in front of them, and a file that
# is no archive is one more input to survive). About six CPU-minutes: too
# long for every ./test, so by default the sample is, for each compression
# method and each combination of the manifest's flags, the smallest archive
# that has it, plus an archive made now whose directory is too large to be
# read in one piece (the corpus has that only in multi-megabyte archives).
if [ "${ORV_VALGRIND_FULL:-0}" = 1 ] || [ ! -f "$CORPUS/manifest.tsv" ]; then
  find "$CORPUS" -type f ! -path '*/verification/*' ! -path '*/expected/*' \
      ! -name '*.md' ! -name '*.tsv' -print0 | sort -z >"$OUT/list"
else
  python3 "$ROOT/scripts/checks/valgrind-corpus.py" "$CORPUS" "$OUT" >"$OUT/list"
fi
count=$(tr -cd '\0' <"$OUT/list" | wc -c)
xargs -0 -P 2 -I{} bash -c 'check_one "$1" "$2" "$3"' _ {} "$OUT" "$UNPACK" \
  <"$OUT/list" >"$OUT/failures"
if [ -s "$OUT/failures" ]; then
  cat "$OUT/failures"
  echo "$(wc -l <"$OUT/failures") of $count files with memcheck findings"
  exit 1
fi
echo "memcheck clean on $count files"
