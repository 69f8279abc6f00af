// dpi.cpp: scaling of 96-DPI layout units to the screen's resolution.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/dpi.h"

namespace ui {
namespace {

constexpr int kDesignDpi = 96;
int g_dpi = kDesignDpi;

}  // namespace

void ReadScreenDpi() {
  const HDC screen = GetDC(nullptr);
  if (!screen) return;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi > 0) g_dpi = dpi;
}

int ScreenDpi() { return g_dpi; }

int Scale(int units96) { return MulDiv(units96, g_dpi, kDesignDpi); }

RECT ScaleRect(const Rect96& rect) {
  RECT r;
  r.left = Scale(rect.left);
  r.top = Scale(rect.top);
  r.right = Scale(rect.left + rect.width);
  r.bottom = Scale(rect.top + rect.height);
  return r;
}

int FontHeight(int pixels96) { return -Scale(pixels96); }

}  // namespace ui
