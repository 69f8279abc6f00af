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
python3 - "$CORPUS" "$E2E_DIR/methods.zip" "$E2E_DIR/expected.tsv" <<'PY'
import csv, os, re, struct, sys, zipfile

corpus, out_zip, out_tsv = sys.argv[1:]
wanted = {0: 2, 1: 2, 2: 1, 3: 1, 4: 1, 5: 2, 8: 2}
implode_variants = {0: 1, 2: 1, 4: 1, 6: 1}  # flag bits 1 and 2
picked = []

def usable(info):
    return (info.filename and not info.flag_bits & 0x9 and not info.is_dir()
            and 0 < info.file_size <= 4_000_000
            and info.compress_size < 0xFFFFFFFF)

rows = list(csv.DictReader(open(os.path.join(corpus, "manifest.tsv")),
                           delimiter="\t"))
for row in rows:
    if not row["file"].lower().endswith(".zip") or "encrypted" in row["flags"]:
        continue
    path = os.path.join(corpus, row["file"])
    try:
        with zipfile.ZipFile(path) as z:
            infos = z.infolist()
    except Exception:
        continue
    for info in infos:
        if not usable(info):
            continue
        m = info.compress_type
        if m == 6:
            bits = info.flag_bits & 6
            if implode_variants.get(bits, 0) > 0:
                implode_variants[bits] -= 1
                picked.append((path, info))
        elif wanted.get(m, 0) > 0:
            wanted[m] -= 1
            picked.append((path, info))

missing = [m for m, n in wanted.items() if n > 0 and m != 0]
missing += ["6 bits %d" % b for b, n in implode_variants.items() if n > 0]
print("entries:", len(picked), "| not found:", missing or "none")

out = bytearray()
central = bytearray()
tsv = []
for i, (path, info) in enumerate(picked):
    raw = open(path, "rb").read()
    at = info.header_offset
    assert raw[at:at + 4] == b"PK\x03\x04"
    version, flags, method = struct.unpack("<HHH", raw[at + 4:at + 10])
    n, m = struct.unpack("<HH", raw[at + 26:at + 30])
    data = raw[at + 30 + n + m:at + 30 + n + m + info.compress_size]
    base = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(info.filename))
    name = "M%d/%02d_%s" % (info.compress_type, i, base[:40])
    y, mo, d, h, mi, s = info.date_time
    dostime = (h << 11) | (mi << 5) | (s // 2)
    dosdate = ((y - 1980) << 9) | (mo << 5) | d
    offset = len(out)
    fixed = struct.pack("<HHHHHIII", version, flags, method, dostime, dosdate,
                        info.CRC, info.compress_size, info.file_size)
    out += b"PK\x03\x04" + fixed + struct.pack("<HH", len(name), 0)
    out += name.encode() + data
    central += (b"PK\x01\x02"
                + struct.pack("<H", info.create_version | (0 << 8)) + fixed
                + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, offset)
                + name.encode())
    tsv.append("%s\t%d\t%08x\t%04d-%02d-%02d %02d:%02d:%02d\t%d\t%s" % (
        name, info.file_size, info.CRC, y, mo, d, h, mi, s - s % 2,
        info.compress_type, os.path.relpath(path, corpus)))
start = len(out)
out += central
out += b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(picked), len(picked),
                                   len(central), start, 0)
open(out_zip, "wb").write(out)
open(out_tsv, "w").write("\n".join(tsv) + "\n")
PY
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
python3 - "$CONTENT" "$E2E_DIR/expected.tsv" <<'PY' || E2E_STATUS=1
import os, sys, time, zlib
content, tsv = sys.argv[1:]
bad = 0
for line in open(tsv):
    name, size, crc, when, method, source = line.rstrip("\n").split("\t")
    path = os.path.join(content, name)
    if not os.path.isfile(path):
        print("FAIL: missing %s (method %s, from %s)" % (name, method, source))
        bad += 1
        continue
    data = open(path, "rb").read()
    got_crc = "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)
    got_time = time.strftime("%Y-%m-%d %H:%M:%S",
                             time.gmtime(os.stat(path).st_mtime))
    if len(data) != int(size) or got_crc != crc or got_time != when:
        print("FAIL: %s (method %s): %d bytes crc %s time %s, expected %s %s %s"
              % (name, method, len(data), got_crc, got_time, size, crc, when))
        bad += 1
print("checked %d entries, %d wrong" % (sum(1 for _ in open(tsv)), bad))
sys.exit(1 if bad else 0)
PY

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
