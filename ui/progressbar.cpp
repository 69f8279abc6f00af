// progressbar.cpp: the common progress bar control.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/progressbar.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "ui/window.h"

namespace ui {

ProgressBar::~ProgressBar() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void ProgressBar::Create(HWND parent, const RECT& bounds, int minimum,
                         int maximum) {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&init);
  // The classic control sits in a thin sunken edge.
  hwnd_ =
      CreateWindowExW(WS_EX_STATICEDGE, PROGRESS_CLASSW, L"",
                      WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                      bounds.right - bounds.left, bounds.bottom - bounds.top,
                      parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return;
  // Switch visual styles off for this control so that it keeps its blocks.
  // Empty names are the usual way; a system that refuses them (Wine, which
  // themes even the version-5 controls) takes a class name that matches
  // no theme class instead. On a system without styles this changes
  // nothing.
  if (FAILED(SetWindowTheme(hwnd_, L"", L"")))
    SetWindowTheme(hwnd_, L" ", L" ");
  // Styles on or off change the edge; lay the frame out again.
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, exStyle | WS_EX_STATICEDGE);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   SWP_FRAMECHANGED);
  SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
               static_cast<LPARAM>(maximum));
  SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(minimum), 0);
}

void ProgressBar::SetPosition(int position) {
  if (hwnd_) SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int ProgressBar::Position() const {
  return hwnd_ ? static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0)) : 0;
}

void ProgressBar::Repaint() {
  if (!hwnd_) return;
  InvalidateRect(hwnd_, nullptr, TRUE);
  PaintNow(hwnd_);
}

}  // namespace ui
