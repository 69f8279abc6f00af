#!/bin/bash
# run-installer.sh EXE: runs the installer under wine64 in the project's
# prefix (./run builds it and calls this).
#
# With a display the window shows there and the user clicks. Without one it
# runs on Xvfb: waits for the installation to end, saves a screenshot under
# build/, clicks QUITTER. Either way it ends by saying where the content
# and the shortcuts went.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
EXE=$(realpath "$1")
cd "$(dirname "$0")/.."
export ORV_ROOT=$(pwd)
source scripts/e2e-lib.sh
SHOT=$ORV_ROOT/build/run-installer.png

where_things_went() {
  echo
  echo "Content (C:\\Program files\\TESSORA\\Orvaline\\):"
  local content
  content=$(e2e_content)
  if [ -d "$content" ]; then
    echo "  $content"
    echo "  $(find "$content" -type f | wc -l) files," \
      "$(find "$content" -mindepth 1 -type d | wc -l) folders:"
    (cd "$content" && find . -mindepth 1 | sed 's|^\./|    |' | sort |
      awk 'NR <= 20; END { if (NR > 20) print "    ... and " NR - 20 " more" }')
  else
    echo "  nothing installed"
  fi
  echo "Shortcuts:"
  local found
  found=$(find "$DRIVE_C/users" -iname 'TESSORA.lnk' 2>/dev/null)
  if [ -n "$found" ]; then
    echo "$found" | while IFS= read -r lnk; do
      echo "  $lnk"
      echo "    -> $(e2e_lnk "$lnk" 'Local path')" \
        "in $(e2e_lnk "$lnk" 'Working directory')"
    done
  else
    echo "  none"
  fi
  if [ -z "$(find "$STARTMENU_UNIX" -iname 'TESSORA.lnk' 2>/dev/null)" ] &&
     [ -z "$(find "$STARTMENU_UNIX" -maxdepth 1 -iname programmes)" ]; then
    echo "No Start Menu shortcut, as intended: the installer puts it in the"
    echo "group \"programmes\\TESSORA\" of the Start Menu and makes the last"
    echo "level only. A French Windows has a \"programmes\" folder there; this"
    echo "Wine prefix has none, so only the Desktop shortcut is made."
    echo "ORV_RUN_PROGRAMMES=1 ./run makes that folder first, to see both."
  fi
  echo "(Wine prefix: $WINEPREFIX)"
}

# On request, the Start Menu gets the "programmes" folder a French Windows
# has, so that the Start Menu shortcut is made too. Once the prefix exists.
programmes_if_asked() {
  [ -n "${ORV_RUN_PROGRAMMES:-}" ] || return 0
  [ -z "$(find "$STARTMENU_UNIX" -maxdepth 1 -iname programmes)" ] || return 0
  echo "Making the Start Menu's \"programmes\" folder first" \
    "(ORV_RUN_PROGRAMMES is set)."
  mkdir -p "$STARTMENU_UNIX/programmes"
}

if [ -n "${DISPLAY:-}" ] && [ -z "${ORV_E2E_XVFB:-}" ]; then
  orv_wine_start
  trap orv_wine_stop EXIT
  programmes_if_asked
  echo "Starting the installer on $DISPLAY; it installs by itself, then" \
    "click one of its buttons."
  "$WINE64" "$EXE" </dev/null >/dev/null 2>&1
  where_things_went
  exit 0
fi

if [ -z "${ORV_E2E_XVFB:-}" ]; then
  echo "No display: running the installer on Xvfb."
  export ORV_E2E_XVFB=1
  exec xvfb-run -a -s "-screen 0 ${E2E_SCREEN}x24 -nolisten tcp" \
    bash "$0" "$EXE"
fi

E2E_DIR=$ORV_ROOT/build/run
mkdir -p "$E2E_DIR"
# What was installed stays in the prefix for the user to look at.
trap '[ -n "${INSTALLER_PID:-}" ] && kill "$INSTALLER_PID" 2>/dev/null
  orv_wine_stop' EXIT
# The probe that reads the window's colours and message boxes.
[ -f "$E2E_PROBE" ] || e2e_build winprobe || exit 1
orv_wine_start
programmes_if_asked
E2E_SYSCOLOURS=$(e2e_probe colours)
e2e_start "$EXE" || { echo "The installer's window did not show."; exit 1; }
echo "Window at $WIN_X,$WIN_Y, ${WIN_W}x$WIN_H; installing..."
e2e_pointer_away
state=$(e2e_state 120)
e2e_shot "$SHOT"
case $state in
  ready)
    echo "Installation terminée (screenshot: $SHOT)."
    echo "Clicking QUITTER."
    e2e_click QUITTER
    ;;
  box)
    echo "The installer reports an error (screenshot: $SHOT):"
    e2e_probe msgbox 1000 | sed -n 's/^text=/  /p'
    echo "Closing the window."
    sleep 0.5
    e2e_probe close >/dev/null
    ;;
  *)
    echo "The installation did not end in time (screenshot: $SHOT)."
    e2e_probe close >/dev/null
    ;;
esac
if e2e_wait_exit 20; then echo "The installer has ended."; else
  echo "The installer did not end."; fi
where_things_went
[ "$state" = ready ]
