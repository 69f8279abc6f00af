#!/bin/bash
# unpack-package.sh: the tool as Linux users get it. `cmake --install` and
# the Debian package (cpack -G DEB) each put exactly unpack, its man page
# and the copyright file in place; the package installs into a scratch
# root, where the program runs (--help, --version, a test and an
# extraction) and the man page reads with `man -l`. The package, the
# program and the man page all give the version of project(), and the
# copyright file, in Debian's machine-readable form, the text of LICENSE.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=$ROOT/build/package
WORK=$ROOT/build/check-unpack-package
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"
# A plain build of its own, as a packager makes it: no options, so no test
# suites and no benchmark, and packing (which makes every target) stays
# short.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$BUILD" -j2 --target unpack >"$WORK/build.log" 2>&1 ||
  fail "cannot build unpack"
cmake --build "$BUILD" --target help |
  grep -qE ' (orv_test_support|legacy_pack)$' &&
  fail "a plain build makes the test suites or the benchmark"
version=$(sed -n 's/^project(Orvaline VERSION \([0-9.]*\).*/\1/p' \
  CMakeLists.txt)
[ -n "$version" ] || fail "no version in project()"

expected=$(printf '%s\n' ./usr/bin/unpack \
  ./usr/share/doc/orvaline-unpack/copyright ./usr/share/man/man1/unpack.1.gz)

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
dpkg-deb --field "$deb" Version | grep -qx "$version" ||
  fail "package version $(dpkg-deb --field "$deb" Version), not $version"
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
[ "$contents" = "$expected" ] || fail "package holds: $contents"
echo "package $version contents:"; echo "$contents" | sed 's/^/  /'

# The copyright file: the format's header, the holder of LICENSE's first
# line, and LICENSE's text after it as the Zlib licence's, indented by one
# space with " ." for each blank line.
copyright=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/doc/orvaline-unpack/copyright) || fail "copyright file"
format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
head -1 <<<"$copyright" | grep -qxF "Format: $format" ||
  fail "copyright: not the machine-readable format"
grep -qx "Files: \*" <<<"$copyright" || fail "copyright: no Files: *"
holder=$(sed -n '1s/^Copyright (C) //p' LICENSE)
grep -qxF "Copyright: $holder" <<<"$copyright" ||
  fail "copyright: not LICENSE's holder"
diff <(sed -n '/^License: Zlib$/,$p' <<<"$copyright" | tail -n +2 |
         sed -e 's/^ \.$//' -e 's/^ //') \
     <(tail -n +3 LICENSE) >"$WORK/licence.diff" ||
  { cat "$WORK/licence.diff"; fail "copyright: the licence is not LICENSE's"; }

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
[ "$("$tool" --version)" = "unpack $version" ] ||
  fail "--version says: $("$tool" --version)"
man -l "$root/usr/share/man/man1/unpack.1.gz" 2>/dev/null | col -b |
  grep -q "EXIT STATUS" || fail "man -l on the installed page"
zcat "$root/usr/share/man/man1/unpack.1.gz" | head -1 |
  grep -qF "\"Orvaline $version\"" || fail "the man page's version"

python3 "$ROOT/scripts/checks/unpack-package.py" "$WORK/a.zip" || fail "making a.zip"
"$tool" -t "$WORK/a.zip" >/dev/null || fail "-t from the package"
"$tool" "$WORK/a.zip" "$WORK/out" || fail "extraction from the package"
cmp -s <(python3 -c 'import sys; sys.stdout.write("installed and running\n" * 100)') \
  "$WORK/out/docs/read.me" || fail "extracted bytes"
rm -rf "$WORK"
echo "unpack package: ok"
