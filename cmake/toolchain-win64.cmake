# x86_64 Windows build; its programs run here under wine64.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
set(TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
