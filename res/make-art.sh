#!/bin/bash
# make-art.sh: draws the installer's logo (logo.gif) and icon (MAINICON.ico),
# and the pictures of the package (package/Images/). Run it by hand after
# changing the art; its results are committed, so builds never run it.
#
# Needs Debian's imagemagick, icoutils and fonts-dejavu-core.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
cd "$(dirname "$0")"
# The Debian binary itself: a wrapper earlier on PATH could alter pictures.
CONVERT=${CONVERT:-/usr/bin/convert}
[ -x "$CONVERT" ] || CONVERT=convert
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# ---- Logo: 102 x 59, 31 frames, looping, one transparent colour ----------
# Everything is drawn on the classic button-face grey and that exact grey is
# then made transparent: anti-aliased edges blend towards the panel's own
# colour instead of leaving a dark fringe.
FACE='#D4D0C8'
W=102
H=59
FRAMES=31
# The frame sits 5 pixels left of the window's centre line (at 108 in a
# panel 329 wide), so the drawing is moved right within it by this much:
# its visible middle then lines up with the title and the buttons.
SHIFT=7

# The still parts: a speech bubble holding a question mark, and the name.
"$CONVERT" -size ${W}x${H} xc:"$FACE" \
  -fill '#F6B73C' -stroke '#8A5A00' -strokewidth 1 \
  -draw 'roundrectangle 36,1 65,22 6,6' \
  -draw 'polygon 44,21 44,28 51,21' \
  -stroke none -fill '#F6B73C' -draw 'rectangle 45,20 50,21' \
  -font "$FONT" -pointsize 16 -fill '#7A1020' -gravity north \
  -annotate +0+1 '?' \
  -pointsize 19 -fill '#12307A' -gravity south -annotate +0+2 'Orvaline' \
  "$WORK/dark.png"
# The same picture with the name lit, shown through a moving band.
"$CONVERT" "$WORK/dark.png" \
  -font "$FONT" -pointsize 19 -fill '#5FB8FF' -gravity south \
  -annotate +0+2 'Orvaline' "$WORK/lit.png"

frames=()
for ((i = 0; i < FRAMES; i++)); do
  # The band's left edge walks from just left of the name to just past its
  # right end, so every frame differs from every other.
  x=$(( -14 + i * (W + 10) / (FRAMES - 1) ))
  "$CONVERT" -size ${W}x${H} xc:black -fill white \
    -draw "polygon $x,59 $((x + 12)),59 $((x + 24)),30 $((x + 12)),30" \
    "$WORK/mask$i.png"
  f=$WORK/frame$(printf %02d $i).png
  "$CONVERT" "$WORK/dark.png" "$WORK/lit.png" "$WORK/mask$i.png" \
    -composite -background "$FACE" -gravity west -splice ${SHIFT}x0 \
    +gravity -crop ${W}x${H}+0+0 +repage "$f"
  frames+=("$f")
done
# Full frames (no layer optimisation), each replacing the one before.
"$CONVERT" -delay 8 -dispose Background "${frames[@]}" \
  +dither -colors 64 -transparent "$FACE" -loop 0 logo.gif

# ---- Icon: one 32 x 32 image in the 16 colours of the standard palette ----
"$CONVERT" -size 16x1 xc:black \
  -fill '#800000' -draw 'point 1,0' -fill '#008000' -draw 'point 2,0' \
  -fill '#808000' -draw 'point 3,0' -fill '#000080' -draw 'point 4,0' \
  -fill '#800080' -draw 'point 5,0' -fill '#008080' -draw 'point 6,0' \
  -fill '#C0C0C0' -draw 'point 7,0' -fill '#808080' -draw 'point 8,0' \
  -fill '#FF0000' -draw 'point 9,0' -fill '#00FF00' -draw 'point 10,0' \
  -fill '#FFFF00' -draw 'point 11,0' -fill '#0000FF' -draw 'point 12,0' \
  -fill '#FF00FF' -draw 'point 13,0' -fill '#00FFFF' -draw 'point 14,0' \
  -fill '#FFFFFF' -draw 'point 15,0' "$WORK/palette.png"
# A navy disc with a yellow question mark, on a transparent ground.
"$CONVERT" -size 32x32 xc:none +antialias \
  -fill '#000080' -stroke '#000000' -draw 'circle 15.5,15.5 15.5,1' \
  -stroke none -font "$FONT" -pointsize 24 -fill '#FFFF00' \
  -gravity center -annotate +0+1 '?' \
  -channel RGB +dither -remap "$WORK/palette.png" +channel \
  -channel A -threshold 50% +channel "$WORK/icon32.png"
icotool -c -b 4 -o MAINICON.ico "$WORK/icon32.png"

# ---- Pictures of the package ------------------------------------------------
# A plain BMP (it deflates well) and a GIF (it barely deflates, so the
# packer may store it): the package then holds both kinds of entry.
mkdir -p package/Images
"$CONVERT" -size 96x64 gradient:'#2D6CDF'-'#9FD3FF' \
  -fill '#3C8D2F' -draw 'ellipse 30,44 26,14 0,360' \
  -draw 'ellipse 74,40 20,12 0,360' \
  -fill '#C09A5B' -draw 'ellipse 52,52 10,5 0,360' \
  -type TrueColor BMP3:package/Images/ILES.BMP
"$CONVERT" -size 80x80 xc:white -fill '#B22222' \
  -draw 'polygon 40,6 74,70 6,70' -fill '#FFD700' \
  -draw 'polygon 40,22 62,64 18,64' -fill black -font "$FONT" \
  -pointsize 28 -gravity center -annotate +0+12 '!' \
  +dither -colors 16 package/Images/VOLCAN.GIF
echo "made logo.gif, MAINICON.ico and package/Images"
