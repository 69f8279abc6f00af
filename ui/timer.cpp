// timer.cpp: WM_TIMER on a message-only window, relayed to onTimer.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/timer.h"

namespace ui {
namespace {

constexpr wchar_t kClassName[] = L"Orvaline.Timer";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

Timer::Timer() {
  RegisterClassOnce(kClassName, 0, nullptr, nullptr);
  CreateHandle(0, kClassName, L"", 0, RECT{0, 0, 0, 0}, HWND_MESSAGE);
}

Timer::~Timer() {
  if (Handle()) KillTimer(Handle(), kTimerId);
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void Timer::SetInterval(unsigned milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void Timer::Update() {
  if (!Handle()) return;
  KillTimer(Handle(), kTimerId);
  if (enabled_ && interval_ > 0)
    SetTimer(Handle(), kTimerId, interval_, nullptr);
}

LRESULT Timer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    if (enabled_ && onTimer) onTimer();
    return 0;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace ui
