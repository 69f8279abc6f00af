// gif.cpp: decoding the animated logo with WIC into bitmaps of our own.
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
    case VT_UI1:
      *value = v.bVal;
      break;
    case VT_UI2:
      *value = v.uiVal;
      break;
    case VT_UI4:
      *value = v.ulVal;
      break;
    default:
      ok = false;
      break;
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
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                              CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.Out()))))
    return false;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(
          static_cast<BYTE*>(const_cast<void*>(data)),
          static_cast<DWORD>(size))) ||
      FAILED(factory->CreateDecoderFromStream(
          stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Out())))
    return false;
  UINT count = 0;
  if (FAILED(decoder->GetFrameCount(&count)) || count == 0) return false;

  // The logical screen on which the frames are laid.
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
  const int sw = static_cast<int>(screenWidth);
  const int sh = static_cast<int>(screenHeight);
  const int w = width > 0 ? width : sw;
  const int h = height > 0 ? height : sh;

  std::vector<uint32_t> canvas(static_cast<size_t>(sw) * sh, 0);
  std::vector<uint32_t> saved;
  std::vector<uint32_t> pixels;
  std::vector<Frame> frames;
  bool ok = true;
  for (UINT i = 0; i < count && ok; ++i) {
    Com<IWICBitmapFrameDecode> frame;
    UINT fw = 0;
    UINT fh = 0;
    if (FAILED(decoder->GetFrame(i, frame.Out())) ||
        FAILED(frame->GetSize(&fw, &fh))) {
      ok = false;
      break;
    }
    unsigned left = 0, top = 0, delay = 0, disposal = 0;
    {
      Com<IWICMetadataQueryReader> reader;
      if (SUCCEEDED(frame->GetMetadataQueryReader(reader.Out()))) {
        ReadNumber(reader.Get(), L"/imgdesc/Left", &left);
        ReadNumber(reader.Get(), L"/imgdesc/Top", &top);
        ReadNumber(reader.Get(), L"/grctlext/Delay", &delay);
        ReadNumber(reader.Get(), L"/grctlext/Disposal", &disposal);
      }
    }
    // The frame in premultiplied BGRA: its transparent colour has alpha 0.
    Com<IWICFormatConverter> converter;
    pixels.assign(static_cast<size_t>(fw) * fh, 0);
    if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->CopyPixels(nullptr, fw * 4,
                                     static_cast<UINT>(pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(pixels.data())))) {
      ok = false;
      break;
    }
    if (disposal == kDisposeToPrevious) saved = canvas;
    // Lay the frame on the screen, clipped to it.
    const int x0 = static_cast<int>(left);
    const int y0 = static_cast<int>(top);
    const int x1 = std::min(sw, x0 + static_cast<int>(fw));
    const int y1 = std::min(sh, y0 + static_cast<int>(fh));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        uint32_t& d = canvas[static_cast<size_t>(y) * sw + x];
        d = Over(pixels[static_cast<size_t>(y - y0) * fw + (x - x0)], d);
      }

    void* bits = nullptr;
    const HBITMAP dib = NewFrameBitmap(w, h, &bits);
    if (!dib) {
      ok = false;
      break;
    }
    frames.push_back(Frame{dib, delay > 1 ? delay * 10 : kDefaultDelayMs});
    if (w == sw && h == sh) {
      std::memcpy(bits, canvas.data(), canvas.size() * 4);
    } else {
      // Another screen resolution: scale the composed frame smoothly.
      Com<IWICBitmap> composed;
      Com<IWICBitmapScaler> scaler;
      ok = SUCCEEDED(factory->CreateBitmapFromMemory(
               screenWidth, screenHeight, GUID_WICPixelFormat32bppPBGRA,
               screenWidth * 4, static_cast<UINT>(canvas.size() * 4),
               reinterpret_cast<BYTE*>(canvas.data()), composed.Out())) &&
           SUCCEEDED(factory->CreateBitmapScaler(scaler.Out())) &&
           SUCCEEDED(scaler->Initialize(composed.Get(), w, h,
                                        WICBitmapInterpolationModeFant)) &&
           SUCCEEDED(scaler->CopyPixels(nullptr, w * 4, w * h * 4,
                                        static_cast<BYTE*>(bits)));
    }

    if (disposal == kDisposeToBackground) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          canvas[static_cast<size_t>(y) * sw + x] = 0;
    } else if (disposal == kDisposeToPrevious && !saved.empty()) {
      canvas = saved;
    }
  }
  if (!ok) {
    for (Frame& frame : frames) DeleteObject(frame.bitmap);
    return false;
  }
  GdiFlush();
  frames_ = std::move(frames);
  width_ = w;
  height_ = h;
  pictureWidth_ = sw;
  pictureHeight_ = sh;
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
