#!/bin/bash
# valgrind-corpus.sh: memcheck over `unpack ARCHIVE FOLDER` for every
# archive of the shared corpus: no memory error and no leak of any kind.
#
# unpack's own verdict on an archive (damaged entries, unsupported methods)
# does not matter here; only valgrind's does. Two archives at a time (two
# cores). Skips, saying why, when the corpus or valgrind is missing.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
CORPUS=$ROOT/../shared/corpus
OUT=$ROOT/build/valgrind
UNPACK=$ROOT/build/host/tools/unpack

if [ ! -d "$CORPUS" ]; then echo "skipped: no corpus at $CORPUS"; exit 0; fi
command -v valgrind >/dev/null || { echo "skipped: valgrind missing"; exit 0; }
cmake --preset host >/dev/null 2>&1 &&
  cmake --build --preset host --target unpack >"$OUT.build.log" 2>&1 ||
  { echo "cannot build unpack (log: $OUT.build.log)"; exit 1; }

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

# Every file of the corpus but its notes and expected plain files: some
# archives carry data in front of them, and a file that is no archive at
# all is one more input the engine must survive.
find "$CORPUS" -type f ! -path '*/verification/*' ! -path '*/expected/*' \
    ! -name '*.md' ! -name '*.tsv' -print0 | sort -z >"$OUT/list"
count=$(tr -cd '\0' <"$OUT/list" | wc -c)
xargs -0 -P 2 -I{} bash -c 'check_one "$1" "$2" "$3"' _ {} "$OUT" "$UNPACK" \
  <"$OUT/list" >"$OUT/failures"
if [ -s "$OUT/failures" ]; then
  cat "$OUT/failures"
  echo "$(wc -l <"$OUT/failures") of $count archives with memcheck findings"
  exit 1
fi
echo "memcheck clean on $count archives"
