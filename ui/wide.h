// wide.h: text conversion for the wide (UTF-16) Win32 functions.
//
// Everything the window shows goes through the W functions, so the French
// accents come out right whatever the system's ANSI code page is.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// Converts UTF-8 text to UTF-16. Text that is not valid UTF-8 (a message
// the system gave in its ANSI code page) is read in the ANSI code page.
std::wstring Widen(std::string_view text);

}  // namespace ui
