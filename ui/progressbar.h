// progressbar.h: the system's progress bar, kept in its segmented look.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

namespace ui {

class ProgressBar {
 public:
  ProgressBar() = default;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();

  // Creates the control on parent: horizontal, segmented, range 0..100,
  // position 0. Visual styles (the version-6 common controls that the
  // manifest asks for) are switched off for this control, which would
  // otherwise draw one smooth bar.
  void Create(HWND parent, const RECT& bounds, int minimum, int maximum);

  void SetPosition(int position);
  int Position() const;

  // Invalidates the control and has it paint now.
  void Repaint();

  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace ui
