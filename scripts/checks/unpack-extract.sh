#!/bin/bash
# unpack-extract.sh: the extraction mode of tools/unpack as tests and users
# see it: relative paths, the -v lines, the skipped names, the exit status,
# and on Linux times, permissions and links against unzip's.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
source scripts/host-unpack.sh
orv_unpack_check unpack-extract || exit 1
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

python3 "$ROOT/scripts/checks/unpack-extract.py" archives || exit 1

fail() { echo "FAIL: $*"; exit 1; }

# Relative archive and folder: the tool makes them absolute before the
# engine moves the current folder.
out=$("$UNPACK" -v good.zip out/good) || fail "good.zip: exit $?"
expected=$(printf 'folder\tdir\\\n0\tdir\\a.txt\n0\tb.bin')
[ "$out" = "$expected" ] || fail "good.zip lines: $out"
python3 "$ROOT/scripts/checks/unpack-extract.py" good || fail "good.zip contents"
[ "$("$UNPACK" good.zip out/quiet)" = "" ] || fail "output without -v"

out=$("$UNPACK" -v mixed.zip out/mixed); status=$?
[ $status = 1 ] || fail "mixed.zip: exit $status"
expected=$(printf '0\tok.txt\nunsafe\t..\\evil.txt\n1\tbad.txt\nunsafe\tNUL.txt\n0\tlast.txt')
[ "$out" = "$expected" ] || fail "mixed.zip lines: $out"
[ -f out/mixed/last.txt ] && [ ! -e out/mixed/bad.txt ] &&
  [ ! -e out/evil.txt ] && [ ! -e out/mixed/NUL.txt ] ||
  fail "mixed.zip files"

"$UNPACK" -v plain.txt out/plain >/dev/null; status=$?
[ $status = 2 ] || fail "not an archive: exit $status"
[ -d out/plain ] || fail "the target folder is made even for no entries"
"$UNPACK" -v 2>/dev/null; [ $? = 2 ] || fail "usage"
"$UNPACK" -z a b 2>/dev/null; [ $? = 2 ] || fail "unknown option"

# What Linux keeps beyond the bytes (times, modes, links) against unzip,
# and names that would act on the terminal.
python3 "$ROOT/scripts/unpack-unix.py" "$UNPACK" "$WORK/unix" $CORPUS ||
  fail "times, modes, links or escapes"

# What already stands in the target is never written through.
mkdir -p outside links
echo outside > outside/secret.txt
python3 "$ROOT/scripts/checks/unpack-extract.py" links || exit 1
ln -s ../outside/new.txt links/new.txt
ln -s ../outside/secret.txt links/file
# -n: a dangling link is a name that is taken; what it points to is not
# created.
"$UNPACK" -n plant.zip links >/dev/null 2>&1
[ ! -e outside/new.txt ] || fail "-n followed a dangling link"
[ -L links/new.txt ] || fail "-n replaced the dangling link"
# A folder on the path that is a link to a file fails the entry, saying so.
out=$("$UNPACK" plant.zip links 2>&1); status=$?
[ $status = 1 ] || fail "link to a file as a folder: exit $status"
case $out in
  *"file/inside.txt: cannot write the file (file is not a folder)"*) ;;
  *) fail "link to a file as a folder: $out" ;;
esac
[ "$(cat outside/secret.txt)" = outside ] || fail "the linked file changed"
# Without -n the dangling link is replaced by the file, not followed.
[ ! -L links/new.txt ] && [ "$(cat links/new.txt)" = "from the archive" ] ||
  fail "the dangling link was not replaced"
[ ! -e outside/new.txt ] || fail "extraction followed a dangling link"
# An entry bearing its archive's name, extracted next to it: every entry is
# read from the archive as it was, and the entry takes the name at the end.
out=$("$UNPACK" links/self.zip links 2>&1) || fail "own name: $out"
[ "$(cat links/last.txt)" = "after it" ] &&
  [ "$(cat links/self.zip)" = "an entry named as its archive" ] ||
  fail "own name: $(ls -la links)"
[ -z "$(find . -name '.~*')" ] || fail "temporary files left: $(find . -name '.~*')"

cd "$ROOT" && rm -rf "$WORK"
echo "unpack extraction mode: ok"
