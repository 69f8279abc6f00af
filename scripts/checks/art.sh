#!/bin/bash
# art.sh: the committed logo and icon are what the window is laid out for:
# a looping GIF of 31 frames of 102 x 59 with a transparent colour, and one
# 32 x 32 icon image of 16 colours. Regenerated art that drifts from that
# would shift the window's layout or lose its transparency.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
cd "$(dirname "$0")/../../res"
status=0
fail() { echo "FAIL: $*"; status=1; }

sizes=$(identify -format '%W %H %w %h %T\n' logo.gif | sort | uniq -c)
echo "logo frames (count, canvas, frame size, delay):"
echo "$sizes"
[ "$(identify logo.gif | wc -l)" = 31 ] || fail "logo: not 31 frames"
[ "$(echo "$sizes" | wc -l)" = 1 ] || fail "logo: frames differ in size"
echo "$sizes" | grep -Eq '^ +31 102 59 102 59 [1-9]' ||
  fail "logo: not 31 full frames of 102 x 59 with a delay"
# Loop count 0 (for ever) and the transparency flag of every frame, read
# from the file's own blocks.
python3 ../scripts/checks/art.py || status=1

icons=$(icotool -l MAINICON.ico)
echo "icon: $icons"
[ "$icons" = "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16" ] ||
  fail "icon: not one 32 x 32 image of 16 colours"
exit $status
