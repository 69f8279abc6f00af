#!/bin/bash
# e2e-window.sh: the installer's window under wine64 is laid out as its
# description says, checked on screenshots: a borderless 330 x 251 window
# centred on the screen; the panel's raised bevel; the title in navy and the
# status in red where their labels are; the buttons' text greyed while they
# are disabled (sampled in the Failed state) and navy once enabled (Ready);
# the progress bar empty, then full; and the logo animates (screenshots
# over more than one loop, the pointer away, differ in the logo's area
# only).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin window "$@"

FACE=$(e2e_sys face)
LIGHT=$(e2e_sys highlight)
SHADOW=$(e2e_sys shadow)
BAR=$(e2e_sys bar)
NAVY=0,0,128
RED=255,0,0
e2e_log "system colours: face $FACE, light $LIGHT, shadow $SHADOW, bar $BAR"

expect_pixel() {  # SHOT X Y COLOUR WHAT
  local got
  got=$(e2e_pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || e2e_fail "$5: pixel $2,$3 is $got, expected $4"
}

# ---- Failed state: a folder named Zip.dat where the file should go --------
TEMP_UNIX=$(e2e_temp_unix)
mkdir -p "$TEMP_UNIX/Zip.dat"
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away

form=$(e2e_probe form)
echo "$form"
bare='popup=1 caption=0 border=0 thickframe=0 sysmenu=0 minbox=0 maxbox=0'
echo "$form" | grep -q "$bare" ||
  e2e_fail "the window has a caption, a border or border icons"
echo "$form" | grep -q 'client=330x251' || e2e_fail "client area not 330 x 251"
echo "$form" | grep -q "window=347,258,330,251" ||
  e2e_fail "not centred on the 1024 x 768 screen"
[ "$WIN_X,$WIN_Y,$WIN_W,$WIN_H" = "347,258,330,251" ] ||
  e2e_fail "X sees the window at $WIN_X,$WIN_Y ${WIN_W}x$WIN_H"

[ "$(e2e_state 30)" = box ] || e2e_fail "no message box for Zip.dat"
e2e_box_check "Accès au fichier refusé."
sleep 0.5
e2e_pointer_away
SHOT=$E2E_DIR/failed.png
e2e_shot "$SHOT"
cp "$SHOT" "$ORV_ROOT/build/e2e/window-failed.png"

# The panel: raised 2-pixel bevel, face inside; the form's last column and
# last two rows are not the panel's.
expect_pixel "$SHOT" 100 0 "$LIGHT" "bevel top"
expect_pixel "$SHOT" 100 1 "$LIGHT" "bevel top"
expect_pixel "$SHOT" 0 100 "$LIGHT" "bevel left"
expect_pixel "$SHOT" 1 100 "$LIGHT" "bevel left"
expect_pixel "$SHOT" 328 100 "$SHADOW" "bevel right"
expect_pixel "$SHOT" 327 100 "$SHADOW" "bevel right"
expect_pixel "$SHOT" 100 248 "$SHADOW" "bevel bottom"
expect_pixel "$SHOT" 100 247 "$SHADOW" "bevel bottom"
expect_pixel "$SHOT" 2 2 "$FACE" "panel face"
expect_pixel "$SHOT" 326 246 "$FACE" "panel face"

# Title and status: their colours, inside their labels only.
box=$(e2e_bbox "$SHOT" "$NAVY")
e2e_log "navy pixels: $box"
[ "$box" != none ] && e2e_inside "$box" TITRE ||
  e2e_fail "navy text outside the title, or none ($box)"
box=$(e2e_bbox "$SHOT" "$RED")
e2e_log "red pixels: $box"
[ "$box" != none ] && e2e_inside "$box" STATUS ||
  e2e_fail "red text outside the status line, or none ($box)"

# Disabled buttons: grey engraved text, no navy.
for b in LANCER SITE QUITTER MAIL; do
  e2e_has_colour "$SHOT" "$b" "$SHADOW" || e2e_fail "$b: no grey text"
  e2e_has_colour "$SHOT" "$b" "$NAVY" && e2e_fail "$b: navy while disabled"
done
# The progress bar at 0: no block drawn, in its thin sunken edge at 16,152,
# 297 x 17.
e2e_has_colour "$SHOT" PROGRESS "$BAR" && e2e_fail "progress bar not at 0"
expect_pixel "$SHOT" 16 152 "$SHADOW" "progress edge"
expect_pixel "$SHOT" 311 152 "$SHADOW" "progress edge"
expect_pixel "$SHOT" 16 167 "$SHADOW" "progress edge"
expect_pixel "$SHOT" 312 160 "$LIGHT" "progress edge"
expect_pixel "$SHOT" 100 168 "$LIGHT" "progress edge"
expect_pixel "$SHOT" 15 160 "$FACE" "left of the progress bar"
expect_pixel "$SHOT" 313 160 "$FACE" "right of the progress bar"
expect_pixel "$SHOT" 100 151 "$FACE" "above the progress bar"
expect_pixel "$SHOT" 100 169 "$FACE" "below the progress bar"

# The logo animates, and nothing else moves. Its loop lasts 31 x 80 ms and
# ends on a few identical frames, so two screenshots can show the same
# picture by chance: six of them, spread over more than one loop, must not
# all be alike.
moved=none
for i in 1 2 3 4 5 6; do
  sleep 0.45
  e2e_shot "$E2E_DIR/failed-$i.png"
  change=$(e2e_diff_box "$SHOT" "$E2E_DIR/failed-$i.png")
  [ "$change" = none ] && continue
  moved=$change
  e2e_inside "$change" LOGO ||
    e2e_fail "something outside the logo changed: $change"
done
e2e_log "changed between screenshots: $moved"
[ "$moved" != none ] || e2e_fail "the logo does not animate"
# The logo is where its image is: nothing but face colour around it above
# the title.
for y in 8 12; do
  for x in 60 100 220 260; do
    expect_pixel "$SHOT" $x $y "$FACE" "above the title"
  done
done

# A close request from outside is the way out of the Failed state.
e2e_probe close >/dev/null
e2e_wait_exit 15 || e2e_fail "the window did not close on request"
rmdir "$TEMP_UNIX/Zip.dat"

# ---- Ready state -----------------------------------------------------------
e2e_reset
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
state=$(e2e_state 60)
[ "$state" = ready ] || e2e_fail "not ready: $state"
SHOT=$E2E_DIR/ready.png
e2e_shot "$SHOT"
cp "$SHOT" "$ORV_ROOT/build/e2e/window-ready.png"
for b in LANCER SITE QUITTER MAIL; do
  e2e_has_colour "$SHOT" "$b" "$NAVY" || e2e_fail "$b: not navy when enabled"
done
read -r l t w h <<<"${E2E_BOX[PROGRESS]}"
expect_pixel "$SHOT" $((l + 4)) $((t + h / 2)) "$BAR" "progress start"
expect_pixel "$SHOT" $((l + w - 4)) $((t + h / 2)) "$BAR" "progress end"
# The status changed: its red text is not the Failed state's.
e2e_crop "$E2E_DIR/failed.png" STATUS "$E2E_DIR/status-before.png"
e2e_crop "$SHOT" STATUS "$E2E_DIR/status-after.png"
[ "$(compare -metric AE "$E2E_DIR/status-before.png" \
     "$E2E_DIR/status-after.png" null: 2>&1 | cut -d' ' -f1)" != 0 ] ||
  e2e_fail "the status line did not change"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
exit $E2E_STATUS
