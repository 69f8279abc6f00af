// gif.cpp: decoding the animated logo with WIC into bitmaps of our own.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "ui/gif.h"

#include <initguid.h>  // the codec's class and format ids, defined here
#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ui {
namespace {

// Delays of 0 or 1 hundredths mean "as fast as it goes"; like the browsers,
// show such frames for a tenth of a second.
constexpr unsigned kDefaultDelayMs = 100;

// GIF disposal methods: what becomes of a frame's area before the next one.
constexpr unsigned kDisposeToBackground = 2;  // cleared (transparent)
constexpr unsigned kDisposeToPrevious = 3;    // as it was before the frame

// An owned COM interface pointer.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T** Out() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A number from a metadata path such as "/grctlext/Delay".
bool ReadNumber(IWICMetadataQueryReader* reader, const wchar_t* name,
                unsigned* value) {
  if (!reader) return false;
  PROPVARIANT v;
  PropVariantInit(&v);
  if (FAILED(reader->GetMetadataByName(name, &v))) return false;
  bool ok = true;
  switch (v.vt) {
    case VT_UI1: *value = v.bVal; break;
    case VT_UI2: *value = v.uiVal; break;
    case VT_UI4: *value = v.ulVal; break;
    default: ok = false; break;
  }
  PropVariantClear(&v);
  return ok;
}

// A top-down 32-bit DIB section.
HBITMAP NewFrameBitmap(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Premultiplied "over": source pixel s on top of destination d.
uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF;
    const uint32_t dc = (d >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, sc + dc * (255 - a) / 255) << shift;
  }
  return out;
}

// The codec's objects for one GIF held in memory. False when the codec is
// missing or cannot read the data.
bool OpenDecoder(const void* data, size_t size,
                 Com<IWICImagingFactory>* factory, Com<IWICStream>* stream,
                 Com<IWICBitmapDecoder>* decoder) {
  return SUCCEEDED(
             CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                              CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory->Out()))) &&
         SUCCEEDED((*factory)->CreateStream(stream->Out())) &&
         SUCCEEDED((*stream)->InitializeFromMemory(
             static_cast<BYTE*>(const_cast<void*>(data)),
             static_cast<DWORD>(size))) &&
         SUCCEEDED((*factory)->CreateDecoderFromStream(
             stream->Get(), nullptr, WICDecodeMetadataCacheOnLoad,
             decoder->Out()));
}

// The logical screen on which the frames are laid, or the first frame's
// size when the file does not say. False when neither is there.
bool ReadScreenSize(IWICBitmapDecoder* decoder, int* width, int* height) {
  unsigned screenWidth = 0;
  unsigned screenHeight = 0;
  {
    Com<IWICMetadataQueryReader> reader;
    if (SUCCEEDED(decoder->GetMetadataQueryReader(reader.Out()))) {
      ReadNumber(reader.Get(), L"/logscrdesc/Width", &screenWidth);
      ReadNumber(reader.Get(), L"/logscrdesc/Height", &screenHeight);
    }
  }
  if (screenWidth == 0 || screenHeight == 0) {
    Com<IWICBitmapFrameDecode> first;
    UINT w = 0;
    UINT h = 0;
    if (FAILED(decoder->GetFrame(0, first.Out())) ||
        FAILED(first->GetSize(&w, &h)))
      return false;
    screenWidth = w;
    screenHeight = h;
  }
  if (screenWidth == 0 || screenHeight == 0) return false;
  *width = static_cast<int>(screenWidth);
  *height = static_cast<int>(screenHeight);
  return true;
}

// One frame as the file gives it: its pixels in premultiplied BGRA (the
// transparent colour has alpha 0), where it goes on the screen, how long
// it stays and what becomes of it afterwards.
struct FramePicture {
  std::vector<uint32_t> pixels;
  UINT width = 0;
  UINT height = 0;
  unsigned left = 0;
  unsigned top = 0;
  unsigned delay = 0;     // hundredths of a second
  unsigned disposal = 0;  // kDisposeTo... or another value: left in place
};

bool ReadFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder,
               UINT index, FramePicture* picture) {
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(index, frame.Out())) ||
      FAILED(frame->GetSize(&picture->width, &picture->height)))
    return false;
  {
    Com<IWICMetadataQueryReader> reader;
    if (SUCCEEDED(frame->GetMetadataQueryReader(reader.Out()))) {
      ReadNumber(reader.Get(), L"/imgdesc/Left", &picture->left);
      ReadNumber(reader.Get(), L"/imgdesc/Top", &picture->top);
      ReadNumber(reader.Get(), L"/grctlext/Delay", &picture->delay);
      ReadNumber(reader.Get(), L"/grctlext/Disposal", &picture->disposal);
    }
  }
  Com<IWICFormatConverter> converter;
  std::vector<uint32_t>& pixels = picture->pixels;
  pixels.assign(static_cast<size_t>(picture->width) * picture->height, 0);
  return SUCCEEDED(factory->CreateFormatConverter(converter.Out())) &&
         SUCCEEDED(converter->Initialize(frame.Get(),
                                         GUID_WICPixelFormat32bppPBGRA,
                                         WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom)) &&
         SUCCEEDED(converter->CopyPixels(
             nullptr, picture->width * 4, static_cast<UINT>(pixels.size() * 4),
             reinterpret_cast<BYTE*>(pixels.data())));
}

// The logical screen as the frames so far have composed it.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied BGRA, top-down

  // Lays the frame over what is there, clipped to the screen; returns the
  // area it covered.
  RECT LayOver(const FramePicture& picture) {
    const int x0 = static_cast<int>(picture.left);
    const int y0 = static_cast<int>(picture.top);
    const int x1 = std::min(width, x0 + static_cast<int>(picture.width));
    const int y1 = std::min(height, y0 + static_cast<int>(picture.height));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        uint32_t& d = pixels[static_cast<size_t>(y) * width + x];
        d = Over(
            picture
                .pixels[static_cast<size_t>(y - y0) * picture.width + (x - x0)],
            d);
      }
    return RECT{x0, y0, x1, y1};
  }

  // Makes the area transparent again.
  void ClearArea(const RECT& area) {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        pixels[static_cast<size_t>(y) * width + x] = 0;
  }
};

// Copies the composed screen into a frame's bitmap bits of w by h pixels,
// scaling it smoothly when the screen's resolution asks for another size.
bool RenderFrame(IWICImagingFactory* factory, Canvas& canvas, int w, int h,
                 void* bits) {
  if (w == canvas.width && h == canvas.height) {
    std::memcpy(bits, canvas.pixels.data(), canvas.pixels.size() * 4);
    return true;
  }
  const UINT screenWidth = static_cast<UINT>(canvas.width);
  const UINT screenHeight = static_cast<UINT>(canvas.height);
  Com<IWICBitmap> composed;
  Com<IWICBitmapScaler> scaler;
  return SUCCEEDED(factory->CreateBitmapFromMemory(
             screenWidth, screenHeight, GUID_WICPixelFormat32bppPBGRA,
             screenWidth * 4, static_cast<UINT>(canvas.pixels.size() * 4),
             reinterpret_cast<BYTE*>(canvas.pixels.data()), composed.Out())) &&
         SUCCEEDED(factory->CreateBitmapScaler(scaler.Out())) &&
         SUCCEEDED(scaler->Initialize(composed.Get(), w, h,
                                      WICBitmapInterpolationModeFant)) &&
         SUCCEEDED(scaler->CopyPixels(nullptr, w * 4, w * h * 4,
                                      static_cast<BYTE*>(bits)));
}

}  // namespace

Animation::Animation(Animation&& other) noexcept { *this = std::move(other); }

Animation& Animation::operator=(Animation&& other) noexcept {
  if (this != &other) {
    Clear();
    frames_ = std::move(other.frames_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pictureWidth_ = std::exchange(other.pictureWidth_, 0);
    pictureHeight_ = std::exchange(other.pictureHeight_, 0);
    other.frames_.clear();
  }
  return *this;
}

Animation::~Animation() { Clear(); }

void Animation::Clear() {
  for (Frame& frame : frames_) DeleteObject(frame.bitmap);
  frames_.clear();
  width_ = height_ = pictureWidth_ = pictureHeight_ = 0;
}

bool Animation::Decode(const void* data, size_t size, int width, int height) {
  Clear();
  if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  UINT count = 0;
  if (!OpenDecoder(data, size, &factory, &stream, &decoder) ||
      FAILED(decoder->GetFrameCount(&count)) || count == 0)
    return false;
  Canvas canvas;
  if (!ReadScreenSize(decoder.Get(), &canvas.width, &canvas.height))
    return false;
  canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, 0);
  const int w = width > 0 ? width : canvas.width;
  const int h = height > 0 ? height : canvas.height;

  std::vector<Frame> frames;
  bool ok = true;
  for (UINT i = 0; i < count && ok; ++i) {
    FramePicture picture;
    if (!ReadFrame(factory.Get(), decoder.Get(), i, &picture)) {
      ok = false;
      break;
    }
    std::vector<uint32_t> saved;
    if (picture.disposal == kDisposeToPrevious) saved = canvas.pixels;
    const RECT area = canvas.LayOver(picture);

    void* bits = nullptr;
    const HBITMAP dib = NewFrameBitmap(w, h, &bits);
    if (!dib) {
      ok = false;
      break;
    }
    frames.push_back(
        Frame{dib, picture.delay > 1 ? picture.delay * 10 : kDefaultDelayMs});
    ok = RenderFrame(factory.Get(), canvas, w, h, bits);

    if (picture.disposal == kDisposeToBackground)
      canvas.ClearArea(area);
    else if (picture.disposal == kDisposeToPrevious && !saved.empty())
      canvas.pixels = std::move(saved);
  }
  if (!ok) {
    for (Frame& frame : frames) DeleteObject(frame.bitmap);
    return false;
  }
  GdiFlush();
  frames_ = std::move(frames);
  width_ = w;
  height_ = h;
  pictureWidth_ = canvas.width;
  pictureHeight_ = canvas.height;
  return true;
}

void Animation::Draw(HDC dc, int i, int x, int y) const {
  if (i < 0 || i >= FrameCount()) return;
  const HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  const HGDIOBJ old = SelectObject(source, frames_[i].bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, width_, height_, source, 0, 0, width_, height_, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace ui
