#!/bin/bash
# e2e-dpi.sh: on a screen of 144 dots per inch (HKCU\Control Panel\Desktop,
# LogPixels) the window scales its whole layout, fonts and logo by 1.5: a
# 495 x 377 window centred on the screen, the panel's bevel 3 pixels wide,
# each control where the scaled description puts it, and it installs and
# answers its buttons there as at 96.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin dpi "$@"
DPI=144
FACE=$(e2e_sys face)
LIGHT=$(e2e_sys highlight)
SHADOW=$(e2e_sys shadow)
BAR=$(e2e_sys bar)

scale() {
  awk -v v="$1" -v d="$DPI" 'BEGIN { printf "%d", int(v * d / 96 + 0.5) }'
}
# Every box scaled by its edges, as the window does.
for name in "${!E2E_BOX[@]}"; do
  read -r l t w h <<<"${E2E_BOX[$name]}"
  sw=$(( $(scale $((l + w))) - $(scale $l) ))
  sh=$(( $(scale $((t + h))) - $(scale $t) ))
  E2E_BOX[$name]="$(scale $l) $(scale $t) $sw $sh"
done
export E2E_FORM_W=$(scale 330) E2E_FORM_H=$(scale 251)

e2e_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $DPI /f
e2e_start "$E2E_EXE" ||
  { e2e_fail "no ${E2E_FORM_W}x$E2E_FORM_H window"; exit 1; }
e2e_pointer_away
form=$(e2e_probe form)
echo "$form"
x=$(( (1024 - E2E_FORM_W) / 2 ))
y=$(( (768 - E2E_FORM_H) / 2 ))
size=${E2E_FORM_W}x$E2E_FORM_H
echo "$form" | grep -q "window=$x,$y,${size/x/,} client=$size" ||
  e2e_fail "expected a ${E2E_FORM_W}x$E2E_FORM_H window at $x,$y"
state=$(e2e_state 60)
[ "$state" = ready ] || e2e_fail "not ready ($state)"
SHOT=$E2E_DIR/ready.png
e2e_shot "$SHOT"
convert "$SHOT" -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage \
  "$ORV_ROOT/build/e2e/dpi-$DPI-ready.png"

expect_pixel() {  # X Y COLOUR WHAT
  local got
  got=$(e2e_pixel "$SHOT" "$1" "$2")
  [ "$got" = "$3" ] || e2e_fail "$4: pixel $1,$2 is $got, expected $3"
}
# The bevel: 3 pixels on each side of the scaled panel.
right=$(( $(scale 329) - 1 ))
bottom=$(( $(scale 249) - 1 ))
for k in 0 1 2; do
  expect_pixel 100 $k "$LIGHT" "bevel top"
  expect_pixel $k 100 "$LIGHT" "bevel left"
  expect_pixel $((right - k)) 100 "$SHADOW" "bevel right"
  expect_pixel 100 $((bottom - k)) "$SHADOW" "bevel bottom"
done
expect_pixel 3 3 "$FACE" "panel face"
# Texts in their scaled places and colours.
box=$(e2e_bbox "$SHOT" 255,0,0)
e2e_inside "$box" STATUS || e2e_fail "status text at $box"
for b in LANCER SITE QUITTER MAIL; do
  e2e_has_colour "$SHOT" "$b" 0,0,128 || e2e_fail "$b: no navy text in its box"
done
read -r l t w h <<<"${E2E_BOX[PROGRESS]}"
expect_pixel $((l + 5)) $((t + h / 2)) "$BAR" "progress start"
expect_pixel $((l + w - 5)) $((t + h / 2)) "$BAR" "progress end"
expect_pixel $((l - 1)) $((t + h / 2)) "$FACE" "left of the progress bar"
# The logo plays at its scaled size: what moves stays in its scaled box
# and spreads beyond the 96-DPI one.
sleep 0.3
e2e_shot "$E2E_DIR/ready-2.png"
moved=$(e2e_diff_box "$SHOT" "$E2E_DIR/ready-2.png")
e2e_log "moved: $moved"
[ "$moved" != none ] && e2e_inside "$moved" LOGO ||
  e2e_fail "the logo does not play in its scaled box ($moved)"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER (scaled) did not end the installer"
e2e_compare_content "$E2E_PACKAGE"
exit $E2E_STATUS
