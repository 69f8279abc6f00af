// abort_key.cpp: one entry extracted with no progress window and an abort
// key, as a caller of the engine other than the installer may ask, for the
// end-to-end check of the key (scripts/checks/e2e-abortkey.sh).
//
//   abort-key ARCHIVE OUTPUT KEY   extracts the archive's first entry (its
//                                  local header at offset 0) into OUTPUT,
//                                  KEY the virtual-key code that, held
//                                  down, asks for abort; prints the result
//
// The key's state comes from the window system: a program with no window of
// its own never receives the key events that keep that state, so this one
// shows a small window, which the check gives the keyboard focus to.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "unzip/unzip.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: abort-key ARCHIVE OUTPUT KEY\n", stderr);
    return 2;
  }
  const HWND window = CreateWindowExW(
      0, L"STATIC", L"Orvaline abort key", WS_POPUP | WS_VISIBLE | WS_BORDER,
      10, 10, 200, 60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(window);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  std::printf("window shown\n");
  std::fflush(stdout);
  const auto key = static_cast<int16_t>(std::atoi(argv[3]));
  const int result = unzip::ExtractEntry(argv[1], argv[2], 0, 0, 0, key);
  std::printf("result %d\n", result);
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
