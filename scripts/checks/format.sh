#!/bin/bash
# format.sh: the tree is formatted as .clang-format says. Lists each file
# that scripts/format.sh would change, with the first lines it would change.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
source scripts/format-files.sh
command -v clang-format >/dev/null || { echo "clang-format is missing"; exit 1; }
diffs=$(mktemp)
trap 'rm -f "$diffs"' EXIT
status=0
checked=0
while read -r f; do
  checked=$((checked + 1))
  if ! clang-format --style=file "$f" | diff -u "$f" - >"$diffs" 2>&1
  then
    echo "not formatted: $f (run scripts/format.sh)"
    sed -n '3,12p' "$diffs"
    status=1
  fi
done < <(orv_format_files)
echo "$checked files checked"
exit $status
