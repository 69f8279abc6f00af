#!/bin/bash
# campaign.sh: the long fuzzing campaign. Runs the targets two at a time
# (one per core), each for MINUTES, starting from the corpus the previous
# campaign kept (build/fuzz/kept/<target>/, or ORV_FUZZ_KEPT), and afterwards
# merges what grew back into that folder, minimised, so the next campaign
# goes on from there.
#
#   fuzz/campaign.sh MINUTES [TARGET...]      (default: every target)
#
# Prints one line of figures per target (executions, coverage, features,
# corpus, findings) and keeps the full logs and any finding under
# build/fuzz/campaign/<target>/. A finding belongs in fuzz/regressions/.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$ROOT/build/fuzz
source "$ROOT/fuzz/fuzz-common.sh"

minutes=${1:?usage: fuzz/campaign.sh MINUTES [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} = 0 ] && read -r -a targets <<<"$(orv_fuzz_targets)"

orv_fuzz_build || exit 1
orv_fuzz_seeds || exit 1

run_one() {  # run_one TARGET
  local target=$1 work=$BUILD/campaign/$1
  rm -rf "$work"
  mkdir -p "$work"
  local start end
  start=$(date +%s)
  orv_fuzz_run "$target" "$work" -max_total_time=$((minutes * 60)) \
    >"$work/log" 2>&1
  echo $? >"$work/rc"
  end=$(date +%s)
  echo $((end - start)) >"$work/seconds"
}

# Two at a time.
i=0
while [ $i -lt ${#targets[@]} ]; do
  run_one "${targets[$i]}" &
  if [ $((i + 1)) -lt ${#targets[@]} ]; then
    run_one "${targets[$((i + 1))]}" &
  fi
  wait
  i=$((i + 2))
done

status=0
for target in "${targets[@]}"; do
  work=$BUILD/campaign/$target
  kept=$(orv_fuzz_kept)/$target
  # Keep the inputs that add coverage, old and new, and nothing else.
  mkdir -p "$kept" "$work/merged"
  "$BUILD/fuzz_$target" -merge=1 -max_len="$(orv_fuzz_max_len "$target")" \
    "$work/merged" "$kept" "$work/corpus" >"$work/merge.log" 2>&1
  if [ -n "$(ls -A "$work/merged")" ]; then
    rm -rf "$kept"
    mv "$work/merged" "$kept"
  fi
  findings=$(ls "$work/artifacts" 2>/dev/null | wc -l)
  last=$(grep -E '^#[0-9]+' "$work/log" | tail -1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  printf '%s: %s s, %s executions, %s | %s, findings %s, kept %s (%s)\n' \
    "$target" "$(cat "$work/seconds")" "${execs:-?}" \
    "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+')" \
    "$(echo "$last" | grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*')" \
    "$findings" "$(ls "$kept" | wc -l)" "$(du -sh "$kept" | cut -f1)"
  if [ "$(cat "$work/rc")" != 0 ] || [ "$findings" != 0 ]; then
    status=1
    grep -E 'ERROR|SUMMARY|property violated' "$work/log" | head -5
  fi
done
exit $status
