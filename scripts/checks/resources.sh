#!/bin/bash
# resources.sh: the 32-bit installer (the one users get, never run here)
# carries the same resources as the 64-bit one that the tests run, the
# package archive byte for byte included, and the version of project() in
# CMakeLists.txt in its version record and its manifest.
#
# Compares build/win{32,64}/app/Orvaline.exe when both exist; until then a
# small program linked with each build's compiled resources stands in.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WORK=$ROOT/build/checks/resources
rm -rf "$WORK"
mkdir -p "$WORK"

declare -A TRIPLE=([win32]=i686-w64-mingw32 [win64]=x86_64-w64-mingw32)

ensure_resources() {  # PRESET: builds the resource object when it is missing
  local preset=$1
  [ -f "build/$preset/CMakeCache.txt" ] ||
    cmake --preset "$preset" >"$WORK/configure-$preset.log" 2>&1
  cmake --build --preset "$preset" --target orv_resources \
    >"$WORK/build-$preset.log" 2>&1
}

EXES=()
if [ -f build/win32/app/Orvaline.exe ] && [ -f build/win64/app/Orvaline.exe ]
then
  for preset in win32 win64; do
    ensure_resources "$preset"   # for the archive the build zipped
    EXES+=("build/$preset/app/Orvaline.exe")
  done
else
  printf 'int main(void) { return 0; }\n' >"$WORK/probe.c"
  for preset in win32 win64; do
    ensure_resources "$preset"
    obj=build/$preset/res/CMakeFiles/orv_resources.dir/installer.rc.res
    "${TRIPLE[$preset]}-gcc-posix" -static "$WORK/probe.c" "$obj" \
      -o "$WORK/probe-$preset.exe"
    EXES+=("$WORK/probe-$preset.exe")
  done
fi

status=0
fail() { echo "FAIL: $*"; status=1; }

for i in 0 1; do
  preset=$([ $i = 0 ] && echo win32 || echo win64)
  exe=${EXES[$i]}
  echo "$preset: $exe"
  "${TRIPLE[$preset]}-objdump" -h "$exe" | grep -q ' \.rsrc ' ||
    fail "$exe has no .rsrc section"
  # Offsets differ between the two layouts; type, name, language and size
  # must not.
  wrestool -l "$exe" | sed -E 's/offset=0x[0-9a-f]+ //' | sort \
    >"$WORK/list-$preset.txt"
  cat "$WORK/list-$preset.txt"
done
cmp -s "$WORK/list-win32.txt" "$WORK/list-win64.txt" ||
  fail "the two builds list different resources"

# Every resource the installer loads is there.
for want in "--type='ZIP' --name=1 " "--type='GIF' --name=2 " \
            "--type=14 --name='MAINICON' " "--type=24 --name=1 "; do
  grep -qF -- "$want" "$WORK/list-win32.txt" || fail "missing: $want"
done

# Each resource, extracted raw, has the same bytes in both builds.
n=0
while IFS= read -r line; do
  args=${line%% \[*}
  for i in 0 1; do
    eval "wrestool -x --raw $args \"\${EXES[$i]}\"" >"$WORK/res-$n-$i.bin"
  done
  cmp -s "$WORK/res-$n-0.bin" "$WORK/res-$n-1.bin" ||
    fail "resource $args differs between the builds"
  [ -s "$WORK/res-$n-0.bin" ] || fail "resource $args is empty"
  case $args in
    *"--type='ZIP' --name=1 "*) cp "$WORK/res-$n-0.bin" "$WORK/package.zip" ;;
  esac
  n=$((n + 1))
done <"$WORK/list-win32.txt"
echo "$n resources compared"

# The package is the archive each build zipped, and the builds zipped the
# same bytes from the same files.
cmp build/win32/res/Orvaline.zip build/win64/res/Orvaline.zip ||
  fail "the builds zipped different archives"
cmp "$WORK/package.zip" build/win64/res/Orvaline.zip ||
  fail "resource ZIP 1 is not the built archive"
unzip -tq "$WORK/package.zip" || fail "the embedded archive does not test"
echo "package: $(stat -c %s "$WORK/package.zip") bytes," \
  "sha256 $(sha256sum <"$WORK/package.zip" | cut -c1-16)"

# The version: project()'s, the version record's fixed numbers (after the
# record's 6-byte header and its key "VS_VERSION_INFO", 40 bytes in, the
# signature 0xFEEF04BD, then the file and product versions as 16-bit
# halves, low half first) and texts, and the manifest's assembly version.
project=$(sed -n 's/^project(Orvaline VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$project" ] || fail "no version in project()"
want=$project.0
wrestool -x --raw --type=16 "${EXES[0]}" >"$WORK/version.bin"
read -r sig_low sig_high _ _ fv_minor fv_major fv_rev fv_patch \
        pv_minor pv_major pv_rev pv_patch \
  <<<"$(od -An -v -tu2 -j 40 -N 24 "$WORK/version.bin" | tr -s ' \n' ' ')"
[ "$sig_low.$sig_high" = "1213.65263" ] ||
  fail "no fixed version information in the version record"
fixed_file=$fv_major.$fv_minor.$fv_patch.$fv_rev
fixed_product=$pv_major.$pv_minor.$pv_patch.$pv_rev
texts=$(strings -el "$WORK/version.bin")
text() { grep -x -A1 -- "$1" <<<"$texts" | sed -n 2p; }
manifest=$(wrestool -x --raw --type=24 "${EXES[0]}" |
  sed -n 's/.*name="Orvaline.Installer" version="\([0-9.]*\)".*/\1/p')
echo "version: project() $project, record $fixed_file/$fixed_product" \
  "\"$(text FileVersion)\" \"$(text ProductVersion)\", manifest $manifest"
for got in "$fixed_file" "$fixed_product" "$(text FileVersion)" "$manifest"; do
  [ "$got" = "$want" ] || fail "version $got where project() gives $want"
done
[ "$(text ProductVersion)" = "$project" ] ||
  fail "ProductVersion $(text ProductVersion), not $project"
exit $status
