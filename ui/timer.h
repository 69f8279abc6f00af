// timer.h: a timer with its own message-only window.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <functional>

#include "ui/window.h"

namespace ui {

class Timer : public Window {
 public:
  Timer();
  ~Timer() override;

  // Enabling a timer that already runs leaves its countdown alone.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  // Milliseconds between ticks; a running timer starts counting anew.
  void SetInterval(unsigned milliseconds);

  std::function<void()> onTimer;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Update();

  unsigned interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace ui
