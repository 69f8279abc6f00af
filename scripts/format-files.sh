# format-files.sh: sourced by scripts/format.sh and scripts/checks/format.sh.
# Lists the C++ sources that .clang-format governs: every tracked or new
# .cpp and .h file of the project (git ignores the build trees).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
orv_format_files() {
  git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
    while read -r f; do [ -f "$f" ] && echo "$f"; done
}
