#!/bin/bash
# e2e-failures.sh: each failure of the installation shows its message in an
# error box and leaves the window Failed (buttons disabled, greyed) until it
# is closed from outside:
#   - a folder named Zip.dat where the temporary copy goes: "Accès au
#     fichier refusé." and nothing installed;
#   - a write of Zip.dat that stores fewer bytes than asked (a file size
#     limit of 4 KiB on the process): "Disque plein.", and the partial
#     Zip.dat is already deleted while the box shows;
#   - a "Start Menu" value of a wrong type: "Type de données incorrect pour
#     'Start Menu'" (no full stop: the quote sorts below '.'), progress 33,
#     Zip.dat already deleted, no shortcut;
#   - a "Desktop" value of a wrong type, once the Start Menu shortcut is
#     made: progress 66, the status unchanged, that shortcut kept;
#   - a package with a damaged entry: the count of files not installed, no
#     shortcut, Zip.dat deleted, the other entries installed all the same;
#   - a package that is no archive at all: nothing could be installed.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin failures "$@"
SHADOW=$(e2e_sys shadow)
BAR=$(e2e_sys bar)
NAVY=0,0,128

# failed_run LABEL EXE MESSAGE [LIMIT]: runs until the box, checks it, then
# the Failed window, then closes it from outside. LIMIT: the largest file
# the process may write, in KiB (the writes past it come out short).
failed_run() {
  local label=$1 exe=$2 message=$3 limit=${4:-unlimited} state
  (trap '' XFSZ; ulimit -f "$limit"; exec "$WINE64" "$exe") \
    </dev/null >"$E2E_DIR/$label.log" 2>&1 &
  INSTALLER_PID=$!
  E2E_PROGRAM=$(basename "$exe")
  echo "$INSTALLER_PID $E2E_PROGRAM" >"$E2E_DIR/installer.pid"
  [ -z "${WHILE_STARTED:-}" ] || eval "$WHILE_STARTED"
  e2e_find_window 30 || { e2e_fail "$label: no window"; return 1; }
  e2e_pointer_away
  state=$(e2e_state 60)
  if [ "$state" != box ]; then e2e_fail "$label: no message box ($state)"; fi
  [ -z "${WHILE_BOX:-}" ] || eval "$WHILE_BOX"
  e2e_box_check "$message"
  sleep 0.5
  e2e_pointer_away
  e2e_shot "$E2E_DIR/$label.png"
  for b in LANCER SITE QUITTER MAIL; do
    e2e_has_colour "$E2E_DIR/$label.png" "$b" "$NAVY" &&
      e2e_fail "$label: $b enabled after the failure"
    e2e_has_colour "$E2E_DIR/$label.png" "$b" "$SHADOW" ||
      e2e_fail "$label: $b not greyed"
  done
  # Clicks on the disabled buttons do nothing.
  e2e_click QUITTER
  sleep 0.5
  kill -0 "$INSTALLER_PID" 2>/dev/null ||
    e2e_fail "$label: a disabled button acted"
  e2e_probe close >/dev/null
  e2e_wait_exit 15 || e2e_fail "$label: did not end when closed"
}

progress_blocks() {  # SHOT: how many pixels of the bar's colour show
  e2e_colours "$1" PROGRESS | awk -v c="$BAR" '$2 == c {print $1}' | head -1
}

# ---- The temporary copy cannot be written ---------------------------------
TEMP_UNIX=$(e2e_temp_unix)
e2e_case zipdat
mkdir -p "$TEMP_UNIX/Zip.dat"
failed_run zipdat "$E2E_EXE" "Accès au fichier refusé."
[ -z "$(progress_blocks "$E2E_DIR/zipdat.png")" ] ||
  e2e_fail "zipdat: progress moved"
[ ! -e "$(e2e_content)/LISEZMOI.TXT" ] ||
  e2e_fail "zipdat: files were installed"
[ ! -e "$DESKTOP_UNIX/TESSORA.lnk" ] || e2e_fail "zipdat: a shortcut was made"
rmdir "$TEMP_UNIX/Zip.dat"
e2e_case_end

# ---- The temporary copy is written short ----------------------------------
e2e_case short
e2e_reset
[ "$(stat -c %s "$E2E_PACKAGE")" -gt 4096 ] ||
  e2e_fail "the package fits in 4 KiB"
WHILE_BOX='[ ! -e "$TEMP_UNIX/Zip.dat" ] ||
  e2e_fail "short: the partial Zip.dat is there while the box shows"'
failed_run short "$E2E_EXE" "Disque plein." 4
WHILE_BOX=
[ ! -e "$TEMP_UNIX/Zip.dat" ] || e2e_fail "short: Zip.dat left behind"
[ ! -e "$(e2e_content)/LISEZMOI.TXT" ] || e2e_fail "short: files were installed"
e2e_case_end

# ---- A "Start Menu" value of a wrong type ---------------------------------
e2e_case startmenu
e2e_reset
e2e_reg add "$SHELL_FOLDERS" /v "Start Menu" /t REG_DWORD /d 7 /f
failed_run startmenu "$E2E_EXE" "Type de données incorrect pour 'Start Menu'"
blocks=$(progress_blocks "$E2E_DIR/startmenu.png")
total=$(e2e_colours "$E2E_DIR/startmenu.png" PROGRESS |
  awk '{ s += $1 } END { print s }')
# A third of the bar, give or take the blocks' rounding.
[ -n "$blocks" ] && [ "$blocks" -gt $((total / 5)) ] &&
  [ "$blocks" -lt $((total / 2)) ] ||
  e2e_fail "startmenu: progress not at 33 ($blocks of $total pixels)"
e2e_zipdat_gone
[ -e "$(e2e_content)/LISEZMOI.TXT" ] || e2e_fail "startmenu: nothing installed"
[ ! -e "$DESKTOP_UNIX/TESSORA.lnk" ] || e2e_fail "startmenu: a Desktop shortcut"
e2e_case_end

# ---- The Desktop shortcut fails after the Start Menu one ------------------
# Wine writes the "Desktop" value back itself, from the shell's own "User
# Shell Folders" value, whenever its shell resolves the Desktop, which the
# first shortcut's save sets off, in the installer or in another Wine
# process, at a moment that depends on the build's speed. So the wrong type
# is planted in both values once that shortcut is written, with the
# installer stopped (the shell's own value wrong too, so that it has no
# folder to write back), and planted again until it has stayed for a
# second. The shell's value is put back by the next reset.

desktop_value_type() {
  "$WINE64" reg query "$SHELL_FOLDERS" /v Desktop </dev/null 2>/dev/null |
    tr -d '\r' | awk '$1 == "Desktop" { print $2 }'
}
plant_desktop_dword() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    e2e_reg add "$USER_SHELL_FOLDERS" /v Desktop /t REG_DWORD /d 7 /f
    e2e_reg add "$SHELL_FOLDERS" /v Desktop /t REG_DWORD /d 7 /f
    sleep 1
    if [ "$(desktop_value_type)" = REG_DWORD ]; then
      [ "$attempt" = 1 ] || e2e_log "desktop: planted $attempt times"
      return 0
    fi
  done
  e2e_fail "desktop: Wine kept writing the Desktop value back"
}
e2e_case desktop
e2e_reset
mkdir -p "$STARTMENU_UNIX/programmes/TESSORA"
e2e_freeze_at "$STARTMENU_UNIX/programmes/TESSORA" TESSORA.lnk written ||
  e2e_fail "desktop: cannot watch the Start Menu group"
WHILE_STARTED='if e2e_frozen; then
    plant_desktop_dword
    e2e_thaw
  else e2e_fail "desktop: no Start Menu shortcut written"; fi'
failed_run desktop "$E2E_EXE" "Type de données incorrect pour 'Desktop'"
WHILE_STARTED=
reach=$(e2e_progress "$E2E_DIR/desktop.png")
[ "$reach" -ge 61 ] && [ "$reach" -le 71 ] ||
  e2e_fail "desktop: progress not at 66 (blocks up to $reach %)"
[ "$(e2e_ocr "$E2E_DIR/desktop.png" STATUS)" = "Installation en cours..." ] ||
  e2e_fail "desktop: the status line changed"
[ -n "$(find "$STARTMENU_UNIX/programmes" -iname TESSORA.lnk)" ] ||
  e2e_fail "desktop: no Start Menu shortcut"
e2e_zipdat_gone
[ -e "$(e2e_content)/LISEZMOI.TXT" ] || e2e_fail "desktop: nothing installed"
e2e_case_end

# ---- A damaged entry ------------------------------------------------------
e2e_case damaged
e2e_reset
DAMAGED=$E2E_DIR/damaged.zip
# One byte of a stored entry's data changed: its CRC-32 no longer matches.
# The script picks the entry and prints its name.
DAMAGED_NAME=$(python3 "$ORV_ROOT/scripts/checks/e2e-failures.py" "$E2E_PACKAGE" "$DAMAGED"
) || e2e_fail "damaged: cannot damage the package"
echo "damaged: $DAMAGED_NAME"
# Any other file of the package, which must be installed all the same.
OTHER_NAME=$(unzip -Z1 "$DAMAGED" | grep -v '/$' |
  grep -vxF "$DAMAGED_NAME" | head -n 1)
FILES=$(unzip -Z1 "$DAMAGED" | grep -vc '/$')
exe=$(e2e_variant damaged "$DAMAGED") || exit 1
failed_run damaged "$exe" "1 fichier sur $FILES n'a pas pu être installé."
e2e_zipdat_gone
[ ! -e "$DESKTOP_UNIX/TESSORA.lnk" ] || e2e_fail "damaged: a Desktop shortcut"
[ -z "$(find "$STARTMENU_UNIX" -iname 'TESSORA.lnk')" ] ||
  e2e_fail "damaged: a Start Menu shortcut"
installed() {  # installed NAME: the path of an entry under the content folder
  local name=${1//\//\\}
  e2e_unix "C:\\Program files\\TESSORA\\Orvaline\\$name"
}
[ -n "$DAMAGED_NAME" ] && [ ! -e "$(installed "$DAMAGED_NAME")" ] ||
  e2e_fail "damaged: the damaged entry $DAMAGED_NAME was left behind"
[ -n "$OTHER_NAME" ] && [ -e "$(installed "$OTHER_NAME")" ] ||
  e2e_fail "damaged: the other entries ($OTHER_NAME) were not installed"
[ -z "$(progress_blocks "$E2E_DIR/damaged.png")" ] ||
  e2e_fail "damaged: progress moved"
e2e_case_end

# ---- No archive at all ----------------------------------------------------
e2e_case garbage
e2e_reset
head -c 3000 /dev/urandom >"$E2E_DIR/garbage.zip"
exe=$(e2e_variant garbage "$E2E_DIR/garbage.zip") || exit 1
failed_run garbage "$exe" \
  "Aucun fichier n'a pu être installé : le paquet est vide ou illisible."
e2e_zipdat_gone
[ ! -e "$DESKTOP_UNIX/TESSORA.lnk" ] || e2e_fail "garbage: a Desktop shortcut"
e2e_case_end
exit $E2E_STATUS
