// Description.h: the layout of the window's description, one table of data
// from which TForm1 creates itself.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

#include <span>
#include <string_view>
#include <variant>

#include "ui/controls.h"
#include "ui/dpi.h"
#include "ui/panel.h"
#include "ui/progressbar.h"
#include "ui/timer.h"

namespace app {

class TForm1;

// A colour: a system colour by its index, or a fixed RGB value.
struct Colour {
  int system;  // COLOR_xxx index, or -1 for the rgb value
  COLORREF rgb;
  COLORREF Resolve() const { return system >= 0 ? GetSysColor(system) : rgb; }
};
inline constexpr Colour SystemColour(int index) { return {index, 0}; }
inline constexpr Colour FixedColour(int r, int g, int b) {
  return {-1, RGB(r, g, b)};
}

// Which field of TForm1 a row describes; its type says what kind of
// control it is. The form's own row has none.
using Field =
    std::variant<std::monostate, ui::Panel TForm1::*, ui::Label TForm1::*,
                 ui::SpeedButton TForm1::*, ui::Image TForm1::*,
                 ui::ProgressBar TForm1::*, ui::Timer TForm1::*>;

using Handler = void (TForm1::*)();

// One control of the window. Positions and sizes are in 96-DPI units within
// the parent's client area (the form's row gives its client size; the form
// is centred on the screen). A font size is the character height in pixels
// at 96 DPI.
struct ControlDescription {
  std::string_view name;
  Field field;
  ui::Rect96 bounds;
  std::wstring_view text;
  ui::FontSpec font;  // face, pixels at 96 DPI, bold
  Colour colour;      // text colour; the face of the form and of the panel
  bool enabled;
  int extent;        // panel: bevel width; progress: maximum; timer: ms
  Handler onEvent;   // click, tick, or the form's paint
  Handler onCreate;  // the form's creation
};

// The form first, then every control in the order it is created.
std::span<const ControlDescription> WindowDescription();

}  // namespace app
