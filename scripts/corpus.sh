# corpus.sh: sourced by the checks and the fuzz scripts, and run by the
# bench; needs ROOT. The one place that says where the shared corpus is.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#
# ORV_SHARED_DIR names the folder that holds corpus/ (set but empty: there
# is no corpus, as when a check's clean skip is tried); unset, it is
# ../shared beside the checkout, or beside the folder that holds a worktree
# (as the build finds it). The suites read the same variable.

# orv_corpus_dir: prints the corpus folder, or nothing when there is none.
orv_corpus_dir() {
  local shared
  if [ -n "${ORV_SHARED_DIR+set}" ]; then shared=$ORV_SHARED_DIR
  elif [ -d "$ROOT/../shared" ]; then shared=$ROOT/../shared
  else shared=$ROOT/../../shared; fi
  if [ -n "$shared" ] && [ -d "$shared/corpus" ]; then echo "$shared/corpus"; fi
  return 0
}
