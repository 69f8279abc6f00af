#!/bin/bash
# e2e-buttons.sh: what each button of the Ready window does under wine64.
# LANCER starts the quiz program by its full path in its own folder (a
# stand-in that logs each start), once even when double-clicked, and the
# installer ends (and with no quiz program, nothing shows and it ends all
# the same); SITE WEB and "Ecrire à l'auteur" hand the decoded
# addresses to the shell (Wine gives them to the programs listed under
# HKCU\Software\Wine\WineBrowser: here a script that records them) and the
# installer ends; QUITTER ends it and touches nothing.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin buttons "$@"

# The plain addresses, decoded here from the stored bytes of text/codage.cpp
# (the key repeated, subtracted byte by byte).
read -r SITE_PLAIN MAIL_PLAIN < <(python3 "$ORV_ROOT/scripts/checks/e2e-buttons.py" "$ORV_ROOT/text/codage.cpp"
)
e2e_log "addresses: $SITE_PLAIN $MAIL_PLAIN"
case $SITE_PLAIN in
  https://*|http://*) ;;
  *) e2e_fail "site address '$SITE_PLAIN'" ;;
esac
case $MAIL_PLAIN in
  mailto:*) ;;
  *) e2e_fail "mail address '$MAIL_PLAIN'" ;;
esac

# The shell's handlers for addresses: a script that logs its arguments.
CAPTURE=$E2E_DIR/capture.sh
OPENED=$E2E_DIR/opened.txt
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$OPENED" >"$CAPTURE"
chmod +x "$CAPTURE"

QUIZ_UNIX="$DRIVE_C/Program Files/tessora"
install_standin() {
  mkdir -p "$QUIZ_UNIX"
  cp "$E2E_STANDIN" "$QUIZ_UNIX/tessora.exe"
  rm -f "$QUIZ_UNIX/ran.txt"
}

until_ready() {  # LABEL
  e2e_start "$E2E_EXE" || { e2e_fail "$1: no window"; return 1; }
  e2e_pointer_away
  local state
  state=$(e2e_state 60)
  [ "$state" = ready ] || { e2e_fail "$1: not ready ($state)"; return 1; }
}

# Every file under the content folder and the shortcuts, with size, time
# and checksum.
snapshot() {
  (cd "$DRIVE_C" && find "Program Files/TESSORA" users -iname '*tessora*' \
     -o -path 'Program Files/TESSORA/*' 2>/dev/null | sort |
   while IFS= read -r f; do
     if [ -f "$f" ]; then
       echo "$f $(stat -c '%s %Y' "$f") $(md5sum <"$f" | cut -c1-32)"
     else echo "$f"; fi
   done)
}

# ---- LANCER, double-clicked ------------------------------------------------
install_standin
if until_ready lancer; then
  read -r l t w h <<<"${E2E_BOX[LANCER]}"
  xdotool mousemove $((WIN_X + l + w / 2)) $((WIN_Y + t + h / 2)) \
    click --repeat 2 --delay 60 1
  e2e_wait_exit 15 || e2e_fail "LANCER did not end the installer"
  for _ in $(seq 25); do [ -s "$QUIZ_UNIX/ran.txt" ] && break; sleep 0.2; done
  sleep 1  # a second start would come now
  runs=$(grep -c . "$QUIZ_UNIX/ran.txt" 2>/dev/null || echo 0)
  [ "$runs" = 1 ] || e2e_fail "the quiz program started $runs times"
  line=$(head -1 "$QUIZ_UNIX/ran.txt" 2>/dev/null | tr -d '\r')
  e2e_log "quiz program: $line"
  command=${line%%$'\t'*}
  folder=${line#*$'\t'}
  [[ "${command,,}" == *'c:\program files\tessora\tessora.exe'* ]] ||
    e2e_fail "the quiz program was started as '$command'"
  [ "${folder,,}" = 'c:\program files\tessora' ] ||
    e2e_fail "the quiz program runs in '$folder'"
fi
rm -rf "$QUIZ_UNIX"

# ---- LANCER with no quiz program: nothing shows, the installer ends -------
if until_ready lancer-missing; then
  e2e_click LANCER
  e2e_wait_exit 15 ||
    e2e_fail "LANCER without the quiz program did not end the installer"
  sleep 2  # an error box from the shell would show now
  shown=$(xdotool search --onlyvisible --name '.' 2>/dev/null |
    while read -r id; do xdotool getwindowname "$id"; done)
  [ -z "$shown" ] &&
    e2e_ok "LANCER without the quiz program: nothing shown, installer ended" ||
    e2e_fail "LANCER without the quiz program showed: $shown"
fi

# ---- SITE WEB and "Ecrire à l'auteur" -------------------------------------
e2e_address_handler "$CAPTURE"
for button in SITE MAIL; do
  rm -f "$OPENED"
  until_ready "$button" || continue
  e2e_click "$button"
  e2e_wait_exit 15 || e2e_fail "$button did not end the installer"
  for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
  got=$(cat "$OPENED" 2>/dev/null)
  want=$([ $button = SITE ] && echo "$SITE_PLAIN" || echo "$MAIL_PLAIN")
  [ "$got" = "$want" ] || e2e_fail "$button opened '$got', expected '$want'"
  [ "$got" = "$want" ] && e2e_ok "$button handed '$got' to the shell"
done

# ---- QUITTER -----------------------------------------------------------------
rm -f "$OPENED"
if until_ready quitter; then
  before=$(snapshot)
  sleep 2.1  # a rewrite would now show in the times
  e2e_click QUITTER
  e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"
  after=$(snapshot)
  [ "$before" = "$after" ] || e2e_fail "QUITTER changed files:
$(diff <(echo "$before") <(echo "$after"))"
  [ ! -e "$OPENED" ] || e2e_fail "QUITTER opened an address"
  e2e_log "QUITTER left $(echo "$before" | wc -l) files and folders unchanged"
fi
exit $E2E_STATUS
