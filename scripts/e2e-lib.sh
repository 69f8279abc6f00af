# e2e-lib.sh: sourced by the end-to-end checks (scripts/checks/e2e-*.sh) and
# by scripts/run-installer.sh. Runs the installer under wine64 on a display
# of our own (Xvfb), in the project's Wine prefix, and reads back what it
# did: screenshots and pixels, its message boxes (winprobe), the installed
# files, the shortcuts.
#
# A check calls e2e_begin NAME "$@" first: that re-runs the script under
# xvfb-run (never on the user's own display), stops Wine on every way out
# and resets what an earlier run left in the prefix.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
ORV_ROOT=${ORV_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export ORV_ROOT
# Wine and unzip read the same zone, so stored DOS times compare exactly.
export TZ=UTC
source "$ORV_ROOT/scripts/wine-env.sh"

# The build whose installer runs: ORV_E2E_BUILD (default build/win64;
# build/win32 runs the shipping PE32 one). The probe and the stand-in are
# always the win64 ones: a 32-bit process takes a minute or more to start.
E2E_BUILD=$(realpath -m "${ORV_E2E_BUILD:-$ORV_ROOT/build/win64}")
E2E_TOOLS=$ORV_ROOT/build/win64
E2E_EXE=$E2E_BUILD/app/Orvaline.exe
E2E_PROBE=$E2E_TOOLS/tests/e2e/winprobe.exe
E2E_STANDIN=$E2E_TOOLS/tests/e2e/tessora-standin.exe
E2E_PACKAGE=$E2E_BUILD/res/Orvaline.zip
# Waits for the installer are multiplied by this: its 32-bit side is
# emulated, so the PE32 build starts and runs several times slower.
E2E_SLOW=${ORV_E2E_SLOW:-1}
[ "$(basename "$E2E_BUILD")" = win32 ] && E2E_SLOW=${ORV_E2E_SLOW:-6}
E2E_SCREEN=1024x768
DRIVE_C=$WINEPREFIX/drive_c
WINE_USER=$(id -un)
DESKTOP_UNIX=$DRIVE_C/users/$WINE_USER/Desktop
ROAMING='AppData\Roaming\Microsoft\Windows'
STARTMENU_WIN="C:\\users\\$WINE_USER\\$ROAMING\\Start Menu"
STARTMENU_UNIX="$DRIVE_C/users/$WINE_USER/${ROAMING//\\//}/Start Menu"
SHELL_FOLDERS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
SHELL_FOLDERS+='\Shell Folders'
# The shell's own settings, from which Wine writes "Shell Folders" again.
USER_SHELL_FOLDERS="${SHELL_FOLDERS%\\Shell Folders}\\User Shell Folders"

# The window's controls, in pixels of its client area at 96 DPI: left, top,
# width, height (the panel starts at the window's origin).
declare -A E2E_BOX=(
  [LANCER]="16 184 81 25" [QUITTER]="232 184 81 25" [SITE]="104 184 121 25"
  [MAIL]="80 216 169 17" [TITRE]="8 88 313 33" [STATUS]="8 120 313 17"
  [PROGRESS]="16 152 297 17" [LOGO]="108 16 102 59"
)

# Each line says when, in seconds since the check began.
E2E_STATUS=0
E2E_FAILS=0  # how many failures so far: a step's verdict is its own count
e2e_at() { printf '%5ss' "$SECONDS"; }
e2e_fail() {
  echo "$(e2e_at) FAIL: $*"
  E2E_STATUS=1
  E2E_FAILS=$((E2E_FAILS + 1))
}
e2e_ok() { echo "$(e2e_at) ok: $*"; }
e2e_log() { echo "$(e2e_at) -- $*"; }

# e2e_case LABEL ... e2e_case_end: one case of a check, which says its own
# verdict whatever became of the cases before it.
e2e_case() { E2E_CASE=$1; E2E_CASE_FAILS=$E2E_FAILS; e2e_log "case $1"; }
e2e_case_end() {
  local n=$((E2E_FAILS - E2E_CASE_FAILS))
  if [ "$n" = 0 ]; then e2e_ok "case $E2E_CASE passed"
  else echo "$(e2e_at) FAIL: case $E2E_CASE: $n failure(s) above"; fi
}

# e2e_begin NAME ARGS...: the check's own folder is $E2E_DIR.
e2e_begin() {
  E2E_NAME=$1
  shift
  if [ -z "${ORV_E2E_XVFB:-}" ]; then
    export ORV_E2E_XVFB=1
    exec xvfb-run -a -s "-screen 0 ${E2E_SCREEN}x24 -nolisten tcp" \
      bash "$0" "$@"
  fi
  E2E_DIR=$ORV_ROOT/build/e2e/$E2E_NAME
  rm -rf "$E2E_DIR"
  mkdir -p "$E2E_DIR"
  trap e2e_end EXIT
  e2e_build winprobe tessora-standin || exit 1
  E2E_TOOLS=$E2E_BUILD e2e_build Orvaline || exit 1
  orv_wine_start
  e2e_reset
  E2E_SYSCOLOURS=$(e2e_probe colours)
  export E2E_SYSCOLOURS
}

# Leaves the prefix as the check found it: nothing installed, the
# registry values back, Wine stopped.
e2e_end() {
  if [ -n "${INSTALLER_PID:-}" ]; then
    kill "$INSTALLER_PID" 2>/dev/null
    kill -CONT "$INSTALLER_PID" 2>/dev/null
  fi
  [ -n "${E2E_FREEZER:-}" ] && kill "$E2E_FREEZER" 2>/dev/null
  e2e_reset
  orv_wine_stop
}

# e2e_build TARGET...: builds targets in $E2E_TOOLS (the win64 build, unless
# the caller names another).
e2e_build() {
  [ -f "$E2E_TOOLS/CMakeCache.txt" ] ||
    cmake --preset "$(basename "$E2E_TOOLS")" \
      >"${E2E_DIR:-/tmp}/configure.log" 2>&1 ||
    { echo "FAIL: configure $(basename "$E2E_TOOLS")"; return 1; }
  cmake --build "$E2E_TOOLS" -j2 --target "$@" \
    >"${E2E_DIR:-/tmp}/build.log" 2>&1 ||
    { echo "FAIL: build $*"; tail -20 "${E2E_DIR:-/tmp}/build.log"; return 1; }
}

# e2e_variant NAME ZIP: the installer carrying ZIP as its package, built as
# OrvalineTest and copied to $E2E_DIR/NAME/Orvaline.exe (the file name
# gives the message boxes their caption). Prints the path.
e2e_variant() {
  local name=$1 zip=$2 dir=$E2E_BUILD/e2e/package
  mkdir -p "$dir" "$E2E_DIR/$name"
  cp "$zip" "$dir/Orvaline.zip"
  E2E_TOOLS=$E2E_BUILD e2e_build OrvalineTest >&2 || return 1
  cp "$E2E_BUILD/app/OrvalineTest.exe" "$E2E_DIR/$name/Orvaline.exe"
  echo "$E2E_DIR/$name/Orvaline.exe"
}

e2e_reg() { "$WINE64" reg "$@" </dev/null >/dev/null 2>&1; }

# Removes what an installer run leaves and puts back the registry values a
# check may have changed.
e2e_reset() {
  rm -rf "$DRIVE_C/Program Files/TESSORA" "$DRIVE_C/Program Files/tessora"
  rm -f "$DESKTOP_UNIX/TESSORA.lnk"
  rm -rf "$STARTMENU_UNIX/programmes"
  rm -rf "$DRIVE_C/users/$WINE_USER/Temp/Zip.dat" \
    "$DRIVE_C/users/$WINE_USER/AppData/Local/Temp/Zip.dat"
  e2e_reg add "$SHELL_FOLDERS" /v Desktop /t REG_SZ \
    /d "C:\\users\\$WINE_USER\\Desktop" /f
  e2e_reg add "$SHELL_FOLDERS" /v "Start Menu" /t REG_SZ \
    /d "$STARTMENU_WIN" /f
  e2e_reg add "$USER_SHELL_FOLDERS" /v Desktop /t REG_EXPAND_SZ \
    /d '%USERPROFILE%\Desktop' /f
  e2e_reg delete 'HKCU\Software\Wine\WineBrowser' /f
  e2e_reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
  local v
  for v in TEMP TMP; do
    e2e_reg add 'HKCU\Environment' /v $v /t REG_SZ \
      /d "C:\\users\\$WINE_USER\\Temp" /f
  done
}

# The temporary folder the installer gets, as a Unix path.
e2e_temp_unix() {
  local t
  t=$("$WINE64" cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
  e2e_unix "$t"
}

# The content folder as a Unix path (the file system ignores case: a
# "tessora" folder made earlier holds it as well).
e2e_content() { e2e_unix 'C:\Program files\TESSORA\Orvaline'; }

# e2e_unix 'C:\a\b': the Unix path of a Windows path in the prefix, each
# component matched without regard to case.
e2e_unix() {
  local win=$1 path=$DRIVE_C part found
  win=${win#[Cc]:}
  IFS='\' read -r -a parts <<<"${win#\\}"
  for part in "${parts[@]}"; do
    [ -z "$part" ] && continue
    found=$(find "$path" -mindepth 1 -maxdepth 1 -iname "$part" 2>/dev/null |
      head -1)
    path=${found:-$path/$part}
  done
  echo "$path"
}

# e2e_start EXE [ENV=VALUE...]: starts the installer and waits for its
# window; sets INSTALLER_PID, WIN_X, WIN_Y, WIN_W, WIN_H, WIN_ID.
e2e_start() {
  local exe=$1
  shift
  env "$@" "$WINE64" "$exe" </dev/null >"$E2E_DIR/installer.log" 2>&1 &
  INSTALLER_PID=$!
  # For e2e_freeze_at's watcher (env runs the loader in its own process),
  # with the program's name, by which it finds a 32-bit one's process.
  E2E_PROGRAM=$(basename "$exe")
  echo "$INSTALLER_PID $E2E_PROGRAM" >"$E2E_DIR/installer.pid"
  e2e_find_window 30
}

# e2e_find_window SECONDS: the installer's form among the X windows.
e2e_find_window() {
  local limit=$(( $1 * E2E_SLOW * 5 )) i id geometry
  WIN_ID=
  for ((i = 0; i < limit; i++)); do
    for id in $(xdotool search --name '^Orvaline$' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null) || continue
      # "Position: X,Y (screen: N)" and "Geometry: WxH", after the id.
      read -r WIN_X WIN_Y WIN_W WIN_H < <(echo "$geometry" | sed 1d |
        tr -s ' ,x' '\n' | grep -E '^[0-9]+$' | head -4 | tr '\n' ' ')
      # The message boxes carry the same caption; the form is the one
      # without a frame of that size.
      if [ "${E2E_FORM_W:-330}x${E2E_FORM_H:-251}" = "${WIN_W}x${WIN_H}" ]; then
        WIN_ID=$id
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# True while the installer shows a message box.
e2e_has_box() {
  local id geometry
  for id in $(xdotool search --name '^Orvaline$' 2>/dev/null); do
    [ "$id" = "$WIN_ID" ] && continue
    xdotool getwindowgeometry "$id" >/dev/null 2>&1 && return 0
  done
  return 1
}

e2e_shot() { import -window root "$1" 2>/dev/null; }

# e2e_pixel SHOT X Y: "r,g,b" of a pixel, X and Y in the form's client area.
e2e_pixel() {
  convert "$1" -format "%[pixel:p{$((WIN_X + $2)),$((WIN_Y + $3))}]" info: |
    sed -E 's/^srgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/'
}

# e2e_crop SHOT BOX OUT: the part of a screenshot under one control.
e2e_crop() {
  local l t w h
  read -r l t w h <<<"${E2E_BOX[$2]}"
  convert "$1" -crop "${w}x${h}+$((WIN_X + l))+$((WIN_Y + t))" +repage "$3"
}

# e2e_colours SHOT BOX: the distinct colours under a control with their
# pixel counts, most frequent first ("count r,g,b" lines).
e2e_colours() {
  local tmp=$E2E_DIR/crop-$$.png
  e2e_crop "$1" "$2" "$tmp"
  convert "$tmp" -depth 8 txt:- | tail -n +2 |
    sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/' | sort | uniq -c |
    sort -rn
  rm -f "$tmp"
}

# e2e_has_colour SHOT BOX R,G,B: the colour shows under the control.
e2e_has_colour() { e2e_colours "$1" "$2" | awk '{print $2}' | grep -qx "$3"; }

# e2e_click BOX: a left click in the middle of a control.
e2e_click() {
  local l t w h
  read -r l t w h <<<"${E2E_BOX[$1]}"
  xdotool mousemove $((WIN_X + l + w / 2)) $((WIN_Y + t + h / 2)) click 1
}

# Moves the pointer away from the window.
e2e_pointer_away() { xdotool mousemove 5 5; }

# e2e_bar_share SHOT FROM TO: the share (0 to 1) of the progress bar's
# colour in a slice of the bar, FROM and TO in percent of its width.
e2e_bar_share() {
  local l t w h x0 x1
  read -r l t w h <<<"${E2E_BOX[PROGRESS]}"
  x0=$((WIN_X + l + w * $2 / 100))
  x1=$((WIN_X + l + w * $3 / 100))
  convert "$1" -crop "$((x1 - x0))x${h}+$x0+$((WIN_Y + t))" +repage \
    -fill black +opaque "rgb($(e2e_sys bar))" \
    -fill white -opaque "rgb($(e2e_sys bar))" -format '%[fx:mean]' info:
}

# e2e_state SECONDS: waits until the installer is Ready (the progress bar
# full to its end) or shows a message box; prints "ready", "box" or
# "timeout". With 0 it looks once.
e2e_state() {
  local limit=$(( $1 * E2E_SLOW * 4 + 1 )) i shot=$E2E_DIR/poll.png
  for ((i = 0; i < limit; i++)); do
    if e2e_has_box; then echo box; return; fi
    e2e_shot "$shot"
    # The bar's blocks reach its last tenth at 100 only.
    if awk -v s="$(e2e_bar_share "$shot" 90 100)" 'BEGIN { exit !(s > 0.3) }'
    then
      echo ready; return
    fi
    sleep 0.25
  done
  echo timeout
}

# e2e_probe ARGS: runs winprobe in the prefix.
e2e_probe() {
  "$WINE64" "$E2E_PROBE" "$@" </dev/null 2>>"${E2E_DIR:-/tmp}/probe.log" |
    tr -d '\r'
}

# e2e_wait_exit SECONDS: true when the installer has ended in time.
e2e_wait_exit() {
  local limit=$(( $1 * E2E_SLOW * 5 )) i
  for ((i = 0; i < limit; i++)); do
    if ! kill -0 "$INSTALLER_PID" 2>/dev/null; then
      wait "$INSTALLER_PID" 2>/dev/null
      INSTALLER_PID=
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# e2e_compare_content ZIP: the content folder holds exactly what unzip
# extracts from ZIP, byte for byte, with the same modification times.
e2e_compare_content() {
  local zip=$1 ref=$E2E_DIR/unzipped diffs before=$E2E_FAILS
  rm -rf "$ref"
  mkdir -p "$ref"
  unzip -q -o "$zip" -d "$ref" || { e2e_fail "unzip cannot read $zip"; return; }
  local content
  content=$(e2e_content)
  if [ ! -d "$content" ]; then
    e2e_fail "no content folder"; return
  fi
  diffs=$(diff -r "$ref" "$content" 2>&1)
  [ -z "$diffs" ] ||
    e2e_fail "content differs from unzip: $(echo "$diffs" | head -5)"
  # Names (folders included) and times. The installer does not set the
  # folders' times: compare files by time, folders by name.
  local listing='%y %P %TY-%Tm-%Td %TH:%TM:%.2TS\n'
  (cd "$ref" && find . -mindepth 1 -printf "$listing" | sort) \
    >"$E2E_DIR/times-unzip.txt"
  (cd "$content" && find . -mindepth 1 -printf "$listing" | sort) \
    >"$E2E_DIR/times-installed.txt"
  diffs=$(diff <(grep '^f' "$E2E_DIR/times-unzip.txt") \
    <(grep '^f' "$E2E_DIR/times-installed.txt"))
  [ -z "$diffs" ] || e2e_fail "file times differ: $(echo "$diffs" | head -4)"
  diff <(grep '^d' "$E2E_DIR/times-unzip.txt" | cut -d' ' -f2) \
    <(grep '^d' "$E2E_DIR/times-installed.txt" | cut -d' ' -f2) >/dev/null ||
    e2e_fail "folders differ"
  [ "$E2E_FAILS" = "$before" ] &&
    e2e_ok "content: $(grep -c '^f' "$E2E_DIR/times-installed.txt") files and" \
      "$(grep -c '^d' "$E2E_DIR/times-installed.txt") folders as unzip has them"
}

# e2e_compare_zip ZIP: the content folder holds exactly the files of ZIP,
# each with the bytes Python's zipfile (an independent inflater) reads
# from it and the entry's time; no unpacking to disk, for large packages.
e2e_compare_zip() {
  python3 "$ORV_ROOT/scripts/e2e-compare-zip.py" "$1" "$(e2e_content)" || E2E_FAILS=$((E2E_FAILS + 1)) E2E_STATUS=1
}

# e2e_lnk FILE FIELD: one value of lnkinfo's report.
e2e_lnk() {
  lnkinfo "$1" 2>/dev/null | sed -n "s/^\t$2\t*: //p" | head -1 | tr -d '\r'
}

# e2e_sys NAME: a system colour ("face", "highlight", "shadow", "bar") as
# r,g,b, read once from the prefix.
e2e_sys() {
  [ -n "${E2E_SYSCOLOURS:-}" ] || E2E_SYSCOLOURS=$(e2e_probe colours)
  echo "$E2E_SYSCOLOURS" | sed -n "s/^$1=//p"
}

# e2e_bbox SHOT R,G,B: "left top right bottom" (inclusive, in the client
# area) of the pixels of exactly that colour in the window, or "none".
e2e_bbox() {
  local got
  got=$(convert "$1" -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage \
    -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
    -format '%[fx:maxima.r]' info: 2>/dev/null)
  if [ "$got" = 0 ]; then echo none; return; fi
  convert "$1" -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage \
    -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" \
    -bordercolor black -border 1 -format '%@' info: |
    sed -E 's/([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)/\3 \4 \1 \2/' |
    awk '{print $1-1, $2-1, $1-1+$3-1, $2-1+$4-1}'
}

# e2e_inside "l t r b" BOX: the rectangle lies within the control's box.
e2e_inside() {
  local l t r b bl bt bw bh
  read -r l t r b <<<"$1"
  read -r bl bt bw bh <<<"${E2E_BOX[$2]}"
  [ "$l" -ge "$bl" ] && [ "$t" -ge "$bt" ] &&
    [ "$r" -lt $((bl + bw)) ] && [ "$b" -lt $((bt + bh)) ]
}

# e2e_diff_box A B: bounding box of the pixels that differ between two
# screenshots, in the client area ("l t r b"), or "none".
e2e_diff_box() {
  local count
  count=$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)
  if [ "$count" = 0 ]; then echo none; return; fi
  convert "$1" "$2" -compose difference -composite -threshold 0 \
    -format '%@' info: |
    sed -E 's/([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)/\3 \4 \1 \2/' |
    awk -v x="$WIN_X" -v y="$WIN_Y" \
      '{print $1-x, $2-y, $1-x+$3-1, $2-y+$4-1}'
}

# e2e_box_check EXPECTED_TEXT: reads the message box the installer shows
# (waiting for it a little), checks its text, its OK button and its error
# icon (red on a screenshot), then presses OK.
e2e_box_check() {
  local expected=$1 info icon l t w h red total before=$E2E_FAILS
  info=$(e2e_probe msgbox 10000 keep)
  if [ -z "$info" ]; then
    e2e_fail "no message box (expected '$expected')"
    return
  fi
  echo "$info" >>"$E2E_DIR/boxes.txt"
  local text=${info#text=}
  text=${text%%$'\n'*}
  [ "$text" = "$expected" ] ||
    e2e_fail "message box says '$text', expected '$expected'"
  # One button, OK (its caption is in the user's language).
  echo "$info" | grep -q '^buttons=[^,]*$' &&
    echo "$info" | grep -qx 'okbutton=1' || e2e_fail "box buttons: $info"
  icon=$(echo "$info" | sed -n 's/^icon=//p')
  IFS=, read -r l t w h <<<"$icon"
  e2e_shot "$E2E_DIR/box.png"
  if [ "${w:-0}" -gt 0 ]; then
    # Wine's error icon is a red disc; the other kinds are yellow or blue.
    red=$(convert "$E2E_DIR/box.png" -crop "${w}x${h}+$l+$t" +repage \
      -fx '(r>0.6 && g<0.35 && b<0.35) ? 1 : 0' -format '%[fx:mean*w*h]' info:)
    total=$((w * h))
    [ "${red%.*}" -gt $((total / 5)) ] ||
      e2e_fail "the box's icon is not the error icon ($red red of $total)"
  else
    e2e_fail "the box shows no icon"
  fi
  # The text as it shows, read back from the screen (its lines joined: a
  # long message wraps).
  local id geometry bx by bw bh read_back
  for id in $(xdotool search --name '^Orvaline$' 2>/dev/null); do
    [ "$id" = "$WIN_ID" ] && continue
    geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null) || continue
    read -r bx by bw bh < <(echo "$geometry" | sed 1d |
      tr -s ' ,x' '\n' | grep -E '^[0-9]+$' | head -4 | tr '\n' ' ')
  done
  if [ -n "${bw:-}" ]; then
    convert "$E2E_DIR/box.png" -crop "${bw}x${bh}+$bx+$by" +repage \
      "$E2E_DIR/box-only.png"
    read_back=$(e2e_ocr_image "$E2E_DIR/box-only.png" 6)
    echo "$read_back" >>"$E2E_DIR/boxes-ocr.txt"
    read_back=$(echo "$read_back" | tr '\n' ' ')
    [[ " $read_back" == *" $expected "* ]] ||
      e2e_fail "the box reads '$read_back', expected '$expected' in it"
  else
    e2e_fail "the box's window was not found on the screen"
  fi
  e2e_probe msgbox 1000 >/dev/null || e2e_fail "the box did not close on OK"
  [ "$E2E_FAILS" = "$before" ] && e2e_ok "message box: $text"
}

# e2e_check_shortcut LNK: a shortcut to the quiz program, as lnkinfo (a
# reader that shares nothing with Wine's writer) reads it.
e2e_check_shortcut() {
  local lnk=$1 target working args
  if [ ! -f "$lnk" ]; then e2e_fail "no shortcut $lnk"; return; fi
  target=$(e2e_lnk "$lnk" 'Local path')
  working=$(e2e_lnk "$lnk" 'Working directory')
  args=$(e2e_lnk "$lnk" 'Command line arguments')
  [ "${target,,}" = 'c:\program files\tessora\tessora.exe' ] ||
    e2e_fail "$lnk: target '$target'"
  [ "${working,,}" = 'c:\program files\tessora\' ] ||
    e2e_fail "$lnk: working folder '$working'"
  [ -z "$args" ] || e2e_fail "$lnk: arguments '$args'"
  e2e_ok "shortcut ${lnk#$DRIVE_C/}: $target in $working"
}

# e2e_zipdat_gone: no Zip.dat left in the temporary folder.
e2e_zipdat_gone() {
  local t
  t=$(e2e_temp_unix)
  [ ! -e "$t/Zip.dat" ] || e2e_fail "Zip.dat left in $t"
}

# e2e_since START: seconds since START (a date +%s.%N), one decimal.
e2e_since() {
  awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
}

# e2e_address_handler SCRIPT: Wine hands web and mail addresses to SCRIPT.
e2e_address_handler() {
  local key='HKCU\Software\Wine\WineBrowser'
  e2e_reg add "$key" /v Browsers /t REG_SZ /d "$1" /f
  e2e_reg add "$key" /v Mailers /t REG_SZ /d "$1" /f
}

# e2e_freeze_at FOLDER NAME EVENT [FOLDER NAME EVENT...]: arms a watcher
# that stops (SIGSTOP) the installer that e2e_start starts next, the moment
# NAME in the Unix FOLDER is created, written or deleted (EVENT: create,
# written, delete), for each step in turn: a check can then click or take
# a screenshot at that step of the installation (for E2E_FREEZE_SECONDS,
# 120 by default). e2e_frozen waits for the
# next step; e2e_thaw lets the installer go on.
e2e_freeze_at() {
  local out=$E2E_DIR/freeze.out i
  rm -f "$E2E_DIR/installer.pid" "$out"
  # Armed on an installer that already runs: that one.
  if [ -n "${INSTALLER_PID:-}" ] && kill -0 "$INSTALLER_PID" 2>/dev/null; then
    echo "$INSTALLER_PID ${E2E_PROGRAM:-}" >"$E2E_DIR/installer.pid"
  fi
  python3 "$ORV_ROOT/scripts/e2e-freeze.py" "$E2E_DIR/installer.pid" \
    "$(( ${E2E_FREEZE_SECONDS:-120} * E2E_SLOW ))" \
    "$@" >"$out" 2>&1 &
  E2E_FREEZER=$!
  E2E_FROZEN_COUNT=0
  for ((i = 0; i < 300; i++)); do
    grep -q '^watching' "$out" 2>/dev/null && return 0
    kill -0 "$E2E_FREEZER" 2>/dev/null || break
    sleep 0.1
  done
  cat "$out"
  return 1
}

# e2e_frozen: true once the installer is stopped at the next armed step;
# sets E2E_FROZEN_AT to the step's Unix time.
e2e_frozen() {
  local out=$E2E_DIR/freeze.out want=$((E2E_FROZEN_COUNT + 2))
  while [ "$(wc -l <"$out")" -lt "$want" ]; do
    kill -0 "$E2E_FREEZER" 2>/dev/null ||
      [ "$(wc -l <"$out")" -ge "$want" ] || return 1
    sleep 0.05
  done
  E2E_FROZEN_COUNT=$((E2E_FROZEN_COUNT + 1))
  E2E_FROZEN_AT=$(sed -n "${want}p" "$out")
}

# The watcher resumes the installer itself, so that it reads the next step's
# events the moment the installer runs again; without a watcher, directly.
e2e_thaw() {
  if [ -n "${E2E_FREEZER:-}" ] && kill -USR1 "$E2E_FREEZER" 2>/dev/null; then
    return
  fi
  kill -CONT "$INSTALLER_PID" 2>/dev/null
}

# e2e_ocr SHOT BOX: the text under one control, read back from the
# screenshot by tesseract (French), enlarged four times and made grey, as
# one line.
e2e_ocr() {
  local img=$E2E_DIR/ocr-$$.png
  e2e_crop "$1" "$2" "$img"
  e2e_ocr_image "$img" 7
  rm -f "$img"
}

# e2e_ocr_image IMAGE PSM: the text of a picture, lines without blank ones.
e2e_ocr_image() {
  local big=$E2E_DIR/ocr-big-$$.png
  convert "$1" -resize 400% -colorspace Gray -bordercolor white -border 20 \
    "$big"
  # Apostrophes come back in one of their typographic shapes now and then.
  tesseract "$big" - -l fra --psm "$2" 2>/dev/null | sed '/^[[:space:]]*$/d' |
    sed "s/[‘’]/'/g"
  rm -f "$big"
}

# e2e_stroke SHOT BOX: the mean length of the horizontal runs of dark
# pixels under a control: about 1.5 for this window's regular text, 2.5
# for its bold text.
e2e_stroke() {
  local img=$E2E_DIR/stroke-$$.pbm
  e2e_crop "$1" "$2" "$img.png"
  convert "$img.png" -colorspace Gray -threshold 50% -compress none "$img"
  python3 "$ORV_ROOT/scripts/e2e-stroke.py" "$img"
  rm -f "$img" "$img.png"
}

# e2e_progress SHOT: how far the progress bar's blocks reach, in percent of
# its inside (293 pixels within its 2-pixel edges); within a block (about
# 3 %) of its position.
e2e_progress() {
  local box l t r b
  box=$(e2e_bbox "$1" "$(e2e_sys bar)")
  if [ "$box" = none ]; then echo 0; return; fi
  read -r l t r b <<<"$box"
  awk -v r="$r" 'BEGIN { printf "%.0f\n", (r - 17) * 100 / 293 }'
}
