#!/bin/bash
# e2e-tempfolder.sh: when the system gives no temporary folder, Zip.dat is
# written to the current folder, the installation goes on as usual and the
# file is deleted again. The system gives none when TMP names a path longer
# than a path may be; the installer starts in a folder of the check's own.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin tempfolder "$@"

LONG='C:\users\'$WINE_USER'\Temp'
while [ "${#LONG}" -le 300 ]; do LONG+='\dossier-temporaire-trop-long'; done
for v in TEMP TMP; do
  e2e_reg add 'HKCU\Environment' /v $v /t REG_SZ /d "$LONG" /f
done
CWD=$E2E_DIR/current
mkdir -p "$CWD"

e2e_freeze_at "$CWD" Zip.dat written || e2e_fail "cannot watch $CWD"
cd "$CWD" || exit 1
e2e_start "$E2E_EXE" || { e2e_fail "no window"; exit 1; }
cd - >/dev/null || exit 1
e2e_pointer_away
if e2e_frozen; then
  size=$(stat -c %s "$CWD/Zip.dat" 2>/dev/null)
  [ "$size" = "$(stat -c %s "$E2E_PACKAGE")" ] &&
    e2e_ok "Zip.dat written in the current folder ($size bytes)" ||
    e2e_fail "Zip.dat in the current folder holds ${size:-no} bytes"
  e2e_thaw
else
  e2e_fail "no Zip.dat in the current folder"
fi
state=$(e2e_state 90)
[ "$state" = ready ] || e2e_fail "not ready: $state"
[ ! -e "$CWD/Zip.dat" ] || e2e_fail "Zip.dat left in the current folder"
e2e_compare_content "$E2E_PACKAGE"
e2e_check_shortcut "$DESKTOP_UNIX/TESSORA.lnk"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
exit $E2E_STATUS
