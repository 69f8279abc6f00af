#!/bin/bash
# fuzz-smoke.sh: builds the libFuzzer targets (clang, ASan, UBSan) and runs
# each one for a short bounded time from its seeds; any crash, sanitizer
# report, leak, timeout or broken property fails the check.
#
# ORV_FUZZ_SECONDS sets the time per target (default 20). The campaign
# (fuzz/campaign.sh) runs the same targets for longer and keeps what grows.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=$ROOT/build/fuzz
SECONDS_EACH=${ORV_FUZZ_SECONDS:-20}
source "$ROOT/fuzz/fuzz-common.sh"

orv_fuzz_build || exit 1
orv_fuzz_seeds || exit 1

status=0
for target in $(orv_fuzz_targets); do
  work=$BUILD/smoke/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== $target (${SECONDS_EACH} s)"
  if orv_fuzz_run "$target" "$work" -max_total_time="$SECONDS_EACH" \
      >"$work/log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/log" |
      tr '\n' ' '; echo
  else
    status=1
    echo "FINDING in $target: see $work/log"
    grep -E 'ERROR|SUMMARY|property violated|Test unit written' "$work/log" |
      head -10
  fi
done
exit $status
