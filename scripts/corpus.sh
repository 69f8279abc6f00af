# corpus.sh: sourced by the checks and the fuzz scripts; needs ROOT.
# The shared corpus: beside the checkout, or beside the folder that holds a
# worktree (as the build finds it); ORV_SHARED_DIR overrides. Prints the
# corpus folder, which may not exist.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
orv_corpus_dir() {
  local shared
  if [ -n "${ORV_SHARED_DIR:-}" ]; then shared=$ORV_SHARED_DIR
  elif [ -d "$ROOT/../shared" ]; then shared=$ROOT/../shared
  else shared=$ROOT/../../shared; fi
  echo "$shared/corpus"
}
