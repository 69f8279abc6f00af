# i686 Windows build: the shipping installer. It runs here under wine64,
# its 32-bit side emulated by qemu-user (scripts/deps.sh sets that up).
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set(TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
