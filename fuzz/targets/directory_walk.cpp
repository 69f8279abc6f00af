// directory_walk.cpp: fuzz target: the archive test and the central
// directory walk over arbitrary file contents.
//
// Beyond "no crash, no overrun", it checks what every caller relies on: the
// walk ends (each record is at least 46 bytes of a finite file, so a walk
// that delivers more entries than that has looped), every delivered name is
// NUL-terminated inside its buffer with '\' as its only separator, the
// attribute's high byte is clear, and every nonzero result leaves the
// directory closed. Each input is walked twice: as the installer reads an
// archive, and as the tool does, looking past data in front of it; the
// walk counts what it delivered, and a shift only ever moves forward.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstring>
#include <string>

#include "archive/ZipRead.h"
#include "fuzz/fuzz_support.h"
#include "unzip/zip_format.h"

namespace {

constexpr const char* kName = "directory_walk";

void CheckEntry(const packdefs::ArchiveEntry& entry) {
  const void* end = std::memchr(entry.Name, '\0', sizeof entry.Name);
  ORV_FUZZ_CHECK(kName, end != nullptr);
  ORV_FUZZ_CHECK(kName, std::strchr(entry.Name, '/') == nullptr);
  ORV_FUZZ_CHECK(kName, (entry.Attributes & 0xFF00) == 0);
}

// One walk, with or without the search for data in front.
void WalkOnce(const std::string& path, size_t size, bool findShift) {
  packdefs::ArchiveDirectory dir{};
  dir.FindShift = findShift;
  int32_t result = zipread::OpenArchiveDirectory(path.c_str(), dir);
  ORV_FUZZ_CHECK(kName, result >= -2 && result <= 1);
  // A top-up may re-read bytes at a window boundary, hence the slack.
  const size_t limit = size / unzip::central_record::Size + 2;
  size_t entries = 0;
  while (result == 0) {
    ORV_FUZZ_CHECK(kName, dir.Buffer != nullptr);
    CheckEntry(dir.Entry);
    ++entries;
    ORV_FUZZ_CHECK(kName, entries <= limit);
    result = zipread::NextArchiveEntry(dir);
    ORV_FUZZ_CHECK(kName, result == 0 || result == 1);
  }
  ORV_FUZZ_CHECK(kName, dir.Buffer == nullptr);
  ORV_FUZZ_CHECK(kName, dir.EntriesRead == entries);
  ORV_FUZZ_CHECK(kName, dir.Shift >= 0);
  ORV_FUZZ_CHECK(kName, findShift || dir.Shift == 0);
  zipread::CloseArchiveDirectory(dir);
  zipread::CloseArchiveDirectory(dir);
  ORV_FUZZ_CHECK(kName, zipread::NextArchiveEntry(dir) == -2);
}

}  // namespace

ORV_FUZZ_TARGET(directory_walk) {
  const std::string path = fuzzsupport::WriteInput("walk.zip", data, size);
  zipread::IsArchive(path.c_str());
  WalkOnce(path, size, false);
  WalkOnce(path, size, true);
  return 0;
}
