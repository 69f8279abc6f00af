#!/bin/bash
# e2e-abortkey.sh: the engine's abort key, read with GetAsyncKeyState from
# the window system (here Xvfb, whose key state Wine reads). A caller with
# no progress window names a key; held down while a large entry extracts
# (xdotool keydown), it stops the extraction with ResultAborted (5) and the
# partial output is deleted; not held, the same entry comes out whole (0).
# The extraction is stopped (SIGSTOP) as its output is created, the key is
# pressed, and it is let go: so the key is down before the engine's next
# look at it, however fast the machine. ORV_E2E_BUILD=build/win32 runs the
# PE32 build of the engine.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin abortkey "$@"
E2E_TOOLS=$E2E_BUILD e2e_build abort-key || exit 1
TOOL=$E2E_BUILD/tests/e2e/abort-key.exe
VK_ESCAPE=27

# One deflated entry of 64 MiB: seconds of work at 32 bits, a few hundred
# KiB of archive. The outputs are capped at 80 MiB (ulimit below).
OUT_UNIX=$DRIVE_C/orv-abortkey
rm -rf "$OUT_UNIX"
mkdir -p "$OUT_UNIX"
python3 "$ORV_ROOT/scripts/checks/e2e-abortkey.py" "$OUT_UNIX/big.zip"
WANT=$((64 * 1024 * 1024))

run_tool() {  # run_tool OUTPUT_NAME: starts the tool in the background
  (trap '' XFSZ; ulimit -f 81920; exec "$WINE64" "$TOOL" \
    'C:\orv-abortkey\big.zip' "C:\\orv-abortkey\\$1" $VK_ESCAPE) \
    </dev/null >"$E2E_DIR/$1.log" 2>&1 &
  INSTALLER_PID=$!
  echo "$INSTALLER_PID abort-key.exe" >"$E2E_DIR/installer.pid"
}

result_of() {  # result_of LOG: the result the tool printed
  tr -d '\r' <"$1" | sed -n 's/^result //p'
}

# ---- Without the key: the whole entry ----------------------------------------
run_tool whole.bin
e2e_wait_exit 120 || e2e_fail "without the key: the extraction did not end"
if [ "$(result_of "$E2E_DIR/whole.bin.log")" = 0 ] &&
   [ "$(stat -c %s "$OUT_UNIX/whole.bin" 2>/dev/null)" = "$WANT" ]; then
  e2e_ok "without the key: the entry extracted whole"
else
  e2e_fail "without the key: result $(result_of "$E2E_DIR/whole.bin.log")," \
    "$(stat -c %s "$OUT_UNIX/whole.bin" 2>/dev/null || echo no) output bytes"
fi
rm -f "$OUT_UNIX/whole.bin"

# ---- Escape held down: aborted, nothing left ---------------------------------
e2e_freeze_at "$OUT_UNIX" held.bin create || e2e_fail "cannot watch $OUT_UNIX"
run_tool held.bin
if e2e_frozen; then
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Orvaline abort key$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || e2e_fail "held: the tool's window is not on the screen"
  # The key goes where the pointer and the focus are.
  xdotool mousemove 60 30 windowfocus "${window:-0}" 2>/dev/null
  xdotool keydown Escape
  sleep 0.5
  e2e_thaw
  e2e_wait_exit 120 || e2e_fail "held: the extraction did not end"
  xdotool keyup Escape
  if [ "$(result_of "$E2E_DIR/held.bin.log")" = 5 ]; then
    e2e_ok "Escape held down: the extraction aborted (result 5)"
  else
    e2e_fail "Escape held down: result $(result_of "$E2E_DIR/held.bin.log")"
  fi
  [ ! -e "$OUT_UNIX/held.bin" ] ||
    e2e_fail "held: the partial output was left" \
      "($(stat -c %s "$OUT_UNIX/held.bin") bytes)"
else
  e2e_fail "held: the output was never created"
fi
rm -rf "$OUT_UNIX"
exit $E2E_STATUS
