#!/bin/bash
# engine-vs-unzip.sh: archives made now by real tools (Info-ZIP zip at every
# level and to a pipe, jar, Python's zipfile to a file and to an unseekable
# stream, 7-Zip), and the shared corpus when it is there, extracted by our
# unpack and by Info-ZIP unzip: every stored and deflated entry must come out
# byte for byte the same, with its DOS time, or be listed with its reason in
# tests/engine/unzip-differences.tsv.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WORK=$ROOT/build/check-engine-vs-unzip
TABLE=$ROOT/tests/engine/unzip-differences.tsv

source scripts/host-unpack.sh
orv_build_unpack || exit 1

rm -rf "$WORK"
mkdir -p "$WORK/src/sub/deeper" "$WORK/made"
SRC=$WORK/src
MADE=$WORK/made

# The files: text, random bytes, the window and buffer sizes, empty files,
# a folder of their own, and one large file (100 MB) that mixes text and
# random runs so that every block kind of deflate shows up.
seq 1 200000 > "$SRC/numbers.txt"
head -c 150000 /dev/urandom > "$SRC/random.bin"
head -c 32768 /dev/urandom > "$SRC/exact32768.bin"
yes 'Orvaline quiz line' | head -c 65536 > "$SRC/exact65536.txt"
head -c 2045 /dev/urandom > "$SRC/sub/odd2045.bin"
: > "$SRC/empty.txt"
: > "$SRC/sub/deeper/empty2"
printf 'x' > "$SRC/sub/one.txt"
python3 "$ROOT/scripts/checks/engine-vs-unzip.py" big "$SRC/big.bin"
SMALL="numbers.txt random.bin exact32768.bin exact65536.txt empty.txt sub"

(
  # Every maker must succeed: an archive missing or cut short would leave
  # its cases unchecked while the comparison still passes.
  made() { "$@" || { echo "maker failed ($?): $*"; exit 1; }; }
  cd "$SRC" || exit 1
  for level in 0 1 2 3 4 5 6 7 8 9; do
    made zip -qr -X -$level "$MADE/zip-$level.zip" $SMALL
  done
  made zip -q -X -6 "$MADE/zip-big.zip" big.bin
  made zip -q -X -0 "$MADE/zip-big-stored.zip" big.bin
  # Written to a pipe, zip puts the sizes after the data.
  made bash -o pipefail -c \
    "zip -qr -X -fz- - $SMALL | cat > '$MADE/zip-pipe.zip'"
  made bash -o pipefail -c \
    "zip -qr -X -0 -fz- - $SMALL | cat > '$MADE/zip-pipe-stored.zip'"
  made jar cf "$MADE/jar.jar" $SMALL
  made jar cf0 "$MADE/jar-stored.jar" $SMALL
  made 7zz a -tzip -mx=9 "$MADE/7z-mx9.zip" $SMALL >/dev/null
  made 7zz a -tzip -mx=0 "$MADE/7z-mx0.zip" $SMALL >/dev/null
) || { echo "making the archives failed"; exit 1; }

python3 "$ROOT/scripts/checks/engine-vs-unzip.py" zipfile "$SRC" "$MADE" || { echo "zipfile archives failed"; exit 1; }

status=0
echo "== archives made by tools"
ORV_COMPARE_ROOT=$WORK python3 scripts/compare-with-unzip.py \
  "$UNPACK" "$WORK/cmp" "$TABLE" \
  "$MADE"/* || status=1

source scripts/corpus.sh
CORPUS=$(orv_corpus_dir)
if [ -f "$CORPUS/manifest.tsv" ]; then
  echo "== corpus"
  # Every file of the manifest that holds entries; the comparison skips
  # entries of other methods itself.
  mapfile -t files < <(awk -F'\t' 'NR > 1 && $4 > 0 { print $1 }' \
    "$CORPUS/manifest.tsv")
  ORV_COMPARE_ROOT=$CORPUS python3 scripts/compare-with-unzip.py \
    "$UNPACK" "$WORK/cmp" "$TABLE" "${files[@]/#/$CORPUS/}" || status=1
else
  echo "corpus skipped: ../shared/corpus is not there"
fi
rm -rf "$WORK"
exit $status
