# wine-env.sh: sourced by the scripts that run Windows programs. Sets up the
# project's own Wine prefix under build/ (never the user's), with a home
# folder of its own so nothing lands in the real Desktop or Documents.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
ORV_ROOT=${ORV_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)}
export WINEPREFIX=${ORV_WINEPREFIX:-$ORV_ROOT/build/wine/prefix}
export ORV_WINE_HOME=${ORV_WINE_HOME:-$ORV_ROOT/build/wine/home}
# The user's own home, kept for checks that make sure nothing lands there.
export ORV_REAL_HOME=${ORV_REAL_HOME:-$HOME}
export HOME=$ORV_WINE_HOME
export XDG_CONFIG_HOME=$ORV_WINE_HOME/.config
export XDG_DATA_HOME=$ORV_WINE_HOME/.local/share
export XDG_CACHE_HOME=$ORV_WINE_HOME/.cache
export WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver

# Written into the prefix only once its creation has finished and the files
# the installer needs are there: a prefix without it (creation interrupted,
# disk full) is deleted and made again, never reused half-made.
ORV_PREFIX_MARKER=$WINEPREFIX/.orv-prefix-complete

# True when the prefix holds what our programs load, on both sides: the 64-bit
# system folder and the 32-bit one, which only wine64 makes.
orv_wine_prefix_whole() {
  local dir dll
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] || return 1
  for dir in system32 syswow64; do
    for dll in kernel32 user32 gdi32 comctl32 ole32 shell32 gdiplus \
               windowscodecs msvcrt; do
      [ -s "$WINEPREFIX/drive_c/windows/$dir/$dll.dll" ] || return 1
    done
  done
}

# Creates the prefix once with wine64 (the 32-bit loader alone would leave out
# the 32-bit system files), then turns the shell folders that Wine links to
# the Unix home into real folders inside the prefix.
orv_wine_prefix() {
  mkdir -p "$ORV_WINE_HOME" "$(dirname "$WINEPREFIX")"
  if [ ! -f "$ORV_PREFIX_MARKER" ]; then
    "$WINESERVER" -k >/dev/null 2>&1
    if [ -e "$WINEPREFIX" ]; then
      echo "The Wine prefix $WINEPREFIX was left unfinished: making it again." >&2
      rm -rf "$WINEPREFIX"
    fi
    echo "Creating the Wine prefix $WINEPREFIX (the first time only;" \
      "this takes a few minutes)..." >&2
    local started=$SECONDS
    if ! "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null ||
       ! "$WINESERVER" -w || ! orv_wine_prefix_whole; then
      echo "Creating the Wine prefix failed (disk full?); it will be made" \
        "again next time." >&2
      return 1
    fi
    orv_wine_user_folders
    touch "$ORV_PREFIX_MARKER" || return 1
    echo "The Wine prefix is ready ($((SECONDS - started)) s)." >&2
  fi
  orv_wine_user_folders
}

orv_wine_user_folders() {
  local users="$WINEPREFIX/drive_c/users"
  local d link
  for d in "$users"/*; do
    [ -d "$d" ] || continue
    for link in "$d"/*; do
      if [ -L "$link" ]; then
        rm -f "$link"
        mkdir -p "$link"
      fi
    done
  done
}

# Keeps one wineserver alive for a run, with Wine's own service processes
# started here with their streams on /dev/null: started later by a test,
# they would inherit and hold its output pipe, and the caller would wait on
# it forever. Pair with orv_wine_stop.
orv_wine_start() {
  orv_wine_prefix || return 1
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1
}

orv_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
}
