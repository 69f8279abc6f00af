// ZipRead.cpp: archive detection and the central directory walk.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "archive/ZipRead.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "unzip/extra_field.h"
#include "unzip/little_endian.h"

namespace zipread {

namespace {

using packdefs::DirectoryWindowSize;
using packdefs::PathBufferSize;

// End of central directory record: 22 fixed bytes, then the archive
// comment. Only the signature and the directory offset are used.
constexpr int32_t EndRecordSize = 22;
constexpr int32_t EndRecordEntries = 10;  // total entries, 16 bits
constexpr int32_t EndRecordDirectorySize = 12;
constexpr int32_t EndRecordDirectoryOffset = 16;

// Zip64: a locator right in front of the end record points at the Zip64
// end record, which holds the counts, size and offset in 64 bits.
constexpr int32_t LocatorSize = 20;
constexpr int32_t LocatorRecordOffset = 8;
constexpr int32_t Zip64EndSize = 56;
constexpr int32_t Zip64EndEntries = 32;
constexpr int32_t Zip64EndDirectorySize = 40;
constexpr int32_t Zip64EndDirectoryOffset = 48;

// Central directory file header: 46 fixed bytes, then name, extra field and
// comment. Field offsets inside the fixed part:
constexpr int32_t RecordFixedSize = 46;
constexpr int32_t RecordHostSystem = 5;  // high byte of "version made by"
constexpr int32_t RecordFlags = 8;
constexpr int32_t RecordMethod = 10;
constexpr int32_t RecordTime = 12;  // time, then date: one DosDateTime
constexpr int32_t RecordCrc = 16;
constexpr int32_t RecordCompressedSize = 20;
constexpr int32_t RecordUncompressedSize = 24;
constexpr int32_t RecordNameLength = 28;
constexpr int32_t RecordExtraLength = 30;
constexpr int32_t RecordCommentLength = 32;
constexpr int32_t RecordExternalAttributes = 38;
constexpr int32_t RecordLocalHeaderOffset = 42;

// The end record is searched for backwards through windows of this size,
// as far back as the start of the file: large windows and a scan of eight
// bytes a step keep a long file without an end record at memory speed.
// Consecutive windows overlap by one end record, so that a signature with
// its 22 bytes behind it is always wholly inside one window. The first
// window only reaches as far back as an end record with the longest
// comment: that is where every sound archive has it, and reading a whole
// window there cost a noticeable part of unpacking a small archive.
constexpr int32_t SearchWindowSize = 1 << 20;
constexpr int32_t FirstSearchSize = 65535 + EndRecordSize;
static_assert(FirstSearchSize < SearchWindowSize);

// The first bytes IsArchive looks at, and the MS-DOS header fields it needs.
constexpr uint32_t ProbeSize = 10;
constexpr uint32_t DosHeaderNeeded = 6;  // words at 2 (last page) and 4
constexpr int64_t DosPageSize = 512;

// "Version made by" host system of MS-DOS and OS/2 FAT.
constexpr uint8_t HostMsDos = 0;

constexpr uint8_t LocalHeaderSignature[4] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t DirectorySignature[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr uint8_t EndRecordSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint8_t LocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};
constexpr uint8_t Zip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};

// A 32-bit field with this value says the Zip64 extra block holds it.
constexpr uint32_t Zip64Marker = 0xFFFFFFFF;

static_assert(DirectoryWindowSize >= RecordFixedSize);
static_assert(SearchWindowSize > EndRecordSize);

// Little-endian fields; the caller has checked that the bytes are held.
using unzip::Le16;
using unzip::Le32;
using unzip::Le64;

bool Matches(const uint8_t* p, const uint8_t (&signature)[4]) {
  return std::memcmp(p, signature, sizeof signature) == 0;
}

// The highest i <= last where the end record's signature starts, or -1;
// bytes up to last + 3 are readable. Eight bytes at a time are tested for
// the signature's first byte; only the groups that hold one are looked at
// byte by byte.
int32_t FindLastEndSignature(const uint8_t* p, int32_t last) {
  constexpr uint64_t Ones = 0x0101010101010101u;
  constexpr uint64_t Highs = 0x8080808080808080u;
  constexpr uint64_t Firsts = Ones * EndRecordSignature[0];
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
        if (Matches(p + k, EndRecordSignature)) return k;
      i -= 8;
      continue;
    }
    if (Matches(p + i, EndRecordSignature)) return i;
    --i;
  }
  return -1;
}

// Closes the file on every way out unless ownership is handed on.
class FileGuard {
 public:
  explicit FileGuard(platform::FileHandle file) : file_(file) {}
  ~FileGuard() { platform::Close(file_); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  platform::FileHandle get() const { return file_; }
  platform::FileHandle release() {
    const platform::FileHandle file = file_;
    file_ = platform::InvalidFile;
    return file;
  }

 private:
  platform::FileHandle file_;
};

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
  if (Matches(bytes, LocalHeaderSignature)) return true;
  // One byte further only when that byte was read too.
  return got >= 5 && Matches(bytes + 1, LocalHeaderSignature);
}

// The window's capacity: the whole directory, or the topped-up window.
uint32_t Capacity(const ArchiveDirectory& dir) {
  return dir.BufferLength == DirectoryWindowSize
             ? packdefs::DirectoryWindowCapacity
             : dir.BufferLength;
}

// The 64-bit numbers of a record: those whose 32-bit field holds the marker
// come, in this order, from the Zip64 extra block, as far as it has them.
void ReadZip64Fields(const uint8_t* r, ArchiveEntry& e) {
  e.UncompressedSize64 = e.UncompressedSize;
  e.CompressedSize64 = e.CompressedSize;
  e.LocalHeaderOffset64 = e.LocalHeaderOffset;
  e.Zip64 = false;
  if (e.UncompressedSize != Zip64Marker && e.CompressedSize != Zip64Marker &&
      e.LocalHeaderOffset != Zip64Marker)
    return;
  unzip::ExtraBlock block;
  const uint16_t nameLength = Le16(r + RecordNameLength);
  if (!unzip::FindExtraBlock(r + RecordFixedSize + nameLength,
                             Le16(r + RecordExtraLength), unzip::ExtraZip64,
                             &block))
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
    return int64_t{dir.Position} + RecordFixedSize +
           Le16(r + RecordNameLength) + Le16(r + RecordExtraLength) +
           Le16(r + RecordCommentLength);
  };

  // A full window is topped up when the record runs past its end. Once a
  // top-up has met the end of the file the window is no longer full, and
  // nothing more can come. The window holds the largest record whole.
  if (windowed && dir.Held == capacity &&
      (int64_t{dir.Position} + RecordFixedSize > dir.Held ||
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
  if (available >= 4 &&
      (Matches(r, EndRecordSignature) || Matches(r, Zip64EndSignature)))
    return 1;
  if (available < RecordFixedSize) return 1;
  const int64_t end = recordEnd();
  if (end > dir.Held) return 1;
  if (!Matches(r, DirectorySignature)) return 1;

  ArchiveEntry& e = dir.Entry;
  e.ModifiedTime = Le32(r + RecordTime);
  e.UncompressedSize = Le32(r + RecordUncompressedSize);
  e.CompressedSize = Le32(r + RecordCompressedSize);
  e.LocalHeaderOffset = Le32(r + RecordLocalHeaderOffset);
  e.Crc = Le32(r + RecordCrc);
  e.Method = Le16(r + RecordMethod);
  e.Flags = Le16(r + RecordFlags);
  e.Attributes = r[RecordHostSystem] == HostMsDos ? r[RecordExternalAttributes]
                                                  : uint16_t{0};
  ReadZip64Fields(r, e);
  if (dir.Shift != 0) {
    e.LocalHeaderOffset64 += static_cast<uint64_t>(dir.Shift);
    e.LocalHeaderOffset = e.LocalHeaderOffset64 < Zip64Marker
                              ? static_cast<uint32_t>(e.LocalHeaderOffset64)
                              : Zip64Marker;
  }

  // The name is cut at 259 characters and at an embedded NUL; the
  // directory bytes themselves stay untouched.
  const uint16_t stored = Le16(r + RecordNameLength);
  const uint8_t* name = r + RecordFixedSize;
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
  const int64_t locatorAt = place.endRecord - LocatorSize;
  uint8_t locator[LocatorSize];
  bool failed = false;
  if (locatorAt < 0 ||
      !ReadAt(file, locatorAt, locator, LocatorSize, &failed) ||
      !Matches(locator, LocatorSignature))
    return !failed;
  const uint64_t stated = Le64(locator + LocatorRecordOffset);
  uint8_t record[Zip64EndSize];
  int64_t at = stated <= static_cast<uint64_t>(locatorAt)
                   ? static_cast<int64_t>(stated)
                   : -1;
  if (!ReadAt(file, at, record, Zip64EndSize, &failed) ||
      !Matches(record, Zip64EndSignature)) {
    at = locatorAt - Zip64EndSize;
    if (failed || !findShift ||
        !ReadAt(file, at, record, Zip64EndSize, &failed) ||
        !Matches(record, Zip64EndSignature))
      return !failed;
  }
  place.end = at;
  place.entries = Le64(record + Zip64EndEntries);
  place.size = Le64(record + Zip64EndDirectorySize);
  place.offset = Le64(record + Zip64EndDirectoryOffset);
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
  if (ReadAt(file, stated, bytes, 4) && Matches(bytes, DirectorySignature))
    return 0;
  const int64_t shift = place.end - static_cast<int64_t>(place.size) - stated;
  if (stated < 0 || shift <= 0) return 0;
  if (!ReadAt(file, stated + shift, bytes, 4) ||
      !Matches(bytes, DirectorySignature))
    return 0;
  return shift;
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
  if (got == ProbeSize && Matches(header, LocalHeaderSignature)) return true;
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

  // Backwards through the file; the hit nearest its end wins.
  DirectoryPlace place;
  {
    const std::unique_ptr<uint8_t[]> owner(
        new (std::nothrow)
            uint8_t[size < SearchWindowSize ? size : SearchWindowSize]);
    uint8_t* window = owner.get();
    if (window == nullptr) return -1;
    int32_t windowLength =
        static_cast<int32_t>(size < FirstSearchSize ? size : FirstSearchSize);
    int64_t start = size - windowLength;
    for (;;) {
      uint32_t got = 0;
      if (platform::SeekTo(file.get(), start) != platform::ErrorSuccess ||
          platform::ReadBytes(file.get(), window, windowLength, &got) !=
              platform::ErrorSuccess ||
          got != static_cast<uint32_t>(windowLength))
        return -1;
      const int32_t hit =
          FindLastEndSignature(window, windowLength - EndRecordSize);
      if (hit >= 0) {
        const uint8_t* record = window + hit;
        place.endRecord = start + hit;
        place.end = place.endRecord;
        place.entries = Le16(record + EndRecordEntries);
        place.size = Le32(record + EndRecordDirectorySize);
        place.offset = Le32(record + EndRecordDirectoryOffset);
        break;
      }
      if (start == 0) return -1;
      // The next window ends one end record into this one.
      const int64_t end = start + EndRecordSize;
      start = end > SearchWindowSize ? end - SearchWindowSize : 0;
      windowLength = static_cast<int32_t>(end - start);
    }
  }

  const bool findShift = dir.FindShift;
  dir.Position = 0;
  dir.Held = 0;
  dir.BufferLength = 0;
  dir.File = platform::InvalidFile;
  dir.Buffer = nullptr;
  dir.Shift = 0;
  dir.EntriesRead = 0;
  dir.EntriesDeclared = 0;
  if (place.endRecord < RecordFixedSize) return -2;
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
