// form.cpp: the borderless form.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/form.h"

#include "ui/application.h"

namespace ui {

void Form::CreateForm(const wchar_t* className, const wchar_t* text,
                      int clientWidth96, int clientHeight96) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClassOnce(className, 0, LoadCursorW(nullptr, IDC_ARROW),
                    LoadIconW(instance, L"MAINICON"));
  const int width = Scale(clientWidth96);
  const int height = Scale(clientHeight96);
  // A popup window has no frame, so its window and client areas coincide.
  RECT bounds;
  bounds.left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  bounds.top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  bounds.right = bounds.left + width;
  bounds.bottom = bounds.top + height;
  CreateHandle(0, className, text, WS_POPUP | WS_CLIPCHILDREN, bounds, nullptr);
}

void Form::Show() {
  if (!Handle()) return;
  ShowWindow(Handle(), SW_SHOWNORMAL);
  UpdateWindow(Handle());
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      OnEraseBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT: OnPaint(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    default: return Window::HandleMessage(message, wParam, lParam);
  }
}

void Form::OnEraseBackground(HDC dc) {
  if (clearBackground_) return;
  RECT area;
  GetClientRect(Handle(), &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
}

void Form::OnPaint() {
  { PaintScope paint(Handle()); }
  if (onPaint) onPaint();
}

void Form::OnClose() {
  // Closing the main form ends the program, through the loop: the window
  // and what a running handler uses stay until the loop is left.
  if (Application::MainForm() == this)
    Application::Terminate();
  else
    ShowWindow(Handle(), SW_HIDE);
}

}  // namespace ui
