# registry.sh: sourced by ./test. Every flavour and check ./test can run,
# with what each needs (the needs' packages are in scripts/deps.sh).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#
# One entry a line: NAME|NEEDS|WHAT. A flavour builds its CMake preset and
# runs its suites; a check is scripts/checks/NAME.sh, run on its own (it
# builds what it uses), whose exit status is its verdict: 0 passed, 77
# skipped (the reason on its last line), anything else failed. The order
# is the order of a full run.
ORV_FLAVOUR_TABLE="\
host|build gtest display peers trace bench|Linux g++: portable code, unit and corpus tests
host-asan|build gtest display peers trace|the host suites under AddressSanitizer and UBSan
win64|build mingw wine display peers|x86_64 mingw, every suite under wine64
win32|build mingw wine display screen peers ocr lnk win32|i686 mingw, the shipping installer, under wine64 with its 32-bit side emulated: width-sensitive suites, decoders, installation end to end"

ORV_CHECK_TABLE="\
art|build icons|the committed logo and icon keep the sizes and colours the window is laid out for
e2e-abortkey|e2e|the engine's abort key stops an extraction under Xvfb
e2e-buttons|e2e|what each button of the Ready window does
e2e-clicks|e2e|a click on a greyed button never acts, not even later
e2e-codepages|e2e|the French texts keep their accents under code pages 1252 and 1251
e2e-dpi|e2e|the window scales its whole layout at 144 dots per inch
e2e-failures|e2e|each failure of the installation shows its box and leaves the window Failed
e2e-install|e2e|the installation itself: every file byte for byte, the shortcuts
e2e-instances|e2e|one copy of the installer at a time
e2e-large|e2e|a long installation stays painted and unmoved by clicks and keys
e2e-links|e2e|links planted at the installer's names are replaced, never written through
e2e-methods|e2e corpus|a package of every method installs byte for byte
e2e-tempfolder|e2e|without a temporary folder, Zip.dat goes to the current one
e2e-texts|e2e|the window's texts and fonts read back by OCR
e2e-timing|e2e|when the installation starts and how its progress moves
e2e-window|e2e|the window's layout, colours and animation on screenshots
engine-vs-unzip|build peers|archives made by real tools: unpack agrees with Info-ZIP unzip
format|lint|the tree is formatted as .clang-format says
fuzz-smoke|build fuzz|the fuzz targets run briefly from their seeds, with sanitizers
legacy-vs-oracles|build peers corpus|shrunk, reduced and imploded corpus entries agree with the other tools
resources|build mingw icons peers|the 32-bit installer carries the 64-bit one's resources
shortcuts|build mingw wine display lnk|the shortcuts the suite writes, read back with lnkinfo
static|build gtest mingw lint|cppcheck and clang-tidy over the project's own code
unpack-extract|build peers|unpack's extraction mode: paths, messages, times, permissions, links
unpack-package|build package|cmake --install and the Debian package of unpack
unpack-shapes|build|unpack on archives of the shapes other writers make
unpack-tool|build peers trace tmux|unpack as people use it, judged by the peers
valgrind-corpus|build valgrind corpus|memcheck over unpack for every corpus archive
wine-prefix|build|the Wine prefix is used only once its creation has finished
world-archives|build peers package network|archives nobody here made, read by unpack as by the peers"

# The groups a name may also give: extra is every check.
ORV_GROUP_TABLE="\
extra|every check above, one after the other"

# orv_names TABLE: the names of a table, one a line.
orv_names() { printf '%s\n' "$1" | cut -d'|' -f1; }

# orv_entry TABLE NAME: the entry's line, or nothing.
orv_entry() { printf '%s\n' "$1" | grep -m1 "^$2|"; }

# orv_needs NAME...: the needs of the flavours and checks named, each once.
orv_needs() {
  local name line
  for name in "$@"; do
    line=$(orv_entry "$ORV_FLAVOUR_TABLE" "$name")
    [ -n "$line" ] || line=$(orv_entry "$ORV_CHECK_TABLE" "$name")
    printf '%s\n' "$line" | cut -d'|' -f2 | tr ' ' '\n'
  done | awk 'NF && !seen[$0]++' | tr '\n' ' '
}
