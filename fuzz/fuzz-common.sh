# fuzz-common.sh: sourced by scripts/checks/fuzz-smoke.sh and
# fuzz/campaign.sh; builds the fuzz targets, makes their seeds and runs one.
# Needs ROOT (the project folder) and BUILD (the fuzz build folder).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.

orv_fuzz_build() {
  mkdir -p "$BUILD"
  cmake -S "$ROOT/fuzz" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ \
    >"$BUILD/configure.log" 2>&1 ||
    { cat "$BUILD/configure.log"; return 1; }
  cmake --build "$BUILD" -j2 >"$BUILD/build.log" 2>&1 ||
    { grep -E 'error' "$BUILD/build.log" | head -20; return 1; }
}

source "$ROOT/scripts/corpus.sh"

orv_fuzz_seeds() {
  rm -rf "$BUILD/seeds"
  python3 "$ROOT/fuzz/make_seeds.py" "$BUILD/seeds" "$(orv_corpus_dir)"
}

# Where the campaign keeps the corpus it grew, for the next campaign. Not
# in the project: most of it descends from the shared corpus's archives,
# which stay out of the project. ORV_FUZZ_KEPT overrides.
orv_fuzz_kept() {
  echo "${ORV_FUZZ_KEPT:-$BUILD/kept}"
}

orv_fuzz_targets() {
  sed -n 's/^set(ORV_FUZZ_TARGETS \(.*\))/\1/p' "$ROOT/fuzz/targets.cmake"
}

# Largest input per target: the walk must reach the 64000-byte windowed
# directory; streams and length lists need far less.
orv_fuzz_max_len() {
  case $1 in
    directory_walk) echo 80000 ;;
    extract_entry | unix_extract) echo 30000 ;;
    *) echo 20000 ;;
  esac
}

# orv_fuzz_run TARGET WORKDIR [libFuzzer options...]: new inputs go to
# WORKDIR/corpus, findings to WORKDIR/artifacts; the recorded inputs of the
# project and the generated seeds are read only.
orv_fuzz_run() {
  local target=$1 work=$2
  shift 2
  local dirs=() d
  for d in "$(orv_fuzz_kept)/$target" "$ROOT/fuzz/seeds/$target" \
           "$ROOT/fuzz/regressions/$target" "$BUILD/seeds/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  mkdir -p "$work/corpus" "$work/artifacts"
  "$BUILD/fuzz_$target" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(orv_fuzz_max_len "$target")" \
    -dict="$ROOT/fuzz/zip.dict" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "${dirs[@]}"
}
