#!/bin/bash
# wine-prefix.sh: the prefix is used only once its creation has finished.
# Wine's own tools are replaced by stand-ins that make (or fail to make) a
# prefix in a scratch folder, so each case takes a moment: a creation that
# fails or leaves out system files writes no marker and fails; a prefix
# without the marker (interrupted earlier) is deleted and made again; a
# complete one is reused as it stands, and its home-linked user folders are
# turned into real folders.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
export ORV_ROOT=$(pwd)
WORK=$ORV_ROOT/build/checks/wine-prefix
rm -rf "$WORK"
mkdir -p "$WORK/bin"
export ORV_WINEPREFIX=$WORK/prefix ORV_WINE_HOME=$WORK/home
source scripts/wine-env.sh
status=0
fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }

# The stand-in wineboot makes a prefix; FAKE_MODE says how it goes wrong.
cat >"$WORK/bin/wine64" <<'SH'
#!/bin/bash
echo "$*" >>"$FAKE_LOG"
[ "${FAKE_MODE:-}" = fails ] && exit 1
mkdir -p "$WINEPREFIX/drive_c/users/me"
touch "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
ln -sfn /nonexistent "$WINEPREFIX/drive_c/users/me/Desktop"
for dir in system32 syswow64; do
  mkdir -p "$WINEPREFIX/drive_c/windows/$dir"
  for dll in kernel32 user32 gdi32 comctl32 ole32 shell32 gdiplus \
             windowscodecs msvcrt; do
    [ "${FAKE_MODE:-}" = partial ] && [ $dir/$dll = syswow64/windowscodecs ] &&
      continue
    echo x >"$WINEPREFIX/drive_c/windows/$dir/$dll.dll"
  done
done
SH
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/wineserver"
chmod +x "$WORK/bin/wine64" "$WORK/bin/wineserver"
WINE64=$WORK/bin/wine64
WINESERVER=$WORK/bin/wineserver
export FAKE_LOG=$WORK/wine.log
boots() { cat "$FAKE_LOG" 2>/dev/null | grep -c wineboot; }

for mode in fails partial; do
  rm -rf "$WINEPREFIX" "$FAKE_LOG"
  if FAKE_MODE=$mode orv_wine_prefix 2>"$WORK/$mode.err"; then
    fail "$mode creation reported success"
  else
    ok "$mode creation fails: $(tail -1 "$WORK/$mode.err")"
  fi
  [ ! -e "$ORV_PREFIX_MARKER" ] || fail "$mode creation wrote the marker"
done

# The partial prefix of the last case is still there, unmarked: made again.
: >"$FAKE_LOG"
echo stale >"$WINEPREFIX/leftover"
orv_wine_prefix 2>"$WORK/remake.err" || fail "remaking failed"
[ "$(boots)" = 1 ] || fail "wineboot ran $(boots) times while remaking"
[ ! -e "$WINEPREFIX/leftover" ] || fail "the unfinished prefix was reused"
[ -f "$ORV_PREFIX_MARKER" ] || fail "no marker after a complete creation"
grep -q 'left unfinished' "$WORK/remake.err" &&
  grep -q 'Creating the Wine prefix' "$WORK/remake.err" ||
  fail "remaking said: $(cat "$WORK/remake.err")"
[ -d "$WINEPREFIX/drive_c/users/me/Desktop" ] &&
  [ ! -L "$WINEPREFIX/drive_c/users/me/Desktop" ] ||
  fail "the Desktop still links out of the prefix"
[ "$status" = 0 ] && ok "an unfinished prefix is made again, then marked"

# Complete: reused without a new wineboot and without a word.
: >"$FAKE_LOG"
echo mine >"$WINEPREFIX/kept"
orv_wine_prefix 2>"$WORK/reuse.err" || fail "reusing failed"
[ "$(boots)" = 0 ] || fail "a complete prefix was made again"
[ -f "$WINEPREFIX/kept" ] || fail "a complete prefix lost its files"
[ -s "$WORK/reuse.err" ] && fail "reusing said: $(cat "$WORK/reuse.err")"
[ "$status" = 0 ] && ok "a complete prefix is reused as it stands"
rm -rf "$WORK"
exit $status
