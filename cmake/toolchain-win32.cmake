# i686 Windows build: the shipping installer. This kernel cannot run it.
set(TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
