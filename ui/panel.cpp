// panel.cpp: painting and mouse routing for the windowless controls.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/panel.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace ui {
namespace {

constexpr wchar_t kClassName[] = L"Orvaline.Panel";

void Fill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
}

// A raised bevel of the given width along the edges of area: light on the
// top and left, shadow on the right and bottom (the shadow owns the
// top-right and bottom-left corner pixels).
void DrawRaisedBevel(HDC dc, RECT area, int width) {
  const HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  const HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  // Each pass draws one ring and then shrinks area by a pixel on every side. For example, width 2
  // on a 100x50 client draws rings over 0..100 x 0..50 and 1..99 x 1..49.
  for (int k = 0; k < width; ++k) {
    // This stops once the area is under 2 pixels in either direction, so a bevel wider than half
    // the area draws fewer rings instead of inverted strips.
    if (area.right - area.left < 2 || area.bottom - area.top < 2) break;
    Fill(dc, area.left, area.top, area.right - 1, area.top + 1, light);
    Fill(dc, area.left, area.top, area.left + 1, area.bottom - 1, light);
    // The shadow strips span the full height and width and are drawn after the light ones, so they
    // overwrite the light at the top-right and bottom-left corners.
    Fill(dc, area.right - 1, area.top, area.right, area.bottom, shadow);
    Fill(dc, area.left, area.bottom - 1, area.right, area.bottom, shadow);
    InflateRect(&area, -1, -1);
  }
}

}  // namespace

// ---- GraphicControl --------------------------------------------------------

GraphicControl::~GraphicControl() {
  // Unlinking here keeps the panel's list, hover_ and held_ from pointing at a destroyed control.
  if (parent_) parent_->Remove(this);
}

void GraphicControl::Place(Panel* parent, const RECT& bounds) {
  // Only a change of panel re-registers the control. Moving it on the same panel keeps its place
  // in the painting order.
  if (parent_ != parent) {
    if (parent_) parent_->Remove(this);
    parent_ = parent;
    if (parent_) parent_->Add(this);
  }
  bounds_ = bounds;
  Invalidate();
}

void GraphicControl::SetSize(int width, int height) {
  // Invalidating both before and after the resize covers the old and new areas, so shrinking
  // repaints the pixels the control leaves behind.
  Invalidate();
  bounds_.right = bounds_.left + width;
  bounds_.bottom = bounds_.top + height;
  Invalidate();
}

void GraphicControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

void GraphicControl::Invalidate() {
  if (parent_) parent_->InvalidateArea(bounds_);
}

void GraphicControl::Repaint() {
  Invalidate();
  if (parent_) parent_->UpdateNow();
}

// ---- Panel -----------------------------------------------------------------

Panel::~Panel() {
  // Clearing each back pointer lets a control destroyed after its panel skip Remove on a panel
  // that is gone.
  for (GraphicControl* control : controls_) control->parent_ = nullptr;
}

void Panel::Create(HWND parent, const RECT& bounds, COLORREF face,
                   int bevelWidth) {
  face_ = face;
  bevelWidth_ = bevelWidth;
  RegisterClassOnce(kClassName, 0, LoadCursorW(nullptr, IDC_ARROW), nullptr);
  CreateHandle(0, kClassName, L"",
               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
               bounds, parent);
}

// Appending puts a later control above earlier ones, both when painting and when hit testing.
void Panel::Add(GraphicControl* control) { controls_.push_back(control); }

void Panel::Remove(GraphicControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control),
                  controls_.end());
  // Forgetting the control here keeps mouse routing from calling into it after removal.
  if (hover_ == control) hover_ = nullptr;
  if (held_ == control) held_ = nullptr;
}

void Panel::InvalidateArea(const RECT& area) {
  // No erase is asked for, since WM_ERASEBKGND is swallowed anyway.
  if (Handle()) InvalidateRect(Handle(), &area, FALSE);
}

void Panel::UpdateNow() {
  if (Handle()) PaintNow(Handle());
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers everything
    case WM_PAINT: OnPaint(); return 0;
    case WM_MOUSEMOVE: OnMouseMove(at); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(at); return 0;
    case WM_LBUTTONUP: OnButtonUp(at); return 0;
    case WM_CAPTURECHANGED:
      OnCaptureLost(reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_SETCURSOR:
      // Only client-area requests are handled here. When no control supplies a cursor, default
      // handling uses the class's arrow.
      if (LOWORD(lParam) == HTCLIENT && OnSetCursor()) return TRUE;
      break;
    default: break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void Panel::OnPaint() {
  PaintScope paint(Handle());
  RECT client;
  GetClientRect(Handle(), &client);
  const RECT& area = paint.Area();
  if (IsRectEmpty(&area)) return;
  const HDC buffer = CreateCompatibleDC(paint.Dc());
  // The bitmap is client-sized, so paint coordinates map one to one into the buffer, and only area
  // is copied back.
  const HBITMAP bitmap =
      CreateCompatibleBitmap(paint.Dc(), client.right, client.bottom);
  if (!buffer || !bitmap) {
    // Out of GDI resources: paint straight on the screen.
    if (bitmap) DeleteObject(bitmap);
    if (buffer) DeleteDC(buffer);
    PaintTo(paint.Dc(), area);
    return;
  }
  const HGDIOBJ old = SelectObject(buffer, bitmap);
  PaintTo(buffer, area);
  BitBlt(paint.Dc(), area.left, area.top, area.right - area.left,
         area.bottom - area.top, buffer, area.left, area.top, SRCCOPY);
  SelectObject(buffer, old);
  DeleteObject(bitmap);
  DeleteDC(buffer);
}

void Panel::PaintTo(HDC dc, const RECT& area) {
  RECT client;
  GetClientRect(Handle(), &client);
  const HBRUSH face = CreateSolidBrush(face_);
  FillRect(dc, &area, face);
  DeleteObject(face);
  // The bevel is drawn over the whole client, but only the invalid area reaches the screen.
  DrawRaisedBevel(dc, client, bevelWidth_);
  for (GraphicControl* control : controls_) {
    RECT overlap;
    if (!IntersectRect(&overlap, &control->Bounds(), &area)) continue;
    // Saving and restoring the DC drops the clip, so a control cannot paint outside its bounds or
    // leave DC state to the next one.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, control->Bounds().left, control->Bounds().top,
                      control->Bounds().right, control->Bounds().bottom);
    control->Paint(dc);
    RestoreDC(dc, saved);
  }
}

GraphicControl* Panel::ControlAt(POINT at) const {
  // The last painted is on top.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    GraphicControl* control = *it;
    // Disabled controls and those not wanting the mouse are skipped, so a control beneath them
    // gets the hit.
    if (control->Enabled() && control->WantsMouse() &&
        PtInRect(&control->Bounds(), at))
      return control;
  }
  return nullptr;
}

void Panel::OnMouseMove(POINT at) {
  if (!tracking_) {
    // A leave notification is requested once; WM_MOUSELEAVE clears tracking_, so the next move
    // asks again.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle(), 0};
    tracking_ = TrackMouseEvent(&track) != 0;
  }
  // While a button is held, hover never changes. The held control only learns whether the pointer
  // is over it.
  if (held_) {
    held_->MouseDrag(PtInRect(&held_->Bounds(), at) != 0);
    return;
  }
  GraphicControl* now = ControlAt(at);
  if (now == hover_) return;
  if (hover_) hover_->MouseLeave();
  hover_ = now;
  if (hover_) hover_->MouseEnter();
}

void Panel::OnMouseLeave() {
  tracking_ = false;
  if (held_) return;  // the capture keeps it
  if (hover_) std::exchange(hover_, nullptr)->MouseLeave();
}

void Panel::OnButtonDown(POINT at) {
  GraphicControl* control = ControlAt(at);
  if (!control) return;
  // The capture keeps moves and the release coming here even when the pointer leaves the panel.
  held_ = control;
  SetCapture(Handle());
  control->MouseDown();
}

void Panel::OnButtonUp(POINT at) {
  if (!held_) return;
  // held_ is cleared before ReleaseCapture sends WM_CAPTURECHANGED, so OnCaptureLost does nothing
  // and MouseUp runs once with the real inside value.
  GraphicControl* held = std::exchange(held_, nullptr);
  const bool inside = PtInRect(&held->Bounds(), at) != 0;
  ReleaseCapture();
  held->MouseUp(inside);
  // Rerunning the hover logic hands hover to whatever control is now under the pointer.
  OnMouseMove(at);
}

void Panel::OnCaptureLost(HWND newOwner) {
  // Another window took the mouse while a button was held: no click.
  if (held_ && newOwner != Handle())
    std::exchange(held_, nullptr)->MouseUp(false);
}

bool Panel::OnSetCursor() {
  POINT at;
  if (!GetCursorPos(&at) || !ScreenToClient(Handle(), &at)) return false;
  // A held control keeps its cursor even when the pointer is off it.
  GraphicControl* control = held_ ? held_ : ControlAt(at);
  const HCURSOR cursor = control ? control->Cursor() : nullptr;
  // Returning false leaves the cursor to default handling.
  if (!cursor) return false;
  SetCursor(cursor);
  return true;
}

}  // namespace ui
