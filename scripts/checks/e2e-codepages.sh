#!/bin/bash
# e2e-codepages.sh: the French texts show their accents whatever the ANSI
# code page. Under 1252 (LC_ALL=fr_FR) and 1251 (LC_ALL=ru_RU) the Ready
# window's "Installation terminée." and "Ecrire à l'auteur" are drawn with
# the very same pixels, and the error box says "Accès au fichier refusé."
# in both; text drawn through the ANSI functions would turn the accented
# letters into Cyrillic ones under 1251. The screenshots stay under
# build/e2e/ for people to look at.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin codepages "$@"
TEMP_UNIX=$(e2e_temp_unix)

for locale in fr_FR ru_RU; do
  acp=$(env LC_ALL=$locale "$WINE64" "$E2E_PROBE" acp </dev/null 2>/dev/null |
    tr -d '\r')
  e2e_log "LC_ALL=$locale: code page $acp"
  case $locale in
    fr_FR) [ "$acp" = 1252 ] || e2e_fail "fr_FR gave code page $acp" ;;
    ru_RU) [ "$acp" = 1251 ] || e2e_fail "ru_RU gave code page $acp" ;;
  esac
  e2e_reset
  if ! e2e_start "$E2E_EXE" LC_ALL=$locale; then
    e2e_fail "$locale: no window"
    continue
  fi
  e2e_pointer_away
  state=$(e2e_state 60)
  [ "$state" = ready ] || e2e_fail "$locale: not ready ($state)"
  shot=$ORV_ROOT/build/e2e/codepage-$acp-ready.png
  e2e_shot "$E2E_DIR/$locale-ready.png"
  convert "$E2E_DIR/$locale-ready.png" \
    -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$shot"
  for box in STATUS MAIL; do
    e2e_crop "$E2E_DIR/$locale-ready.png" $box "$E2E_DIR/$locale-$box.png"
  done
  e2e_click QUITTER
  e2e_wait_exit 15 || e2e_fail "$locale: QUITTER did not end the installer"

  # The error box, through the wide API, and on screen.
  e2e_reset
  mkdir -p "$TEMP_UNIX/Zip.dat"
  if ! e2e_start "$E2E_EXE" LC_ALL=$locale; then
    e2e_fail "$locale: no window"
    continue
  fi
  [ "$(e2e_state 30)" = box ] || e2e_fail "$locale: no message box"
  e2e_box_check "Accès au fichier refusé."
  cp "$E2E_DIR/box.png" "$ORV_ROOT/build/e2e/codepage-$acp-box.png"
  e2e_probe close >/dev/null
  e2e_wait_exit 15 || e2e_fail "$locale: did not close"
  rmdir "$TEMP_UNIX/Zip.dat"
done

for box in STATUS MAIL; do
  differ=$(compare -metric AE "$E2E_DIR/fr_FR-$box.png" \
    "$E2E_DIR/ru_RU-$box.png" null: 2>&1 | cut -d' ' -f1)
  if [ "$differ" = 0 ]; then
    e2e_ok "$box drawn alike under 1252 and 1251"
  else
    e2e_fail "$box differs between 1252 and 1251 ($differ pixels)"
  fi
done
exit $E2E_STATUS
