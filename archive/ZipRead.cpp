// ZipRead.cpp: archive detection and the central directory walk.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "archive/ZipRead.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/file_guard.h"
#include "platform/platform.h"
#include "unzip/extra_field.h"
#include "unzip/zip_format.h"

namespace zipread {

namespace {

using packdefs::DirectoryWindowSize;
using packdefs::PathBufferSize;

namespace central = unzip::central_record;
namespace end_record = unzip::end_record;
namespace zip64_locator = unzip::zip64_locator;
namespace zip64_end = unzip::zip64_end;

// The end record is searched for backwards through windows of this size,
// as far back as the start of the file: large windows and a scan of eight
// bytes a step keep a long file without an end record at memory speed.
// Consecutive windows overlap by one end record, so that a signature with
// its 22 bytes behind it is always wholly inside one window. The first
// window only reaches as far back as an end record with the longest
// comment: that is where every sound archive has it, and reading a whole
// window there cost a noticeable part of unpacking a small archive.
constexpr int32_t SearchWindowSize = 1 << 20;
constexpr int32_t FirstSearchSize = end_record::LongestTail;
static_assert(FirstSearchSize < SearchWindowSize);

// The first bytes IsArchive looks at, and the MS-DOS header fields it needs.
constexpr uint32_t ProbeSize = 10;
constexpr uint32_t DosHeaderNeeded = 6;  // words at 2 (last page) and 4
constexpr int64_t DosPageSize = 512;

// "Version made by" host system of MS-DOS and OS/2 FAT.
constexpr uint8_t HostMsDos = 0;

static_assert(DirectoryWindowSize >= central::Size);
static_assert(SearchWindowSize > end_record::Size);

// Little-endian fields; the caller has checked that the bytes are held.
using platform::FileGuard;
using unzip::HasSignature;
using unzip::Le16;
using unzip::Le32;
using unzip::Le64;
using unzip::Zip64Marker;

// The highest i <= last where the end record's signature starts, or -1;
// bytes up to last + 3 are readable. Eight bytes at a time are tested for
// the signature's first byte; only the groups that hold one are looked at
// byte by byte.
int32_t FindLastEndSignature(const uint8_t* p, int32_t last) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  constexpr uint64_t Firsts = Ones * (end_record::Signature & 0xFF);
  int32_t i = last;
  // Byte by byte until a whole group [i - 7, i] lies below the end.
  while (i >= 0) {
    if (i >= 7) {
      uint64_t group;
      std::memcpy(&group, p + i - 7, sizeof group);
      const uint64_t x = group ^ Firsts;  // a zero byte where it matches
      if (((x - Ones) & ~x & Highs) == 0) {
        i -= 8;
        continue;
      }
      for (int32_t k = i; k > i - 8; --k)
        if (HasSignature(p + k, end_record::Signature)) return k;
      i -= 8;
      continue;
    }
    if (HasSignature(p + i, end_record::Signature)) return i;
    --i;
  }
  return -1;
}

// An executable may carry ZIP data right behind its MS-DOS image, whose
// length the header gives in 512-byte pages plus the bytes used in the
// last page. header holds `held` bytes from the start of the file.
bool ProbeSelfExtractor(platform::FileHandle file, const uint8_t* header,
                        uint32_t held) {
  // Both header words must have been read; a short file has no image.
  if (held < DosHeaderNeeded) return false;
  const int64_t lastPage = Le16(header + 2);
  const int64_t pages = Le16(header + 4);
  int64_t imageEnd = (pages - 1) * DosPageSize + lastPage;
  if (lastPage == 0) imageEnd += DosPageSize;
  // Nothing can follow an image that ends at or before the file's start;
  // checked before seeking, so no negative position is ever asked for.
  if (imageEnd <= 0) return false;
  if (platform::SeekTo(file, imageEnd) != platform::ErrorSuccess) return false;
  uint8_t bytes[ProbeSize];
  uint32_t got = 0;
  if (platform::ReadBytes(file, bytes, ProbeSize, &got) !=
          platform::ErrorSuccess ||
      got < 4)
    return false;
  if (HasSignature(bytes, unzip::local_header::Signature)) return true;
  // One byte further only when that byte was read too.
  return got >= 5 && HasSignature(bytes + 1, unzip::local_header::Signature);
}

// The window's capacity: the whole directory, or the topped-up window.
uint32_t Capacity(const ArchiveDirectory& dir) {
  return dir.BufferLength == DirectoryWindowSize
             ? packdefs::DirectoryWindowCapacity
             : dir.BufferLength;
}

// The 64-bit numbers of an entry: those whose 32-bit field holds the marker
// come, in this order, from the Zip64 extra block, as far as it has them.
void ReadZip64Fields(ArchiveEntry& e) {
  e.UncompressedSize64 = e.UncompressedSize;
  e.CompressedSize64 = e.CompressedSize;
  e.LocalHeaderOffset64 = e.LocalHeaderOffset;
  e.Zip64 = false;
  if (e.UncompressedSize != Zip64Marker && e.CompressedSize != Zip64Marker &&
      e.LocalHeaderOffset != Zip64Marker)
    return;
  unzip::ExtraBlock block;
  if (!unzip::FindExtraBlock(e.ExtraField, e.ExtraFieldLength,
                             unzip::ExtraZip64, &block))
    return;
  uint32_t at = 0;
  for (uint64_t* field :
       {&e.UncompressedSize64, &e.CompressedSize64, &e.LocalHeaderOffset64}) {
    if (*field != Zip64Marker) continue;
    if (block.size - at < 8u) break;
    *field = Le64(block.data + at);
    at += 8;
    e.Zip64 = true;
  }
}

// Reads the record at Position into Entry and moves past it; 1 when the
// walk has ended (end record, foreign bytes, a record that does not fit in
// the bytes held, or a failed top-up). Reads only inside [0, Held).
int32_t ParseDirectoryRecord(ArchiveDirectory& dir) {
  const bool windowed = dir.BufferLength == DirectoryWindowSize;
  const uint32_t capacity = Capacity(dir);
  // All sums here are 64-bit: no stored length can wrap them.
  auto recordEnd = [&dir]() -> int64_t {
    const uint8_t* r = dir.Buffer + dir.Position;
    return int64_t{dir.Position} + central::Size +
           Le16(r + central::NameLength) + Le16(r + central::ExtraLength) +
           Le16(r + central::CommentLength);
  };

  // A full window is topped up when the record runs past its end. Once a
  // top-up has met the end of the file the window is no longer full, and
  // nothing more can come. The window holds the largest record whole.
  if (windowed && dir.Held == capacity &&
      (int64_t{dir.Position} + central::Size > dir.Held ||
       recordEnd() > dir.Held)) {
    // Keep the unread tail, then fill the window up behind it from where
    // the last read stopped.
    const uint32_t kept = dir.Held - dir.Position;
    std::memmove(dir.Buffer, dir.Buffer + dir.Position, kept);
    uint32_t got = 0;
    const uint32_t error =
        platform::ReadBytes(dir.File, dir.Buffer + kept, capacity - kept, &got);
    dir.Position = 0;
    dir.Held = kept + got;
    if (error != platform::ErrorSuccess) return 1;
  }

  const int64_t available = int64_t{dir.Held} - dir.Position;
  const uint8_t* r = dir.Buffer + dir.Position;
  if (available >= 4 && (HasSignature(r, end_record::Signature) ||
                         HasSignature(r, zip64_end::Signature)))
    return 1;
  if (available < central::Size) return 1;
  const int64_t end = recordEnd();
  if (end > dir.Held) return 1;
  if (!HasSignature(r, central::Signature)) return 1;

  ArchiveEntry& e = dir.Entry;
  e.ModifiedTime = Le32(r + central::Time);
  e.UncompressedSize = Le32(r + central::UncompressedSize);
  e.CompressedSize = Le32(r + central::CompressedSize);
  e.LocalHeaderOffset = Le32(r + central::LocalHeaderOffset);
  e.Crc = Le32(r + central::Crc);
  e.Method = Le16(r + central::Method);
  e.Flags = Le16(r + central::Flags);
  e.HostSystem = r[central::HostSystem];
  e.ExternalAttributes = Le32(r + central::ExternalAttributes);
  e.Attributes = e.HostSystem == HostMsDos
                     ? static_cast<uint16_t>(e.ExternalAttributes & 0xFF)
                     : uint16_t{0};
  e.ExtraFieldLength = Le16(r + central::ExtraLength);
  e.ExtraField = r + central::Size + Le16(r + central::NameLength);
  ReadZip64Fields(e);
  if (dir.Shift != 0) {
    e.LocalHeaderOffset64 += static_cast<uint64_t>(dir.Shift);
    e.LocalHeaderOffset = e.LocalHeaderOffset64 < Zip64Marker
                              ? static_cast<uint32_t>(e.LocalHeaderOffset64)
                              : Zip64Marker;
  }

  // The name is cut at 259 characters and at an embedded NUL; the
  // directory bytes themselves stay untouched.
  const uint16_t stored = Le16(r + central::NameLength);
  const uint8_t* name = r + central::Size;
  int32_t length = 0;
  while (length < stored && length < PathBufferSize - 1 && name[length] != 0) {
    const char c = static_cast<char>(name[length]);
    e.Name[length] = c == '/' ? '\\' : c;
    ++length;
  }
  e.Name[length] = '\0';
  e.NameCut =
      length == PathBufferSize - 1 && stored > length && name[length] != 0;

  dir.Position = static_cast<uint32_t>(end);
  ++dir.EntriesRead;
  return 0;
}

// Reads count bytes at the position; false unless all came. A seek or read
// that reports an error also sets *failed, when given.
bool ReadAt(platform::FileHandle file, int64_t at, uint8_t* bytes,
            uint32_t count, bool* failed = nullptr) {
  if (at < 0) return false;
  uint32_t got = 0;
  if (platform::SeekTo(file, at) != platform::ErrorSuccess ||
      platform::ReadBytes(file, bytes, count, &got) != platform::ErrorSuccess) {
    if (failed != nullptr) *failed = true;
    return false;
  }
  return got == count;
}

// What the end records say of the directory.
struct DirectoryPlace {
  int64_t endRecord = -1;  // the (classic) end record's position
  int64_t end = -1;        // where the directory ends: the Zip64 end record
                           // when there is one, else the end record
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// A Zip64 locator in front of the end record makes the Zip64 end record's
// numbers count. With findShift, a Zip64 end record that is not where the
// locator says is looked for right in front of the locator. False when a
// read failed.
bool ReadZip64End(platform::FileHandle file, bool findShift,
                  DirectoryPlace& place) {
  const int64_t locatorAt = place.endRecord - zip64_locator::Size;
  uint8_t locator[zip64_locator::Size];
  bool failed = false;
  if (locatorAt < 0 ||
      !ReadAt(file, locatorAt, locator, zip64_locator::Size, &failed) ||
      !HasSignature(locator, zip64_locator::Signature))
    return !failed;
  const uint64_t stated = Le64(locator + zip64_locator::RecordOffset);
  uint8_t record[zip64_end::Size];
  int64_t at = stated <= static_cast<uint64_t>(locatorAt)
                   ? static_cast<int64_t>(stated)
                   : -1;
  if (!ReadAt(file, at, record, zip64_end::Size, &failed) ||
      !HasSignature(record, zip64_end::Signature)) {
    at = locatorAt - zip64_end::Size;
    if (failed || !findShift ||
        !ReadAt(file, at, record, zip64_end::Size, &failed) ||
        !HasSignature(record, zip64_end::Signature))
      return !failed;
  }
  place.end = at;
  place.entries = Le64(record + zip64_end::Entries);
  place.size = Le64(record + zip64_end::DirectorySize);
  place.offset = Le64(record + zip64_end::DirectoryOffset);
  return true;
}

// Data put in front of an archive without its offsets adjusted moves the
// directory behind where the end record says: by as much as the directory
// ends later than its stated offset and size say. Taken only when the
// stated place holds no directory and the shifted one does.
int64_t FindShift(platform::FileHandle file, const DirectoryPlace& place) {
  uint8_t bytes[4];
  const int64_t stated = place.offset <= static_cast<uint64_t>(place.end)
                             ? static_cast<int64_t>(place.offset)
                             : -1;
  if (place.entries == 0 || place.size > static_cast<uint64_t>(place.end))
    return 0;
  if (ReadAt(file, stated, bytes, 4) && HasSignature(bytes, central::Signature))
    return 0;
  const int64_t shift = place.end - static_cast<int64_t>(place.size) - stated;
  if (stated < 0 || shift <= 0) return 0;
  if (!ReadAt(file, stated + shift, bytes, 4) ||
      !HasSignature(bytes, central::Signature))
    return 0;
  return shift;
}

// The end record nearest the end of the file (backwards through it, one
// window at a time, the hit nearest its end wins); false when there is none
// or the file cannot be read.
bool FindEndRecord(platform::FileHandle file, int64_t size,
                   DirectoryPlace& place) {
  const std::unique_ptr<uint8_t[]> owner(new (
      std::nothrow) uint8_t[size < SearchWindowSize ? size : SearchWindowSize]);
  uint8_t* window = owner.get();
  if (window == nullptr) return false;
  int32_t windowLength =
      static_cast<int32_t>(size < FirstSearchSize ? size : FirstSearchSize);
  int64_t start = size - windowLength;
  for (;;) {
    uint32_t got = 0;
    if (platform::SeekTo(file, start) != platform::ErrorSuccess ||
        platform::ReadBytes(file, window, windowLength, &got) !=
            platform::ErrorSuccess ||
        got != static_cast<uint32_t>(windowLength))
      return false;
    const int32_t hit = FindLastEndSignature(
        window, windowLength - static_cast<int32_t>(end_record::Size));
    if (hit >= 0) {
      const uint8_t* record = window + hit;
      place.endRecord = start + hit;
      place.end = place.endRecord;
      place.entries = Le16(record + end_record::Entries);
      place.size = Le32(record + end_record::DirectorySize);
      place.offset = Le32(record + end_record::DirectoryOffset);
      return true;
    }
    if (start == 0) return false;
    // The next window ends one end record into this one.
    const int64_t end = start + end_record::Size;
    start = end > SearchWindowSize ? end - SearchWindowSize : 0;
    windowLength = static_cast<int32_t>(end - start);
  }
}

}  // namespace

bool IsArchive(const char* path) {
  if (std::strchr(path, '.') == nullptr) return false;

  // A path that cannot be held with its NUL is no file this system opens.
  const size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(PathBufferSize)) return false;
  char copy[PathBufferSize];
  std::memcpy(copy, path, length + 1);
  if (length > 0 && copy[length - 1] == '\\') copy[length - 1] = '\0';

  // A folder is not an archive; entering it is how it is recognised.
  if (platform::EnterFolder(copy) == platform::ErrorSuccess) return false;

  uint32_t error = 0;
  const FileGuard file(platform::OpenForReading(copy, &error));
  if (file.get() == platform::InvalidFile) return false;

  uint8_t header[ProbeSize];
  uint32_t got = 0;
  if (platform::ReadBytes(file.get(), header, ProbeSize, &got) !=
      platform::ErrorSuccess)
    return false;
  if (got == ProbeSize && HasSignature(header, unzip::local_header::Signature))
    return true;
  if (got > 2 && header[0] == 'M' && header[1] == 'Z')
    return ProbeSelfExtractor(file.get(), header, got);
  return false;
}

int32_t OpenArchiveDirectory(const char* path, ArchiveDirectory& dir) {
  uint32_t error = 0;
  FileGuard file(platform::OpenForReading(path, &error));
  if (file.get() == platform::InvalidFile) return -1;
  const int64_t size = platform::SizeOf(file.get());
  if (size <= 0) return -1;

  DirectoryPlace place;
  if (!FindEndRecord(file.get(), size, place)) return -1;

  const bool findShift = dir.FindShift;
  dir.Position = 0;
  dir.Held = 0;
  dir.BufferLength = 0;
  dir.File = platform::InvalidFile;
  dir.Buffer = nullptr;
  dir.Shift = 0;
  dir.EntriesRead = 0;
  dir.EntriesDeclared = 0;
  if (place.endRecord < central::Size) return -2;
  if (!ReadZip64End(file.get(), findShift, place)) return -1;
  dir.EntriesDeclared = place.entries;
  if (findShift) dir.Shift = FindShift(file.get(), place);

  // The directory runs from its offset up to the signature that ends it.
  // An offset behind that leaves no directory at all.
  const int64_t directoryOffset =
      place.offset <= static_cast<uint64_t>(place.end)
          ? static_cast<int64_t>(place.offset) + dir.Shift
          : place.end + 1;
  const int64_t length = place.end - directoryOffset + 4;
  if (length < 4) return 1;
  const bool windowed = length >= DirectoryWindowSize;
  dir.BufferLength =
      static_cast<uint16_t>(windowed ? DirectoryWindowSize : length);
  const uint32_t capacity = Capacity(dir);
  dir.Buffer = new (std::nothrow) uint8_t[capacity];
  if (dir.Buffer == nullptr) return -1;
  // A window is read full, past the end record if the file goes on: a
  // record's fields may run on there, and only a read that falls short of
  // the capacity tells the end of the file.
  const uint32_t wanted = windowed ? capacity : static_cast<uint32_t>(length);
  uint32_t got = 0;
  if (platform::SeekTo(file.get(), directoryOffset) != platform::ErrorSuccess ||
      platform::ReadBytes(file.get(), dir.Buffer, wanted, &got) !=
          platform::ErrorSuccess) {
    CloseArchiveDirectory(dir);
    return -1;
  }
  // A short read (the file shrank under us) leaves fewer bytes to walk.
  // In windowed mode a read of less than the capacity marks the end: the
  // window is never topped up again.
  dir.Held = got;
  if (windowed) dir.File = file.release();

  const int32_t result = ParseDirectoryRecord(dir);
  if (result != 0) CloseArchiveDirectory(dir);
  return result;
}

int32_t NextArchiveEntry(ArchiveDirectory& dir) {
  if (dir.Buffer == nullptr) return -2;
  const int32_t result = ParseDirectoryRecord(dir);
  if (result != 0) CloseArchiveDirectory(dir);
  return result;
}

void CloseArchiveDirectory(ArchiveDirectory& dir) {
  if (dir.Buffer == nullptr) return;
  if (dir.BufferLength == DirectoryWindowSize) {
    platform::Close(dir.File);
    dir.File = platform::InvalidFile;
  }
  delete[] dir.Buffer;
  dir.Buffer = nullptr;
}

}  // namespace zipread
