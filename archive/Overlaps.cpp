// Overlaps.cpp: the overlap test over the entries' local headers and data.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "archive/Overlaps.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <cstring>
#include <memory>
#include <new>

#include "platform/file_guard.h"
#include "platform/platform.h"
#include "unzip/zip_format.h"

namespace overlaps {
namespace {

namespace local_header = unzip::local_header;
constexpr int64_t LocalHeaderSize = local_header::Size;

// Only the fixed part of each local header is needed (it holds the name
// and extra field lengths). Headers that lie close together are read in
// one go, up to this many bytes; a header far from the one before it is
// read alone, so that no entry's data is read in between.
constexpr int64_t ChunkSize = 65536;
constexpr int64_t CloseEnough = 16384;

// Offsets and sizes come from 64-bit fields: held below this, every sum
// below stays inside int64_t, and no file is that large.
constexpr uint64_t Farthest = uint64_t{1} << 60;
int64_t Clamped(uint64_t n) {
  return static_cast<int64_t>(n < Farthest ? n : Farthest);
}

using unzip::HasSignature;
using unzip::Le16;

// Reads the fixed local headers of the spans in ascending offset order (the
// order `at` gives: the k-th span in that order), a run of close ones per
// read, and hands each to `keep` when it is given.
class HeaderReader {
 public:
  using SpanAt = std::function<const EntrySpan&(size_t)>;
  using Keep = std::function<void(size_t, const uint8_t*)>;
  HeaderReader(platform::FileHandle file, size_t count, SpanAt at, Keep keep)
      : file_(file),
        count_(count),
        at_(std::move(at)),
        keep_(std::move(keep)) {}
  bool Valid() const { return chunk_ != nullptr; }

  // Reads the header of the k-th span in offset order; returns the length
  // of its name and extra field, 0 when the header cannot be read whole or
  // has the wrong signature.
  int64_t VariablePart(size_t k) {
    const int64_t at = OffsetAt(k);
    if (at < start_ || at + LocalHeaderSize > start_ + held_) Fill(k);
    if (at + LocalHeaderSize > start_ + held_) return 0;
    const uint8_t* header = chunk_.get() + (at - start_);
    if (keep_) keep_(k, header);
    if (!HasSignature(header, local_header::Signature)) return 0;
    return int64_t{Le16(header + local_header::NameLength)} +
           Le16(header + local_header::ExtraLength);
  }

 private:
  int64_t OffsetAt(size_t k) const { return Clamped(at_(k).LocalHeaderOffset); }

  void Fill(size_t k) {
    start_ = OffsetAt(k);
    held_ = 0;
    int64_t end = start_ + LocalHeaderSize;
    for (size_t j = k + 1; j < count_; ++j) {
      const int64_t next = OffsetAt(j);
      if (next - (end - LocalHeaderSize) > CloseEnough ||
          next + LocalHeaderSize - start_ > ChunkSize)
        break;
      end = next + LocalHeaderSize;
    }
    uint32_t got = 0;
    if (platform::SeekTo(file_, start_) != platform::ErrorSuccess ||
        platform::ReadBytes(file_, chunk_.get(),
                            static_cast<uint32_t>(end - start_),
                            &got) != platform::ErrorSuccess)
      return;
    held_ = got;
  }

  platform::FileHandle file_;
  size_t count_;
  SpanAt at_;
  Keep keep_;
  std::unique_ptr<uint8_t[]> chunk_{new (std::nothrow) uint8_t[ChunkSize]};
  int64_t start_ = 0;  // file position of chunk_[0]
  int64_t held_ = 0;   // bytes of chunk_ read
};

// The check over spans in ascending offset order, the k-th given by `at`.
bool SortedOverlap(const char* archivePath, size_t count,
                   const HeaderReader::SpanAt& at,
                   const HeaderReader::Keep& keep) {
  // Two records of one local header overlap whatever the file holds.
  for (size_t k = 1; k < count; ++k)
    if (at(k).LocalHeaderOffset == at(k - 1).LocalHeaderOffset) return true;

  uint32_t error = 0;
  const platform::FileGuard file(platform::OpenForReading(archivePath, &error));
  if (file.get() == platform::InvalidFile) return false;
  HeaderReader reader(file.get(), count, at, keep);
  bool overlap = false;
  if (reader.Valid()) {
    // Sorted by offset, an entry that reaches into any later one reaches
    // into the next one. The last header is read too, for the extraction.
    for (size_t k = 0; k < count && !overlap; ++k) {
      const EntrySpan& s = at(k);
      const int64_t end = Clamped(s.LocalHeaderOffset) + LocalHeaderSize +
                          reader.VariablePart(k) + Clamped(s.CompressedSize);
      overlap = k + 1 < count && end > Clamped(at(k + 1).LocalHeaderOffset);
    }
  }
  return overlap;
}

bool ByOffset(const EntrySpan& a, const EntrySpan& b) {
  return a.LocalHeaderOffset < b.LocalHeaderOffset;
}

}  // namespace

bool EntriesOverlap(const char* archivePath, std::vector<EntrySpan>& spans,
                    std::vector<LocalHeaderCopy>* headers) {
  if (headers == nullptr) {
    std::sort(spans.begin(), spans.end(), ByOffset);
    return SortedOverlap(
        archivePath, spans.size(),
        [&spans](size_t k) -> const EntrySpan& { return spans[k]; }, nullptr);
  }
  std::vector<uint32_t> sorted(spans.size());
  for (size_t i = 0; i < spans.size(); ++i)
    sorted[i] = static_cast<uint32_t>(i);
  std::sort(sorted.begin(), sorted.end(), [&spans](uint32_t a, uint32_t b) {
    return ByOffset(spans[a], spans[b]);
  });
  headers->assign(spans.size(), LocalHeaderCopy{});
  return SortedOverlap(
      archivePath, spans.size(),
      [&](size_t k) -> const EntrySpan& { return spans[sorted[k]]; },
      [&](size_t k, const uint8_t* header) {
        LocalHeaderCopy& copy = (*headers)[sorted[k]];
        std::memcpy(copy.LocalHeader, header, LocalHeaderSize);
        copy.HeaderRead = true;
      });
}

}  // namespace overlaps
