// window.h: the one wrapper of a Win32 window used by every ui class.
//
// A window procedure is a plain function; the trampoline stores the C++
// object in the window at WM_NCCREATE and hands every later message to its
// virtual HandleMessage. It is also the boundary that no C++ exception may
// cross: what a handler throws is caught there and given to the
// application's exception display, so it never unwinds through
// DispatchMessage, which the 32-bit build cannot survive.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

namespace ui {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Handle() const { return hwnd_; }

 protected:
  // Registers a window class of this module once per name; the class's
  // procedure is the trampoline.
  static void RegisterClassOnce(const wchar_t* className, UINT classStyle,
                                HCURSOR cursor, HICON icon);

  // Creates the window; this object receives its messages from
  // WM_NCCREATE on. Returns false when the system refused.
  bool CreateHandle(DWORD exStyle, const wchar_t* className,
                    const wchar_t* text, DWORD style, const RECT& bounds,
                    HWND parent);

  // Destroys the window now (no-op without one); the object stays.
  void DestroyHandle();

  // Every message of the window; the default is DefWindowProcW.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Trampoline(HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam);

  HWND hwnd_ = nullptr;
};

// BeginPaint and EndPaint on every way out of a WM_PAINT handler.
// Paints hwnd's invalid area now and puts it on the screen. Between the
// installation's steps no message is handled, and some window systems keep
// what was painted in a buffer until the thread next looks at its queue: a
// step would then never show. So this looks for a message that is never
// posted, leaving the queue as it is: no input is handled.
void PaintNow(HWND hwnd);

class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { dc_ = BeginPaint(hwnd, &ps_); }
  ~PaintScope() { EndPaint(hwnd_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC Dc() const { return dc_; }
  const RECT& Area() const { return ps_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
};

}  // namespace ui
