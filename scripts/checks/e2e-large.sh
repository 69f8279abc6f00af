#!/bin/bash
# e2e-large.sh: an installation long enough to act during it (a package of
# 16001 files, made here) under wine64. While the engine works the window
# stays painted and its logo moves; covering it with another X window,
# unmapping and mapping it again, clicking the disabled buttons and holding
# Escape down change nothing: the installation runs once, to the end, and
# installs everything.
# Covering it again once it is Ready installs nothing again. A close
# request that comes while the engine works ends the program once the
# sequence is over: the quit message that the engine's pump takes is not
# lost, and nothing the sequence uses is destroyed under it.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin large "$@"

# ---- The package: many small question files and a larger text file ------
# Thousands of entries make the installation last (each file is created,
# written, timed and closed), whatever the machine's speed at inflating.
# Python's zipfile writes it straight from memory.
python3 "$ORV_ROOT/scripts/checks/e2e-large.py" "$E2E_DIR/large.zip"
e2e_log "package: $(stat -c %s "$E2E_DIR/large.zip") bytes"
exe=$(e2e_variant large "$E2E_DIR/large.zip") || exit 1

# The quiz program and the address handler are in place, so that a click
# that wrongly acted would show.
QUIZ_UNIX="$DRIVE_C/Program Files/tessora"
mkdir -p "$QUIZ_UNIX"
cp "$E2E_STANDIN" "$QUIZ_UNIX/tessora.exe"
CAPTURE=$E2E_DIR/capture.sh
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$E2E_DIR/opened.txt" >"$CAPTURE"
chmod +x "$CAPTURE"
e2e_address_handler "$CAPTURE"

not_done() {  # WHAT: fails when the installation has already ended
  if e2e_has_box; then
    e2e_fail "a message box during the installation"
    return 1
  fi
  [ "$(e2e_state 0)" = timeout ] && return 0
  e2e_fail "the installation ended before: $1 (package too small?)"
  return 1
}

cover() {  # another X client over the whole window for a moment
  display -geometry "400x320+$((WIN_X - 35))+$((WIN_Y - 35))" \
    -size 400x320 xc:gray40 2>/dev/null &
  local viewer=$!
  sleep 0.6
  kill "$viewer" 2>/dev/null
  wait "$viewer" 2>/dev/null
}

e2e_start "$exe" || { e2e_fail "no window"; exit 1; }
started=$(date +%s.%N)
e2e_pointer_away
sleep 1.4  # the sequence begins a second after the first paint

# Everything at once while the engine works; the checks come after. Escape
# is held down throughout: the installer names no abort key to the engine,
# so the installation runs to its end all the same.
xdotool windowfocus "$WIN_ID" keydown Escape
[ "$(e2e_probe key 27)" = down ] ||
  e2e_fail "Escape held down is not seen as down by the system"
cover
for b in LANCER SITE QUITTER MAIL LANCER; do e2e_click "$b"; done
e2e_pointer_away
xdotool windowunmap --sync "$WIN_ID" 2>/dev/null
sleep 0.3
xdotool windowmap --sync "$WIN_ID" 2>/dev/null
# The window is pumped while the engine works: it is painted again, and
# the logo moves.
sleep 0.3
e2e_shot "$E2E_DIR/during-1.png"
sleep 0.3
e2e_shot "$E2E_DIR/during-2.png"
not_done "after covering, clicking, unmapping and mapping"
moved=$(e2e_diff_box "$E2E_DIR/during-1.png" "$E2E_DIR/during-2.png")
e2e_log "moved during the installation: $moved"
[ "$moved" != none ] ||
  e2e_fail "the window is not repainted during the installation"
[ "$(e2e_pixel "$E2E_DIR/during-1.png" 4 4)" = "$(e2e_sys face)" ] ||
  e2e_fail "the window was not painted again after being uncovered"
cp "$E2E_DIR/during-1.png" "$ORV_ROOT/build/e2e/large-during.png"

state=$(e2e_state 180)
ended=$(date +%s.%N)
xdotool keyup Escape
[ "$state" = ready ] || e2e_fail "not ready at the end: $state"
e2e_log "ready $(awk -v a="$started" -v b="$ended" \
  'BEGIN { printf "%.1f", b - a }') s after the window showed"
e2e_shot "$E2E_DIR/ready.png"
kill -0 "$INSTALLER_PID" 2>/dev/null ||
  e2e_fail "the installer ended during the installation"
[ ! -e "$QUIZ_UNIX/ran.txt" ] || e2e_fail "a click started the quiz program"
[ ! -e "$E2E_DIR/opened.txt" ] || e2e_fail "a click opened an address"

# Covering the Ready window installs nothing again.
stamps() { find "$(e2e_content)" -type f -printf '%P %C@\n' | sort; }
before=$(stamps)
cover
sleep 2.5  # a restarted timer would have fired by now
[ "$before" = "$(stamps)" ] ||
  e2e_fail "covering the Ready window installed again"
e2e_has_box && e2e_fail "a message box after the installation"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
e2e_compare_zip "$E2E_DIR/large.zip"
e2e_zipdat_gone
e2e_check_shortcut "$DESKTOP_UNIX/TESSORA.lnk"

# ---- A close request during the installation --------------------------------
e2e_reset
mkdir -p "$QUIZ_UNIX"
e2e_start "$exe" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
sleep 1.6
if not_done "before the close request"; then
  e2e_probe close >/dev/null
  asked=$(date +%s.%N)
  e2e_wait_exit 120 ||
    e2e_fail "a close request during the installation did not end it"
  e2e_log "ended $(e2e_since "$asked") s after the close request"
  grep -qi 'exception\|crash\|unhandled' "$E2E_DIR/installer.log" &&
    e2e_fail "the installer crashed: $(head -3 "$E2E_DIR/installer.log")"
  # Every file is there (the first run compared them byte for byte).
  got=$(find "$(e2e_content)" -type f | wc -l)
  want=$(unzip -Z1 "$E2E_DIR/large.zip" | grep -vc '/$')
  [ "$got" = "$want" ] ||
    e2e_fail "after the close request: $got files of $want"
  e2e_zipdat_gone
fi
exit $E2E_STATUS
