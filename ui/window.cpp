// window.cpp: the window trampoline and the exception boundary.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/window.h"

#include "ui/application.h"

namespace ui {

Window::~Window() { DestroyHandle(); }

void Window::RegisterClassOnce(const wchar_t* className, UINT classStyle,
                               HCURSOR cursor, HICON icon) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, className, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = classStyle;
  wc.lpfnWndProc = &Window::Trampoline;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.hIcon = icon;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

bool Window::CreateHandle(DWORD exStyle, const wchar_t* className,
                          const wchar_t* text, DWORD style, const RECT& bounds,
                          HWND parent) {
  // The trampoline keeps the handle from WM_NCCREATE and drops it at
  // WM_NCDESTROY, so a creation refused after the first has none left.
  const HWND made =
      CreateWindowExW(exStyle, className, text, style, bounds.left, bounds.top,
                      bounds.right - bounds.left, bounds.bottom - bounds.top,
                      parent, nullptr, GetModuleHandleW(nullptr), this);
  return made != nullptr && hwnd_ == made;
}

void Window::DestroyHandle() {
  if (!hwnd_) return;
  // Detach first: while the window goes, its messages must not reach an
  // object that is being destroyed.
  const HWND hwnd = hwnd_;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::Trampoline(HWND hwnd, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (...) {
    // A paint that failed before it validated its area would come back
    // forever.
    if (message == WM_PAINT) ValidateRect(hwnd, nullptr);
    Application::HandleException(std::current_exception());
    return 0;
  }
}

void PaintNow(HWND hwnd) {
  // A message number of the application's range that nothing here posts.
  constexpr UINT kNeverPosted = WM_APP + 0x3FFF;
  UpdateWindow(hwnd);
  MSG none;
  PeekMessageW(&none, nullptr, kNeverPosted, kNeverPosted,
               PM_NOREMOVE | PM_NOYIELD);
}

}  // namespace ui
