// form.h: a borderless top-level window, centred on the screen.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <functional>

#include "ui/dpi.h"
#include "ui/window.h"

namespace ui {

class Form : public Window {
 public:
  Form() = default;

  // Shows the window (the application does it for its main form).
  void Show();

  // With a clear background the form leaves its area alone when it is
  // uncovered (its panel covers it); otherwise it fills it with its face.
  void SetClearBackground(bool clear) { clearBackground_ = clear; }

  // The form's paint event, after the system has validated its area.
  std::function<void()> onPaint;

 protected:
  // Creates the window: no caption, no border, no system menu, its client
  // area clientWidth96 x clientHeight96 in 96-DPI units, centred on the
  // screen. The text shows only in the task bar.
  void CreateForm(const wchar_t* className, const wchar_t* text,
                  int clientWidth96, int clientHeight96);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnEraseBackground(HDC dc);
  void OnPaint();
  void OnClose();

  bool clearBackground_ = false;
};

}  // namespace ui
