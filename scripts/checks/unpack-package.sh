#!/bin/bash
# unpack-package.sh: the tool as Linux users get it. `cmake --install` and
# the Debian package (cpack -G DEB) each put exactly unpack and its man page
# in place; the package installs into a scratch root, where the program runs
# (--help, a test and an extraction) and the man page reads with `man -l`.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=$ROOT/build/package
WORK=$ROOT/build/check-unpack-package
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"
# A build of its own, without the test suites, so that packing (which makes
# every target) stays short.
cmake -S . -B "$BUILD" -DORV_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$BUILD" -j2 --target unpack >"$WORK/build.log" 2>&1 ||
  fail "cannot build unpack"

expected=$(printf '%s\n' ./usr/bin/unpack ./usr/share/man/man1/unpack.1.gz)

# cmake --install into a staging folder.
cmake --install "$BUILD" --prefix "$WORK/stage/usr" >/dev/null ||
  fail "cmake --install"
installed=$(cd "$WORK/stage" && find . -type f | sort)
[ "$installed" = "$expected" ] || fail "cmake --install put: $installed"

# The Debian package: its contents, then installed into a scratch root.
(cd "$BUILD" && cpack -G DEB >"$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log"; fail "cpack"; }
deb=$(ls "$BUILD"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb made"
dpkg-deb --info "$deb" | grep -q "Package: orvaline-unpack" ||
  fail "package name"
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
[ "$contents" = "$expected" ] || fail "package holds: $contents"
echo "package contents:"; echo "$contents" | sed 's/^/  /'

root=$WORK/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null \
  --install "$deb" >"$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; fail "dpkg --root install"; }
dpkg --root="$root" -L orvaline-unpack | grep -q '^/usr/bin/unpack$' ||
  fail "dpkg does not know the installed files"
tool=$root/usr/bin/unpack
"$tool" --help | grep -q -- "unpack -t" || fail "--help from the package"
man -l "$root/usr/share/man/man1/unpack.1.gz" 2>/dev/null | col -b |
  grep -q "EXIT STATUS" || fail "man -l on the installed page"

python3 "$ROOT/scripts/checks/unpack-package.py" "$WORK/a.zip" || fail "making a.zip"
"$tool" -t "$WORK/a.zip" >/dev/null || fail "-t from the package"
"$tool" "$WORK/a.zip" "$WORK/out" || fail "extraction from the package"
cmp -s <(python3 -c 'import sys; sys.stdout.write("installed and running\n" * 100)') \
  "$WORK/out/docs/read.me" || fail "extracted bytes"
rm -rf "$WORK"
echo "unpack package: ok"
