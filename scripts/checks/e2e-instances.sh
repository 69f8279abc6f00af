#!/bin/bash
# e2e-instances.sh: one copy of the installer at a time under wine64 (two
# would write and delete the same Zip.dat). Two copies started together
# end with one window and one installation; a copy started while the first
# is Ready brings the first one's window forward and leaves.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin instances "$@"

forms() {  # how many installer forms exist (asked again for a moment:
            # a search can come back empty while Wine drops other windows)
  local id n try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    n=0
    for id in $(xdotool search --name '^Orvaline$' 2>/dev/null); do
      xdotool getwindowgeometry "$id" 2>/dev/null |
        grep -q 'Geometry: 330x251' && n=$((n + 1))
    done
    [ "$n" = 1 ] && break
    sleep 0.3
  done
  echo $n
}

# ---- Two copies started together ------------------------------------------
"$WINE64" "$E2E_EXE" </dev/null >"$E2E_DIR/first.log" 2>&1 &
first=$!
"$WINE64" "$E2E_EXE" </dev/null >"$E2E_DIR/second.log" 2>&1 &
second=$!
INSTALLER_PID=$first
e2e_find_window 30 || e2e_fail "no window"
e2e_pointer_away
# One of the two leaves at once.
for _ in $(seq 75); do
  kill -0 "$first" 2>/dev/null && kill -0 "$second" 2>/dev/null || break
  sleep 0.2
done
if ! kill -0 "$first" 2>/dev/null; then INSTALLER_PID=$second; fi
kill -0 "$first" 2>/dev/null && kill -0 "$second" 2>/dev/null &&
  e2e_fail "both copies still run"
state=$(e2e_state 60)
[ "$state" = ready ] || e2e_fail "the remaining copy is not ready ($state)"
n=$(forms)
[ "$n" = 1 ] || e2e_fail "$n installer windows"
e2e_compare_content "$E2E_PACKAGE"
e2e_zipdat_gone

# ---- A copy started while the first is Ready ---------------------------------
# Another program's window comes to the front first.
"$WINE64" notepad </dev/null >/dev/null 2>&1 &
notepad=$!
for _ in $(seq 50); do
  [ "$(e2e_probe foreground)" = no ] && break
  sleep 0.2
done
[ "$(e2e_probe foreground)" = no ] ||
  e2e_fail "the installer stayed in front of another program"
"$WINE64" "$E2E_EXE" </dev/null >"$E2E_DIR/third.log" 2>&1 &
third=$!
left=no
for _ in $(seq 75); do
  kill -0 "$third" 2>/dev/null || { left=yes; break; }
  sleep 0.2
done
[ "$left" = yes ] ||
  { e2e_fail "the second copy did not leave"; kill "$third"; }
[ "$(e2e_probe foreground)" = yes ] ||
  e2e_fail "the first copy's window was not brought forward"
kill "$notepad" 2>/dev/null
kill -0 "$INSTALLER_PID" 2>/dev/null || e2e_fail "the first copy ended"
n=$(forms)
[ "$n" = 1 ] || e2e_fail "$n installer windows"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
exit $E2E_STATUS
