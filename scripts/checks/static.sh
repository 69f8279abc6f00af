#!/bin/bash
# static.sh: cppcheck and clang-tidy over the project's own code; any
# warning fails the check.
#
# The chosen checks find real faults in code of this kind (reads past a
# buffer, lost results, narrowing into the fixed-width record fields, leaks
# on early returns) without style noise. Test suites are left out: the
# GoogleTest macros drown the signal.
#
# What each tool sees:
# - the portable code (platform/posix, text, archive, unzip, tools): both
#   tools, as the host build compiles it;
# - the Windows-only code (platform/win32, app, ui, shell): both tools, as
#   the win64 build compiles it (its compile commands, with _WIN32 and
#   _WIN64 defined for cppcheck, which does not know the cross compiler's
#   own macros, and cppcheck's description of the Win32 API in place of the
#   system headers). Without the mingw compiler the win64 build cannot be
#   configured: the check then fails rather than pass on half the code.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set -u
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
OUT=$ROOT/build/static
mkdir -p "$OUT"
status=0

# Sources of the project, tests and the fuzz harness excluded: the portable
# code as the host builds it, the Windows-only code as win64 builds it.
host_dirs="platform/posix|text|archive|unzip|tools"
win_dirs="platform/win32|app|ui|shell"

# Configure (cheap when done) so the compile commands list today's files.
cmake --preset host >"$OUT/configure-host.log" 2>&1 ||
  { echo "cannot configure the host build"; exit 1; }

# Compile database restricted to the files under DIRS (an alternation of
# folders relative to the root); prints the files kept.
filter_db() {  # filter_db IN OUT DIRS
  python3 "$ROOT/scripts/checks/static.py" "$1" "$2" "$ROOT" "$3"
}

host_files=$(filter_db build/host/compile_commands.json "$OUT/host" \
                       "$host_dirs")

# The Windows-only code as the win64 build compiles it, parsed by clang for
# the mingw target with mingw's C++ headers (not gcc's own intrinsics).
cmake --preset win64 >"$OUT/configure-win64.log" 2>&1 ||
  { echo "cannot configure the win64 build (log: $OUT/configure-win64.log)"
    exit 1; }
win_files=$(filter_db build/win64/compile_commands.json "$OUT/win64" \
                      "$win_dirs")
if [ -z "$win_files" ]; then
  echo "the win64 compile commands list no Windows-only file"; exit 1
fi
win_args=(--extra-arg-before=--target=x86_64-w64-mingw32
          --extra-arg=-nostdinc++)
for d in $(x86_64-w64-mingw32-g++-posix -E -x c++ -v /dev/null 2>&1 |
           sed -n '/search starts here/,/End of search/p' | grep '^ /' |
           grep -v -E '/include(-fixed)?$'); do
  win_args+=("--extra-arg-before=-isystem$d")
done

# ---- cppcheck ---------------------------------------------------------------
# Portable code with its real include paths; Windows code alone with _WIN32.
# Findings of cppcheck 2.10 that are wrong, each checked by hand:
# - unreduce.cpp: the symbol is assigned on both branches of an if/else
#   just before its use (uninitvar);
# - unshrink.cpp: memcpy fills a local before it is read (uninitvar), and
#   a pointer plus a ptrdiff_t{2} product is taken for an integer
#   (CastIntegerToAddressAtReturn).
cppcheck_false_positives=(
  "--suppress=uninitvar:$ROOT/unzip/unreduce.cpp"
  "--suppress=uninitvar:$ROOT/unzip/unshrink.cpp"
  "--suppress=CastIntegerToAddressAtReturn:$ROOT/unzip/unshrink.cpp"
)
echo "== cppcheck"
# cppcheck_db NAME ARGS...: cppcheck over build database NAME (as filtered
# into $OUT/NAME); any message fails the check.
cppcheck_db() {
  local db=$1 log=$OUT/cppcheck-$1.log rc=0; shift
  cppcheck --quiet --std=c++20 --language=c++ --error-exitcode=1 \
    --enable=warning,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem "$@" \
    --template='{file}:{line}: {severity} ({id}): {message}' \
    -I "$ROOT" --project="$OUT/$db/compile_commands.json" \
    --cppcheck-build-dir="$OUT/$db" 2>"$log" || rc=$?
  cat "$log"
  if [ $rc != 0 ] || [ -s "$log" ]; then status=1; fi
}
cppcheck_db host "${cppcheck_false_positives[@]}"
cppcheck_db win64 --library=windows -D_WIN32 -D_WIN64
echo "   cppcheck: $(echo "$host_files" | grep -c .) portable and" \
     "$(echo "$win_files" | grep -c .) Windows-only files"

# ---- clang-tidy ------------------------------------------------------------
# Left out: easily-swappable-parameters and narrowing-conversions (the
# fixed-width record fields make both fire on every line of the engine);
# no-int-to-ptr (the platform layer carries handles as integers on purpose);
# unnecessary-value-param (it flags the window code's start-up hooks, taken
# by value once per run; the engine passes nothing heavy by value).
checks='-*,bugprone-*,-bugprone-easily-swappable-parameters,'
checks+='-bugprone-narrowing-conversions,'
checks+='clang-analyzer-core.*,clang-analyzer-cplusplus.*,'
checks+='clang-analyzer-deadcode.*,clang-analyzer-security.*,'
checks+='clang-analyzer-unix.*,clang-analyzer-optin.portability.*,'
checks+='cert-err34-c,cert-flp30-c,cert-msc30-c,cert-str34-c,'
checks+='misc-redundant-expression,'
checks+='misc-unused-parameters,misc-definitions-in-headers,'
checks+='performance-*,-performance-no-int-to-ptr,'
checks+='-performance-unnecessary-value-param,portability-*'
echo "== clang-tidy"
tidy_log=$OUT/clang-tidy.log
: >"$tidy_log"
# Two files at a time: the machine has two cores.
echo "$host_files" | xargs -r -P 2 -n 1 clang-tidy --quiet \
  -p "$OUT/host" --checks="$checks" --warnings-as-errors='*' \
  --header-filter="^$ROOT/(platform|text|archive|unzip|tools)/" \
  >>"$tidy_log" 2>&1 || status=1
echo "$win_files" | xargs -r -P 2 -n 1 clang-tidy --quiet \
  -p "$OUT/win64" --checks="$checks" --warnings-as-errors='*' \
  "${win_args[@]}" \
  --header-filter="^$ROOT/(platform|app|ui|shell)/" \
  >>"$tidy_log" 2>&1 || status=1
grep -E 'warning:|error:' "$tidy_log" && status=1

if [ $status = 0 ]; then echo "static checks clean"; fi
exit $status
