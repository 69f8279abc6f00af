#!/bin/bash
# e2e-texts.sh: the window's texts and fonts as a user reads them. Each
# control's text is read back from a screenshot by OCR (tesseract, French)
# and compared exactly, accents included: while it installs (the installer
# stopped as it writes Zip.dat) and once Ready. The three capitalised
# buttons are bold and "Ecrire à l'auteur" regular, told apart by the width
# of their strokes. The failure boxes are read back the same way by
# e2e_box_check (here the one for an unwritable Zip.dat; e2e-failures has
# the others).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin texts "$@"

expect_text() {  # SHOT BOX TEXT STATE
  local got
  got=$(e2e_ocr "$1" "$2")
  if [ "$got" = "$3" ]; then e2e_ok "$4: $2 reads '$got'"
  else e2e_fail "$4: $2 reads '$got', expected '$3'"; fi
}

TEMP_UNIX=$(e2e_temp_unix)

# ---- While it installs -------------------------------------------------------
e2e_freeze_at "$TEMP_UNIX" Zip.dat create || e2e_fail "cannot watch $TEMP_UNIX"
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
if e2e_frozen; then
  sleep 0.3
  SHOT=$E2E_DIR/running.png
  e2e_shot "$SHOT"
  expect_text "$SHOT" TITRE "Orvaline" running
  expect_text "$SHOT" STATUS "Installation en cours..." running
  e2e_thaw
else
  e2e_fail "the installer never wrote Zip.dat"
fi

# ---- Ready -----------------------------------------------------------------
state=$(e2e_state 90)
[ "$state" = ready ] || e2e_fail "not ready: $state"
SHOT=$E2E_DIR/ready.png
e2e_shot "$SHOT"
expect_text "$SHOT" TITRE "Orvaline" ready
expect_text "$SHOT" STATUS "Installation terminée." ready
expect_text "$SHOT" LANCER "LANCER" ready
expect_text "$SHOT" SITE "SITE WEB" ready
expect_text "$SHOT" QUITTER "QUITTER" ready
expect_text "$SHOT" MAIL "Ecrire à l'auteur" ready

# Bold strokes run about 2.5 pixels across, regular ones about 1.5 (13
# pixel fonts); a third more is a safe line between the two.
regular=$(e2e_stroke "$SHOT" MAIL)
for b in LANCER SITE QUITTER; do
  bold=$(e2e_stroke "$SHOT" "$b")
  if awk -v b="$bold" -v r="$regular" 'BEGIN { exit !(b > r * 1.33) }'; then
    e2e_ok "$b is bold: strokes $bold pixels wide, $regular for the mail link"
  else
    e2e_fail "$b not bold: strokes $bold pixels wide, $regular for the mail link"
  fi
done
awk -v r="$regular" 'BEGIN { exit !(r > 0.5 && r < 2) }' ||
  e2e_fail "'Ecrire à l'auteur' not regular: strokes $regular pixels wide"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"

# ---- A failure box ---------------------------------------------------------
e2e_reset
mkdir -p "$TEMP_UNIX/Zip.dat"
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
[ "$(e2e_state 60)" = box ] || e2e_fail "no message box for Zip.dat"
e2e_box_check "Accès au fichier refusé."
e2e_probe close >/dev/null
e2e_wait_exit 15 || e2e_fail "the window did not close on request"
rmdir "$TEMP_UNIX/Zip.dat"
exit $E2E_STATUS
