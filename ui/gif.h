// gif.h: an animated GIF decoded by the platform's imaging codec into
// ready-to-draw frames.
//
// The imaging component (WIC) decodes each frame; we lay it over the frames
// before it as the GIF's disposal rules say (a frame "restored to the
// background" leaves its area transparent, as browsers show it) and copy
// the result into a bitmap of our own. Every codec object is released
// before Decode returns, so nothing of the codec outlives COM.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace ui {

class Animation {
 public:
  Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;
  Animation(Animation&& other) noexcept;
  Animation& operator=(Animation&& other) noexcept;
  ~Animation();

  // Decodes a GIF file held in memory and renders every frame at the given
  // size in pixels (0 for the picture's own). Returns false when the codec
  // cannot read it; the animation is then empty.
  bool Decode(const void* data, size_t size, int width, int height);

  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }

  // Milliseconds that frame i stays on screen.
  unsigned Delay(int i) const { return frames_[i].delay; }

  // Draws frame i with its transparency at x, y.
  void Draw(HDC dc, int i, int x, int y) const;

 private:
  struct Frame {
    HBITMAP bitmap;  // 32-bit premultiplied BGRA, top-down
    unsigned delay;  // milliseconds
  };
  void Clear();

  std::vector<Frame> frames_;
  int width_ = 0;
  int height_ = 0;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
};

}  // namespace ui
