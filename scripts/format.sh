#!/bin/bash
# format.sh: formats every C++ source of the project in place with
# .clang-format. scripts/checks/format.sh checks that nothing is left to do.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -eu
cd "$(dirname "$0")/.."
source scripts/format-files.sh
orv_format_files | xargs -r clang-format -i --style=file
