#!/bin/bash
# e2e-install.sh: the installation itself under wine64. About a second after
# the window shows, every file of the embedded package is in
# "C:\Program files\TESSORA\Orvaline\" byte for byte with its time (as
# unzip extracts it), every folder entry is there, Zip.dat is gone, the
# progress shows 100 and the buttons are enabled. The Desktop shortcut is
# always made; the Start Menu one only when the Start Menu holds
# "programmes" (the second run, which also installs over the first).
# Nothing lands outside the test's prefix and home.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin install "$@"
MARK=$E2E_DIR/started
touch "$MARK"

run_once() {  # LABEL: one installation until Ready, then QUITTER
  local started ready
  e2e_start "$E2E_EXE" || { e2e_fail "$1: no window"; return 1; }
  e2e_pointer_away
  started=$(date +%s.%N)
  local state
  state=$(e2e_state 60)
  ready=$(date +%s.%N)
  e2e_shot "$E2E_DIR/$1.png"
  [ "$state" = ready ] || { e2e_fail "$1: not ready ($state)"; return 1; }
  e2e_log "$1: ready $(awk -v a="$started" -v b="$ready" \
    'BEGIN { printf "%.1f", b - a }') s after the window showed"
  e2e_click QUITTER
  e2e_wait_exit 15 || e2e_fail "$1: QUITTER did not end the installer"
}

# ---- First run: no "programmes" in the Start Menu -------------------------
run_once first
e2e_compare_content "$E2E_PACKAGE"
e2e_zipdat_gone
e2e_check_shortcut "$DESKTOP_UNIX/TESSORA.lnk"
left=$(find "$STARTMENU_UNIX" -iname 'TESSORA.lnk')
[ -z "$left" ] || e2e_fail "a Start Menu shortcut without 'programmes': $left"

# ---- Second run over the first, with "programmes" -------------------------
mkdir -p "$STARTMENU_UNIX/programmes"
rm -f "$DESKTOP_UNIX/TESSORA.lnk"
# A file changed since the first run is written again.
echo changed >"$(e2e_content)/LISEZMOI.TXT"
run_once second
e2e_compare_content "$E2E_PACKAGE"
e2e_zipdat_gone
e2e_check_shortcut "$DESKTOP_UNIX/TESSORA.lnk"
e2e_check_shortcut "$STARTMENU_UNIX/programmes/TESSORA/TESSORA.lnk"

# ---- Nothing outside the prefix and the test's home -----------------------
stray=$(find "$ORV_REAL_HOME" /tmp -xdev -maxdepth 5 -newer "$MARK" \
  \( -iname 'tessora*' -o -iname 'zip.dat' -o -iname 'orvaline' \) \
  -not -path "$WINEPREFIX/*" -not -path "$ORV_ROOT/*" 2>/dev/null)
[ -z "$stray" ] || e2e_fail "written outside the prefix: $stray"
cp "$E2E_DIR/second.png" "$ORV_ROOT/build/e2e/install-ready.png"
exit $E2E_STATUS
