#!/bin/bash
# shortcuts.sh: the shortcut files that the shortcut suite writes through the
# shell under wine64 are read back with lnkinfo, a reader that shares no
# code with Wine's writer: target, working folder and arguments must be
# what the suite asked for (paths compared without regard to case).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
cd "$(dirname "$0")/../.."
export ORV_ROOT=$(pwd)
source scripts/wine-env.sh
# ORV_SHORTCUTS_RAN=1: the suite has just run in another build (the 32-bit
# one runs it among its gathered suites); only read back what it wrote.
if [ -z "${ORV_SHORTCUTS_RAN:-}" ]; then
  EXE=build/win64/tests/shell/shortcut_test.exe
  if [ ! -f build/win64/CMakeCache.txt ]; then
    cmake --preset win64 >/dev/null
  fi
  cmake --build --preset win64 --target shortcut_test >/dev/null

  orv_wine_start || true  # fails harmlessly when a server already runs
  trap orv_wine_stop EXIT
  "$WINE64" "$EXE" --gtest_brief=1 </dev/null
fi

BASE=$WINEPREFIX/drive_c/orv-tests/shortcuts
LIST=$BASE/expected.tsv
status=0
fail() { echo "FAIL: $*"; status=1; }
field() {  # field NAME: one value of lnkinfo's "Link information"
  sed -n "s/^\t$1\t*: //p" "$INFO" | head -1 | tr -d '\r'
}
lower() { tr '[:upper:]' '[:lower:]'; }

[ -s "$LIST" ] || { echo "FAIL: the suite listed no shortcut"; exit 1; }
n=0
while IFS=$'\t' read -r path target working arguments; do
  unix=$WINEPREFIX/drive_c/$(echo "${path#C:\\}" | tr '\\' '/')
  INFO=$(mktemp)
  if ! lnkinfo "$unix" >"$INFO" 2>&1; then
    fail "lnkinfo cannot read $path"; rm -f "$INFO"; continue
  fi
  got_target=$(field 'Local path')
  got_working=$(field 'Working directory')
  got_arguments=$(field 'Command line arguments')
  rm -f "$INFO"
  # "-": nothing stored (an empty string is the same to the shell).
  [ "$working" = - ] && working=
  [ "$arguments" = - ] && arguments=
  if [ "$target" != '*' ] &&
     [ "$(echo "$got_target" | lower)" != "$(echo "$target" | lower)" ]; then
    fail "$path: target '$got_target', expected '$target'"
  fi
  [ "$(echo "$got_working" | lower)" = "$(echo "$working" | lower)" ] ||
    fail "$path: working folder '$got_working', expected '$working'"
  [ "$got_arguments" = "$arguments" ] ||
    fail "$path: arguments '$got_arguments', expected '$arguments'"
  echo "ok: $path -> $got_target in '$got_working' args '$got_arguments'"
  n=$((n + 1))
done <"$LIST"
echo "$n shortcuts read back"

# The shortcuts stayed inside the prefix: its user folders are real folders
# (not links to a home), and the prefix's home folder holds no shortcut.
for d in "$WINEPREFIX"/drive_c/users/*/Desktop; do
  [ ! -L "$d" ] || fail "$d links out of the prefix"
done
if find "$ORV_WINE_HOME" -name '*.lnk' 2>/dev/null | grep -q .; then
  fail "a shortcut was written under $ORV_WINE_HOME"
fi
exit $status
