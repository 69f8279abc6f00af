#!/bin/bash
# e2e-timing.sh: when the installation runs and how its progress moves.
#   - It starts about 1000 ms after the window's first paint, and paints
#     that go on for 2.4 s after it do not delay it: the first paint is
#     timed on screenshots taken from before the window shows, the start by
#     the creation of Zip.dat. Tolerance on this loaded 2-core machine: no
#     earlier than 0.9 s after the first paint (the timer's granularity),
#     no later than 5 s after it (screenshots take up to 2 s here); and
#     before the last of those paints plus the timer's interval (less the
#     same granularity), which a countdown restarted by each paint cannot
#     be, however the screenshots are timed.
#   - It runs once: paints after the end start nothing (no new Zip.dat).
#   - The progress bar shows 0 while the files are extracted, 33 while
#     the Start Menu shortcut is written (a "programmes" folder is made for
#     it), 66 while the Desktop one is, and 100 at the end: the installer
#     is stopped at each of those steps for a
#     screenshot; the blocks' right end within 5 % of the position.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin timing "$@"

TEMP_UNIX=$(e2e_temp_unix)
# The group folder made beforehand, to be watched (the installer makes
# its last level only, and finds it there).
mkdir -p "$STARTMENU_UNIX/programmes/TESSORA"
mkdir -p "$(e2e_content)"

# The bar's blocks reach PERCENT, give or take a block and a pixel.
expect_progress() {  # SHOT PERCENT STEP
  local reach
  reach=$(e2e_progress "$1")
  if awk -v g="$reach" -v p="$2" 'BEGIN { exit !(g - p < 5 && p - g < 5) }'
  then
    e2e_ok "$3: progress $2 (blocks up to ${reach} %)"
  else
    e2e_fail "$3: progress not $2 (blocks up to ${reach} %)"
  fi
}

# The extraction step is caught as its first file is created, not closed:
# the package is seven small files, and the few milliseconds the freeze
# takes to land could see them all written and the next step begun.
e2e_freeze_at "$TEMP_UNIX" Zip.dat create \
  "$(e2e_content)" '*' create \
  "$STARTMENU_UNIX/programmes/TESSORA" TESSORA.lnk written \
  "$DESKTOP_UNIX" TESSORA.lnk written || e2e_fail "cannot watch the folders"

# Screenshots from before the window shows until its title is painted,
# each line "start end painted" in Unix time. The window is centred on the
# screen, so where its title goes is known beforehand.
WIN_X=347 WIN_Y=258
SHOTS=$E2E_DIR/paint-times.txt
(
  for ((i = 0; i < 600; i++)); do
    start=$(date +%s.%N)
    e2e_shot "$E2E_DIR/paint.png"
    end=$(date +%s.%N)
    if e2e_has_colour "$E2E_DIR/paint.png" TITRE 0,0,128; then
      echo "$start $end 1" >>"$SHOTS"
      exit 0
    fi
    echo "$start $end 0" >>"$SHOTS"
  done
) &
PAINTER=$!
# Twelve extra paints 200 ms apart as soon as the window exists, each one
# timed.
REPAINTS=$E2E_DIR/repaint-times.txt
e2e_probe repaint 12 200 >"$REPAINTS" &
REPAINTER=$!
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away

if e2e_frozen; then
  STARTED=$E2E_FROZEN_AT
  wait "$PAINTER"
  # The paint came after the last screenshot without it began and before
  # the first one with it ended.
  read -r after before < <(awk '$3 == 0 { a = $1 } $3 == 1 { b = $2 }
    END { print (a ? a : 0), b }' "$SHOTS")
  if [ "$after" = 0 ] || [ -z "$before" ]; then
    e2e_fail "the first paint was not caught on a screenshot"
  else
    read -r most least < <(awk -v s="$STARTED" -v a="$after" -v b="$before" \
      'BEGIN { printf "%.2f %.2f\n", s - a, s - b }')
    e2e_log "first paint to start: between $least and $most s"
    awk -v m="$most" -v l="$least" 'BEGIN { exit !(m >= 0.9 && l <= 5) }' ||
      e2e_fail "the installation started $least to $most s after the" \
        "first paint, not about 1 s"
  fi
  e2e_thaw
else
  e2e_fail "the installer never wrote Zip.dat"
fi
wait "$REPAINTER"
LAST_PAINT=$(tail -n 1 "$REPAINTS")
if [ -z "${STARTED:-}" ] || [ -z "$LAST_PAINT" ]; then
  e2e_fail "the extra paints were not timed"
else
  read -r span after_last < <(awk -v f="$(head -n 1 "$REPAINTS")" \
    -v l="$LAST_PAINT" -v s="$STARTED" 'BEGIN { printf "%.2f %.2f\n", l - f, s - l }')
  e2e_log "extra paints over $span s; the start came $after_last s after the last"
  awk -v a="$after_last" 'BEGIN { exit !(a < 0.9) }' ||
    e2e_fail "the installation started $after_last s after the last paint:" \
      "each paint restarted the timer"
fi

# ---- The progress, step by step ----------------------------------------------
for label in extraction:0 startmenu-shortcut:33 desktop-shortcut:66; do
  if ! e2e_frozen; then
    e2e_fail "${label%:*}: the installer never reached that step"
    e2e_thaw
    continue
  fi
  sleep 0.3
  e2e_shot "$E2E_DIR/${label%:*}.png"
  expect_progress "$E2E_DIR/${label%:*}.png" "${label#*:}" "${label%:*}"
  e2e_thaw
done
[ -n "$(find "$STARTMENU_UNIX/programmes" -iname TESSORA.lnk)" ] ||
  e2e_fail "no Start Menu shortcut"

state=$(e2e_state 90)
[ "$state" = ready ] || e2e_fail "not ready: $state"
e2e_shot "$E2E_DIR/ready.png"
expect_progress "$E2E_DIR/ready.png" 100 ready

# ---- Once only ---------------------------------------------------------------
# Paints and more than a timer's period after the end: no second start.
E2E_FREEZE_SECONDS=5 e2e_freeze_at "$TEMP_UNIX" Zip.dat create
e2e_probe repaint 10 200 >/dev/null
if e2e_frozen; then
  e2e_fail "the installation started again after the end"
  e2e_thaw
else
  e2e_ok "paints after the end started nothing"
fi
kill -0 "$INSTALLER_PID" 2>/dev/null || e2e_fail "the installer ended by itself"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
exit $E2E_STATUS
