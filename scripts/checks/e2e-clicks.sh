#!/bin/bash
# e2e-clicks.sh: a click on a greyed button never acts, not even later.
# Between the extraction and the end no message is dispatched, so a click
# made then waits in the queue until the buttons are enabled; it must be
# dropped, not handled then. The installer is stopped (SIGSTOP) at three
# steps, each of the four buttons is clicked while it cannot run, and it is
# let go:
#   - during the extraction (the first file of the package written),
#   - during the shortcuts (Zip.dat deleted, just before the first one),
#   - just before the end (the Desktop shortcut written).
# Afterwards it must be Ready and still there, with no quiz program started
# and no address opened; and a click on the enabled buttons still works.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin clicks "$@"

QUIZ_UNIX="$DRIVE_C/Program Files/tessora"
OPENED=$E2E_DIR/opened.txt
CAPTURE=$E2E_DIR/capture.sh
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$OPENED" >"$CAPTURE"
chmod +x "$CAPTURE"

# phase LABEL FOLDER NAME EVENT: one run with the clicks made at that step.
phase() {
  local label=$1 folder=$2 name=$3 event=$4 b state before=$E2E_FAILS
  e2e_reset
  e2e_address_handler "$CAPTURE"
  rm -f "$OPENED"
  mkdir -p "$QUIZ_UNIX"
  cp "$E2E_STANDIN" "$QUIZ_UNIX/tessora.exe"
  # The content folder made beforehand, to be watched (Wine finds it in
  # the quiz program's folder, whose name differs in case only).
  mkdir -p "$(e2e_content)"
  [ "$folder" = content ] && folder=$(e2e_content)
  e2e_freeze_at "$folder" "$name" "$event" ||
    { e2e_fail "$label: cannot watch $folder"; return 1; }
  e2e_start "$E2E_EXE" || { e2e_fail "$label: no window"; return 1; }
  if ! e2e_frozen; then
    e2e_fail "$label: the installer never reached that step"
    return 1
  fi
  for b in LANCER SITE MAIL QUITTER; do e2e_click "$b"; done
  e2e_pointer_away
  sleep 1  # the X server hands the clicks to the stopped process
  e2e_thaw
  state=$(e2e_state 90)
  [ "$state" = ready ] || { e2e_fail "$label: not ready ($state)"; return 1; }
  sleep 1.5  # a queued click would act now
  if ! kill -0 "$INSTALLER_PID" 2>/dev/null; then
    e2e_fail "$label: a click on a greyed button ended the installer"
    INSTALLER_PID=
  fi
  [ ! -s "$QUIZ_UNIX/ran.txt" ] ||
    e2e_fail "$label: a click on the greyed LANCER started the quiz program"
  [ ! -s "$OPENED" ] ||
    e2e_fail "$label: a click on a greyed button opened $(cat "$OPENED")"
  [ "$E2E_FAILS" = "$before" ] &&
    e2e_ok "$label: four clicks on the greyed buttons did nothing"
  return 0
}

TEMP_UNIX=$(e2e_temp_unix)

# ORV_CLICK_PHASES picks some of the three steps (the 32-bit build, whose
# every start is emulated and slow, runs the shortcuts step alone: the one
# where a queued click used to act).
PHASES=" ${ORV_CLICK_PHASES:-extraction shortcuts end} "
wants() { [[ $PHASES == *" $1 "* ]]; }

# ---- During the extraction: then QUITTER works once enabled ------------------
if wants extraction && phase extraction content '*' written; then
  e2e_click QUITTER
  e2e_wait_exit 15 || e2e_fail "extraction: QUITTER did not end the installer"
fi

# ---- During the shortcuts: then SITE WEB works -------------------------------
if wants shortcuts && phase shortcuts "$TEMP_UNIX" Zip.dat delete; then
  e2e_click SITE
  e2e_wait_exit 15 || e2e_fail "shortcuts: SITE WEB did not end the installer"
  for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
  [ "$(grep -c . "$OPENED" 2>/dev/null)" = 1 ] ||
    e2e_fail "shortcuts: SITE WEB opened '$(cat "$OPENED" 2>/dev/null)'"
fi

# ---- Just before the end: then LANCER starts the quiz program once ----------
if wants end && phase end "$DESKTOP_UNIX" TESSORA.lnk written; then
  e2e_click LANCER
  e2e_wait_exit 15 || e2e_fail "end: LANCER did not end the installer"
  for _ in $(seq 25); do [ -s "$QUIZ_UNIX/ran.txt" ] && break; sleep 0.2; done
  sleep 1
  runs=$(grep -c . "$QUIZ_UNIX/ran.txt" 2>/dev/null)
  [ "$runs" = 1 ] || e2e_fail "end: the quiz program started ${runs:-0} times"
fi
rm -rf "$QUIZ_UNIX"
exit $E2E_STATUS
