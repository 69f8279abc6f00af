#!/bin/bash
# make-package.sh SOURCE STAGE ZIP: zips the package's files into ZIP the
# same way on every build, so the win32 and win64 installers carry the same
# bytes. Called by the build (res/CMakeLists.txt).
#
# Every input to the archive's bytes is fixed here: the entry order (sorted
# bytewise), the modes, and each entry's time (distinct per entry, so a test
# of restored times cannot pass by accident). -X leaves out the Unix owner
# and the extra time fields; TZ=UTC makes the stored local time the same
# whatever the build machine's zone.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
src=$1
stage=$2
out=$3
export TZ=UTC LC_ALL=C

rm -rf "$stage" "$out"
mkdir -p "$stage"
cp -R "$src/." "$stage/"
# Git keeps no empty folders: this one exists only so that the archive has
# a folder entry with nothing under it (Tessora writes its scores there).
mkdir -p "$stage/Scores"

cd "$stage"
find . -mindepth 1 | sed 's|^\./||' | sort > ../package.list
# 2004-03-15 09:00:00 UTC, then one hour and two seconds more per entry.
t=1079341200
while IFS= read -r name; do
  if [ -d "$name" ]; then chmod 755 "$name"; else chmod 644 "$name"; fi
  touch -h -d "@$t" "$name"
  t=$((t + 3602))
done < ../package.list
zip -X -q "$out" -@ < ../package.list
