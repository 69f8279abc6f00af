# wine-env.sh: sourced by the scripts that run Windows programs. Sets up the
# project's own Wine prefix under build/ (never the user's), with a home
# folder of its own so nothing lands in the real Desktop or Documents.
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

# Creates the prefix once, then turns the shell folders that Wine links to
# the Unix home into real folders inside the prefix.
orv_wine_prefix() {
  mkdir -p "$ORV_WINE_HOME" "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null
    "$WINESERVER" -w
  fi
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
  orv_wine_prefix
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1
}

orv_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
}
