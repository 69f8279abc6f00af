// controls.h: the windowless controls: label, flat speed button, image.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/gif.h"
#include "ui/panel.h"
#include "ui/timer.h"

namespace ui {

// A font as designed: face name, character height in pixels at 96 DPI,
// weight. Scaled to the screen when it is made.
struct FontSpec {
  std::wstring_view face;
  int pixels96;
  bool bold;
};

// An owned GDI font.
class Font {
 public:
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();
  void Create(const FontSpec& spec);
  HFONT Handle() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

// Text on the panel, centred, drawn without a background of its own (the
// panel repaints what lies under it first).
class Label : public GraphicControl {
 public:
  void SetFont(const FontSpec& spec, COLORREF colour);
  // Takes effect at the next paint, as a label's text does; Repaint shows it
  // at once.
  void SetText(std::wstring_view text);
  const std::wstring& Text() const { return text_; }

  void Paint(HDC dc) override;

 private:
  Font font_;
  COLORREF colour_ = 0;
  std::wstring text_;
};

// A flat button: no frame of its own, a raised one while the pointer is
// over it (enabled only), a sunken one while it is held; greyed text when
// disabled; the hand cursor; mouse only (no focus, no keys). Clicks on a
// disabled button never reach it.
class SpeedButton : public GraphicControl {
 public:
  void SetFont(const FontSpec& spec, COLORREF colour);
  void SetText(std::wstring_view text);
  const std::wstring& Text() const { return text_; }

  std::function<void()> onClick;

  void Paint(HDC dc) override;
  bool WantsMouse() const override { return true; }
  HCURSOR Cursor() const override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown() override;
  void MouseDrag(bool inside) override;
  void MouseUp(bool inside) override;

 private:
  Font font_;
  COLORREF colour_ = 0;
  std::wstring text_;
  bool hot_ = false;   // the pointer is over it
  bool held_ = false;  // the left button went down on it
  bool down_ = false;  // held, and the pointer is inside
};

// A picture that sizes itself to its content and plays its animation for
// as long as it exists (its own timer moves to the next frame and marks
// the area for repainting; painting happens only in the panel's paint).
class Image : public GraphicControl {
 public:
  Image();

  // Decodes an animated GIF at the scale of the screen. Returns false when
  // the codec could not read it (the image then stays empty).
  bool LoadGif(const void* data, size_t size);

  void Paint(HDC dc) override;

 private:
  void NextFrame();

  Animation animation_;
  Timer timer_;
  int frame_ = 0;
};

}  // namespace ui
