// panel.h: the panel, a window that carries windowless controls.
//
// Labels, buttons and the image have no window of their own: the panel
// paints them, in their order, over its own face and bevel, into one
// off-screen bitmap (no flicker, and a transparent control always gets the
// background under it repainted first). It also routes the mouse to them:
// hovering, capture while a button is held, and the cursor.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/window.h"

namespace ui {

class Panel;

// A control painted by its panel.
class GraphicControl {
 public:
  GraphicControl() = default;
  GraphicControl(const GraphicControl&) = delete;
  GraphicControl& operator=(const GraphicControl&) = delete;
  virtual ~GraphicControl();

  // Puts the control on a panel, in pixels of the panel's client area.
  void Place(Panel* parent, const RECT& bounds);
  const RECT& Bounds() const { return bounds_; }
  void SetSize(int width, int height);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Marks the control's area for the panel's next paint.
  void Invalidate();
  // Invalidates and has the panel paint it at once, without waiting for
  // the message loop.
  void Repaint();

  virtual void Paint(HDC dc) = 0;

  // Mouse input, for controls that want it; the panel only offers it to
  // enabled ones.
  virtual bool WantsMouse() const { return false; }
  virtual HCURSOR Cursor() const { return nullptr; }
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseDown() {}
  // While held: is the pointer inside the control?
  virtual void MouseDrag(bool /*inside*/) {}
  virtual void MouseUp(bool /*inside*/) {}

 private:
  friend class Panel;
  Panel* parent_ = nullptr;
  RECT bounds_{};
  bool enabled_ = true;
};

class Panel : public Window {
 public:
  ~Panel() override;

  // Creates the panel as a child window of parent; face is its colour,
  // bevelWidth the width of its raised outer bevel in pixels.
  void Create(HWND parent, const RECT& bounds, COLORREF face, int bevelWidth);

  void InvalidateArea(const RECT& area);
  void UpdateNow();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class GraphicControl;
  void Add(GraphicControl* control);
  void Remove(GraphicControl* control);

  void OnPaint();
  void PaintTo(HDC dc, const RECT& area);
  void OnMouseMove(POINT at);
  void OnMouseLeave();
  void OnButtonDown(POINT at);
  void OnButtonUp(POINT at);
  void OnCaptureLost(HWND newOwner);
  bool OnSetCursor();
  GraphicControl* ControlAt(POINT at) const;

  std::vector<GraphicControl*> controls_;  // in painting order
  GraphicControl* hover_ = nullptr;
  GraphicControl* held_ = nullptr;
  bool tracking_ = false;
  COLORREF face_ = 0;
  int bevelWidth_ = 0;
};

}  // namespace ui
