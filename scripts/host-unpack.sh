# host-unpack.sh: sourced by the checks that run tools/unpack; needs ROOT.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.

# orv_build_unpack [LOG]: builds unpack in the host preset (that target
# alone, its output to LOG or nowhere) and sets UNPACK to it; says so and
# fails when it cannot.
orv_build_unpack() {
  local log=${1:-/dev/null}
  UNPACK=$ROOT/build/host/tools/unpack
  cmake --preset host >/dev/null 2>&1 &&
    cmake --build --preset host --target unpack >"$log" 2>&1 ||
    { echo "cannot build unpack${1:+ (log: $1)}"; return 1; }
}

# orv_unpack_check NAME: the start of a check of unpack that takes corpus
# rows when it can: WORK (build/check-NAME), CORPUS (empty, and said, when
# there is no corpus) and UNPACK built.
orv_unpack_check() {
  source "$ROOT/scripts/corpus.sh"
  WORK=$ROOT/build/check-$1
  CORPUS=$(orv_corpus_dir)
  [ -n "$CORPUS" ] || echo "no shared corpus: corpus rows skipped"
  orv_build_unpack
}
