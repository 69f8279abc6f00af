#!/bin/bash
# e2e-links.sh: links planted beforehand at the names the installer writes
# (it runs elevated; the temporary folder is the user's) are replaced, never
# written through. Unix links stand in the prefix at the temporary folder's
# Zip.dat and at one content file, each to a file outside; Wine follows
# them as links. The installation completes with the content right, no
# link is left at those names, and the files they pointed to are as they
# were. A dangling link at a second content file creates nothing where it
# points. Then, while the package is being read, Zip.dat can be neither
# written nor replaced by another program of the user.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin links "$@"

TEMP_UNIX=$(e2e_temp_unix)
CONTENT=$(e2e_content)
OUTSIDE=$E2E_DIR/outside
mkdir -p "$OUTSIDE" "$TEMP_UNIX" "$CONTENT"
echo "not the package" >"$OUTSIDE/zipdat-target"
echo "not the content" >"$OUTSIDE/content-target"
ln -s "$OUTSIDE/zipdat-target" "$TEMP_UNIX/Zip.dat"
# Two files of the package, from its listing.
mapfile -t FILES < <(unzip -Z1 "$E2E_PACKAGE" | grep -v '/$' | head -2)
[ "${#FILES[@]}" = 2 ] || { e2e_fail "the package lists fewer than two files"; exit 1; }
mkdir -p "$CONTENT/$(dirname "${FILES[0]}")" "$CONTENT/$(dirname "${FILES[1]}")"
ln -s "$OUTSIDE/content-target" "$CONTENT/${FILES[0]}"
ln -s "$OUTSIDE/dangling-target" "$CONTENT/${FILES[1]}"

e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
state=$(e2e_state $((60 * E2E_SLOW)))
[ "$state" = ready ] && e2e_ok "the installation completed" ||
  e2e_fail "not ready: $state"

[ "$(cat "$OUTSIDE/zipdat-target")" = "not the package" ] &&
  e2e_ok "the file Zip.dat's link pointed to is untouched" ||
  e2e_fail "written through the link at Zip.dat (or what it pointed to deleted)"
[ "$(cat "$OUTSIDE/content-target")" = "not the content" ] &&
  e2e_ok "the file ${FILES[0]}'s link pointed to is untouched" ||
  e2e_fail "written through the link at ${FILES[0]}"
[ ! -e "$OUTSIDE/dangling-target" ] &&
  e2e_ok "nothing created where the dangling link at ${FILES[1]} pointed" ||
  e2e_fail "created through the dangling link at ${FILES[1]}"
for f in "${FILES[@]}"; do
  [ -f "$CONTENT/$f" ] && [ ! -L "$CONTENT/$f" ] ||
    e2e_fail "$f is not a plain file"
done
[ ! -e "$TEMP_UNIX/Zip.dat" ] && [ ! -L "$TEMP_UNIX/Zip.dat" ] ||
  e2e_fail "Zip.dat (or the link) left in the temporary folder"
leftovers=$(find "$TEMP_UNIX" "$CONTENT" -name '.~*')
[ -z "$leftovers" ] || e2e_fail "temporary files left: $leftovers"
e2e_compare_content "$E2E_PACKAGE"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"

# While the package is read, Zip.dat is held as written: another program
# of the user can neither write it nor put another file at its name.
e2e_reset
mkdir -p "$CONTENT"
e2e_freeze_at "$CONTENT" '*' create || e2e_fail "cannot watch $CONTENT"
e2e_start "$E2E_EXE" || { e2e_fail "no window (second run)"; exit 1; }
if e2e_frozen; then
  if [ ! -e "$TEMP_UNIX/Zip.dat" ]; then
    # The stop landed once the package was read and deleted (the emulated
    # 32-bit side may run through the seven small files first).
    e2e_log "the installer was past the extraction when stopped: not checked"
  else
    echo planted >"$E2E_DIR/planted.txt"
    "$WINE64" cmd /c 'echo planted> %TEMP%\Zip.dat' </dev/null >/dev/null 2>&1
    "$WINE64" cmd /c \
      "move /y $(winepath -w "$E2E_DIR/planted.txt") %TEMP%\\Zip.dat" \
      </dev/null >/dev/null 2>&1
    cmp -s "$TEMP_UNIX/Zip.dat" "$E2E_PACKAGE" &&
      e2e_ok "Zip.dat kept as written while it is read" ||
      e2e_fail "Zip.dat changed by another program during the extraction"
  fi
  e2e_thaw
else
  e2e_fail "the extraction never began"
fi
state=$(e2e_state $((60 * E2E_SLOW)))
[ "$state" = ready ] || e2e_fail "second run not ready: $state"
e2e_compare_content "$E2E_PACKAGE"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer (second run)"
exit $E2E_STATUS
