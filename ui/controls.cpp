// controls.cpp: painting and input of the label, speed button and image.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/controls.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/dpi.h"

namespace ui {
namespace {

// There is no DT_WORDBREAK, so the label's lines break only at newlines in the text, and
// DT_NOPREFIX draws '&' as itself.
constexpr UINT kLabelFormat = DT_CENTER | DT_TOP | DT_NOPREFIX;
// DT_VCENTER takes effect only together with DT_SINGLELINE.
constexpr UINT kButtonFormat =
    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

void DrawTextIn(HDC dc, const std::wstring& text, RECT area, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

}  // namespace

// ---- Font ------------------------------------------------------------------

Font::~Font() {
  if (font_) DeleteObject(font_);
}

void Font::Create(const FontSpec& spec) {
  LOGFONTW lf{};
  lf.lfHeight = FontHeight(spec.pixels96);
  lf.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // The face name is cut to the 31 characters that fit before the terminating null.
  const size_t n = std::min(spec.face.size(), std::size(lf.lfFaceName) - 1);
  spec.face.copy(lf.lfFaceName, n);
  lf.lfFaceName[n] = L'\0';
  const HFONT made = CreateFontIndirectW(&lf);
  // If the font cannot be made, the previous one is kept. It is deleted only after the new one
  // exists.
  if (!made) return;
  if (font_) DeleteObject(font_);
  font_ = made;
}

// ---- Label -----------------------------------------------------------------

void Label::SetFont(const FontSpec& spec, COLORREF colour) {
  font_.Create(spec);
  colour_ = colour;
  Invalidate();
}

void Label::SetText(std::wstring_view text) {
  // Setting the same text again invalidates nothing.
  if (text == text_) return;
  text_ = std::wstring(text);
  Invalidate();
}

void Label::Paint(HDC dc) {
  const HGDIOBJ old = SelectObject(dc, font_.Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour_);
  DrawTextIn(dc, text_, Bounds(), kLabelFormat);
  // The DC's original font is put back so the panel gets the DC back as it was.
  SelectObject(dc, old);
}

// ---- SpeedButton -----------------------------------------------------------

void SpeedButton::SetFont(const FontSpec& spec, COLORREF colour) {
  font_.Create(spec);
  colour_ = colour;
  Invalidate();
}

void SpeedButton::SetText(std::wstring_view text) {
  text_ = std::wstring(text);
  Invalidate();
}

HCURSOR SpeedButton::Cursor() const { return LoadCursorW(nullptr, IDC_HAND); }

void SpeedButton::MouseEnter() {
  hot_ = true;
  Invalidate();
}

void SpeedButton::MouseLeave() {
  hot_ = false;
  Invalidate();
}

void SpeedButton::MouseDown() {
  held_ = true;
  down_ = true;
  // Pressing uses Repaint, not Invalidate, so the sunken look shows at once.
  Repaint();
}

void SpeedButton::MouseDrag(bool inside) {
  // Only a crossing of the edge while held changes the look and costs a redraw.
  if (down_ == inside) return;
  down_ = inside;
  Invalidate();
}

void SpeedButton::MouseUp(bool inside) {
  // A click needs all three: the press began on this button, the release is inside it, and the
  // button is still enabled.
  const bool click = held_ && inside && Enabled();
  held_ = false;
  down_ = false;
  hot_ = inside;
  Repaint();
  // onClick is called last, after the state is reset and drawn, so the handler may disable or
  // change the button freely.
  if (click && onClick) onClick();
}

void SpeedButton::Paint(HDC dc) {
  RECT frame = Bounds();
  if (down_) {
    DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot_ && Enabled()) {
    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
  }
  const HGDIOBJ old = SelectObject(dc, font_.Handle());
  SetBkMode(dc, TRANSPARENT);
  RECT text = Bounds();
  // The text moves one pixel down-right while pressed, together with the sunken edge.
  if (down_) OffsetRect(&text, 1, 1);
  if (Enabled()) {
    SetTextColor(dc, colour_);
    DrawTextIn(dc, text_, text, kButtonFormat);
  } else {
    // Greyed: the shadow colour over a light copy one pixel down-right,
    // as engraved into the face.
    RECT light = text;
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextIn(dc, text_, light, kButtonFormat);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextIn(dc, text_, text, kButtonFormat);
  }
  SelectObject(dc, old);
}

// ---- Image -----------------------------------------------------------------

Image::Image() {
  timer_.onTimer = [this] { NextFrame(); };
}

bool Image::LoadGif(const void* data, size_t size) {
  // The timer stops before the reload so no tick advances a frame that is about to be replaced,
  // and the frame index starts again at 0.
  timer_.SetEnabled(false);
  frame_ = 0;
  Animation decoded;
  // Decode at the picture's own size first, to learn it; then, on a screen
  // of another resolution, once more at the scaled size.
  if (!decoded.Decode(data, size, 0, 0)) {
    animation_ = Animation();
    Invalidate();
    return false;
  }
  if (ScreenDpi() != 96) {
    Animation scaled;
    // If the scaled decode fails, the picture is shown at its own size instead of not at all.
    if (scaled.Decode(data, size, Scale(decoded.PictureWidth()),
                      Scale(decoded.PictureHeight())))
      decoded = std::move(scaled);
  }
  animation_ = std::move(decoded);
  SetSize(animation_.Width(), animation_.Height());
  // A single frame gets no timer and stays still.
  if (animation_.FrameCount() > 1) {
    timer_.SetInterval(animation_.Delay(0));
    timer_.SetEnabled(true);
  }
  return true;
}

void Image::NextFrame() {
  if (animation_.FrameCount() < 2) return;
  // The index wraps: with 3 frames, 2 goes back to 0. The interval then becomes that frame's own
  // delay.
  frame_ = (frame_ + 1) % animation_.FrameCount();
  timer_.SetInterval(animation_.Delay(frame_));
  Invalidate();
}

void Image::Paint(HDC dc) {
  // Frames are drawn at the control's top-left corner, at the size they were decoded to.
  animation_.Draw(dc, frame_, Bounds().left, Bounds().top);
}

}  // namespace ui
