#!/bin/bash
# e2e-methods.sh: an installer whose package holds entries of every method
# (stored, shrunk, reduced 1 to 4, imploded in the variants the corpus has,
# deflated), taken raw from the archives of ../shared/corpus and put
# together here,
# installs each of them under wine64 byte for byte: size, CRC-32 (computed
# here, not by the engine) and time of every file as the central directory
# gives them, and the same bytes as Info-ZIP unzip for the methods it
# supports. Skipped when the corpus is absent.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/corpus.sh"
CORPUS=$(orv_corpus_dir)
if [ ! -f "$CORPUS/manifest.tsv" ]; then
  echo "skipped: no shared corpus"
  exit 77
fi
source "$(dirname "$0")/../e2e-lib.sh"
e2e_begin methods "$@"

# ---- The package: a few entries of each method, copied raw ----------------
python3 "$ORV_ROOT/scripts/checks/e2e-methods.py" package "$CORPUS" "$E2E_DIR/methods.zip" "$E2E_DIR/expected.tsv"
[ -s "$E2E_DIR/methods.zip" ] || { e2e_fail "no package"; exit 1; }
cut -f1,2,5,6 "$E2E_DIR/expected.tsv" | sed 's/^/   /'
methods=$(cut -f5 "$E2E_DIR/expected.tsv" | sort -u | tr '\n' ' ')
e2e_log "methods in the package: $methods"
for m in 0 1 2 3 4 5 6 8; do
  echo " $methods" | grep -q " $m " ||
    e2e_fail "no entry of method $m in the corpus"
done

exe=$(e2e_variant methods "$E2E_DIR/methods.zip") || exit 1
e2e_start "$exe" || { e2e_fail "no window"; exit 1; }
e2e_pointer_away
state=$(e2e_state 120)
if [ "$state" = box ]; then
  e2e_fail "the installation failed: $(e2e_probe msgbox 1000 | head -1)"
elif [ "$state" != ready ]; then
  e2e_fail "not ready ($state)"
fi
e2e_shot "$E2E_DIR/ready.png"
e2e_click QUITTER
e2e_wait_exit 15 || e2e_fail "QUITTER did not end the installer"

# Every file as the central directory says: size, CRC-32, time.
CONTENT=$(e2e_content)
python3 "$ORV_ROOT/scripts/checks/e2e-methods.py" verify "$CONTENT" "$E2E_DIR/expected.tsv" || E2E_STATUS=1

# The same bytes as unzip, for what unzip extracts (it has no reduce).
mkdir -p "$E2E_DIR/unzip"
unzip -qq -o "$E2E_DIR/methods.zip" -d "$E2E_DIR/unzip" >/dev/null 2>&1
compared=0
while IFS= read -r -d '' f; do
  rel=${f#"$E2E_DIR/unzip/"}
  cmp -s "$f" "$CONTENT/$rel" || e2e_fail "differs from unzip: $rel"
  compared=$((compared + 1))
done < <(find "$E2E_DIR/unzip" -type f -print0)
e2e_log "$compared files compared with unzip's"
[ "$compared" -gt 0 ] || e2e_fail "unzip extracted nothing to compare"
exit $E2E_STATUS
