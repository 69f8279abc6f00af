// dpi.h: layout in 96-DPI units and the one place where it is scaled.
//
// The window is designed at 96 dots per inch. The process declares itself
// DPI aware, so on a screen of another resolution the system does not
// stretch its bitmap: every position, size and font height goes through
// these helpers instead, once, when the controls are created.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

namespace ui {

// A rectangle in 96-DPI units: left, top, width, height.
struct Rect96 {
  int left;
  int top;
  int width;
  int height;
};

// Reads the screen's resolution once (LOGPIXELSY of the screen).
void ReadScreenDpi();

// The resolution read by ReadScreenDpi (96 until then).
int ScreenDpi();

// Scales a length or coordinate from 96-DPI units to pixels.
int Scale(int units96);

// Scales a rectangle by its edges rather than by its size, so controls that
// touch at 96 DPI still touch after rounding.
RECT ScaleRect(const Rect96& rect);

// A font's character height in pixels at 96 DPI, as the lfHeight that asks
// for that character height at the screen's resolution (negative: the
// character height, not the cell height).
int FontHeight(int pixels96);

}  // namespace ui
