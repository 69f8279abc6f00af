// Overlaps.cpp: the overlap test over the entries' local headers and data.
#include "archive/Overlaps.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "unzip/little_endian.h"

namespace overlaps {
namespace {

constexpr int64_t LocalHeaderSize = 30;
constexpr int LocalNameLengthAt = 26;
constexpr int LocalExtraLengthAt = 28;
constexpr uint8_t LocalHeaderSignature[4] = {0x50, 0x4B, 0x03, 0x04};

// Local headers are read through one buffer of this size, so that the
// headers of an archive of many small files cost few reads.
constexpr uint32_t ChunkSize = 65536;

using unzip::Le16;

// Reads local headers in ascending offset order through a buffer.
class HeaderReader {
 public:
  explicit HeaderReader(platform::FileHandle file) : file_(file) {}
  bool Valid() const { return chunk_ != nullptr; }

  // The length of the header's name and extra field, 0 when the header
  // cannot be read whole or has the wrong signature.
  int64_t VariablePart(uint32_t offset) {
    const int64_t at = offset;
    if (at < start_ || at + LocalHeaderSize > start_ + held_) {
      uint32_t got = 0;
      held_ = 0;
      start_ = at;
      if (platform::SeekTo(file_, at) != platform::ErrorSuccess ||
          platform::ReadBytes(file_, chunk_.get(), ChunkSize, &got) !=
              platform::ErrorSuccess)
        return 0;
      held_ = got;
      if (at + LocalHeaderSize > start_ + held_) return 0;
    }
    const uint8_t* header = chunk_.get() + (at - start_);
    if (std::memcmp(header, LocalHeaderSignature, 4) != 0) return 0;
    return int64_t{Le16(header + LocalNameLengthAt)} +
           Le16(header + LocalExtraLengthAt);
  }

 private:
  platform::FileHandle file_;
  std::unique_ptr<uint8_t[]> chunk_{new (std::nothrow) uint8_t[ChunkSize]};
  int64_t start_ = 0;  // file position of chunk_[0]
  int64_t held_ = 0;   // bytes of chunk_ read
};

}  // namespace

bool EntriesOverlap(const char* archivePath, std::vector<EntrySpan> spans) {
  if (spans.size() < 2) return false;
  std::sort(spans.begin(), spans.end(),
            [](const EntrySpan& a, const EntrySpan& b) {
              return a.LocalHeaderOffset < b.LocalHeaderOffset;
            });
  // Two records of one local header overlap whatever the file holds.
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].LocalHeaderOffset == spans[i - 1].LocalHeaderOffset)
      return true;

  uint32_t error = 0;
  const platform::FileHandle file =
      platform::OpenForReading(archivePath, &error);
  if (file == platform::InvalidFile) return false;
  HeaderReader reader(file);
  bool overlap = false;
  if (reader.Valid()) {
    // Sorted by offset, an entry that reaches into any later one reaches
    // into the next one.
    for (size_t i = 0; i + 1 < spans.size() && !overlap; ++i) {
      const EntrySpan& s = spans[i];
      const int64_t end = int64_t{s.LocalHeaderOffset} + LocalHeaderSize +
                          reader.VariablePart(s.LocalHeaderOffset) +
                          s.CompressedSize;
      overlap = end > int64_t{spans[i + 1].LocalHeaderOffset};
    }
  }
  platform::Close(file);
  return overlap;
}

}  // namespace overlaps
