// legacy_fixture.cpp: session set-up for the historic decoders' suites.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tests/legacy/legacy_fixture.h"

#include <algorithm>
#include <filesystem>

#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "unzip/decoders.h"
#include "unzip/session.h"
#include "unzip/zip_format.h"

namespace legacytest {

using unzip::Session;

// Methods 2 to 5 share one decoder, so the method is captured and passed on to Unreduce; any other
// method yields ResultUnsupported without touching the session.
Decoder DecoderFor(uint16_t method) {
  switch (method) {
    case 1: return unzip::Unshrink;
    case 2:
    case 3:
    case 4:
    case 5: return [method] { return unzip::Unreduce(method); };
    case 6: return unzip::Explode;
    default: return [] { return packdefs::ResultUnsupported; };
  }
}

std::vector<RealEntry> ListEntries(const std::string& path) {
  std::vector<RealEntry> entries;
  packdefs::ArchiveDirectory dir{};
  // Open and each step return 0 while an entry is current, so the first non-zero result ends the
  // list, and a directory that cannot be opened gives an empty list.
  for (int32_t r = zipread::OpenArchiveDirectory(path.c_str(), dir); r == 0;
       r = zipread::NextArchiveEntry(dir)) {
    const packdefs::ArchiveEntry& e = dir.Entry;
    entries.push_back({e.Name, e.Method, e.Flags, e.Crc, e.CompressedSize,
                       e.UncompressedSize, e.LocalHeaderOffset});
  }
  zipread::CloseArchiveDirectory(dir);
  return entries;
}

std::vector<std::string> CorpusArchives() {
  std::vector<std::string> archives;
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) return archives;
  std::error_code ec;
  // The error_code overloads keep an unreadable folder or file from throwing; such items are
  // skipped.
  for (const auto& item :
       std::filesystem::recursive_directory_iterator(corpus, ec)) {
    if (!item.is_regular_file(ec)) continue;
    const std::string path = item.path().string();
    // A file counts only when its directory yields at least one entry, so an archive with no
    // entries is left out too.
    if (!ListEntries(path).empty()) archives.push_back(path);
  }
  // Sorting fixes the order, since the directory iteration order is unspecified.
  std::sort(archives.begin(), archives.end());
  return archives;
}

std::string CorpusFile(const std::string& relative) {
  std::string path = testsupport::CorpusDir() + testsupport::kSep + relative;
  // Every '/' in the joined path is replaced, including any in the corpus folder itself.
  std::replace(path.begin(), path.end(), '/', testsupport::kSep);
  return path;
}

namespace {

// Reads the local header at the entry's offset and leaves the file at the
// start of its data; false when there is no local header there.
bool ReadLocalHeader(platform::FileHandle file, const RealEntry& entry,
                     uint16_t* flags, uint32_t* compressedSize,
                     uint32_t* uncompressedSize) {
  uint8_t header[unzip::local_header::Size];
  uint32_t got = 0;
  // A failed seek, a failed or short read, or a missing local signature each give false.
  if (platform::SeekTo(file, entry.localHeaderOffset) != 0 ||
      platform::ReadBytes(file, header, sizeof header, &got) != 0 ||
      got != sizeof header ||
      !unzip::HasSignature(header, unzip::local_header::Signature))
    return false;
  const unzip::LocalFields fields = unzip::ReadLocalFields(header);
  *flags = fields.flags;
  *compressedSize = fields.compressedSize;
  *uncompressedSize = fields.uncompressedSize;
  // The data starts after the fixed header and its variable-length part, whose size the local
  // header gives.
  const int64_t dataStart =
      int64_t{entry.localHeaderOffset} + sizeof header + fields.variableLength;
  return platform::SeekTo(file, dataStart) == 0;
}

}  // namespace

std::string EntryData(const std::string& archive, const RealEntry& entry,
                      size_t trailing) {
  uint32_t error = 0;
  const platform::FileHandle file =
      platform::OpenForReading(archive.c_str(), &error);
  if (file == platform::InvalidFile) return std::string();
  uint16_t flags;
  uint32_t compressedSize, uncompressedSize;
  std::string data;
  if (ReadLocalHeader(file, entry, &flags, &compressedSize,
                      &uncompressedSize)) {
    // The size read comes from the central directory entry, not the local header; resizing to
    // `got` trims a read that stops at the end of the file.
    data.resize(entry.compressedSize + trailing);
    uint32_t got = 0;
    platform::ReadBytes(file, data.data(), static_cast<uint32_t>(data.size()),
                        &got);
    data.resize(got);
  }
  platform::Close(file);
  return data;
}

enginetest::Decoded LegacySession::Decode(
    const Decoder& decoder, const std::string& data, int32_t uncompressedSize,
    uint16_t flags, int32_t compressedSize, size_t padding) {
  const int32_t size =
      compressedSize >= 0 ? compressedSize : static_cast<int32_t>(data.size());
  UseInput(data + std::string(padding, '\xA5'), size);
  auto& s = Session;
  s.UncompressedSize = uncompressedSize;
  s.GeneralFlags = flags;
  // A zeroed window is what lets a match reaching before the output read zeros.
  std::fill(window_.begin(), window_.end(), 0);
  UseOutput();
  // Closing the handle underneath makes every later write fail.
  if (failWrites_) {
    platform::Close(s.OutputFile);
    s.OutputFile = platform::InvalidFile;
  }
  s.AbortRequested = abortRequested_;
  // Leftovers of an earlier entry: each decoder starts its own input.
  s.InputPos = 7;
  s.InputLast = 1500;
  s.BitBuffer = 0x5;
  s.BitCount = 3;
  enginetest::Decoded d;
  d.result = decoder();
  // The running CRC is kept complemented, so the final value is its complement.
  d.crc = ~s.Crc;
  d.output = TakeOutput();
  return d;
}

enginetest::Decoded LegacySession::DecodeEntry(const std::string& archive,
                                               const RealEntry& entry) {
  auto& s = Session;
  // Until a decoder runs, every early return reports ResultBadArchive with no output.
  enginetest::Decoded d{packdefs::ResultBadArchive, std::string(), 0};
  // A handle left from an earlier call is closed before the session takes a new one.
  if (s.ArchiveFile != platform::InvalidFile) platform::Close(s.ArchiveFile);
  uint32_t error = 0;
  s.ArchiveFile = platform::OpenForReading(archive.c_str(), &error);
  if (s.ArchiveFile == platform::InvalidFile) return d;
  uint16_t flags;
  uint32_t compressedSize, uncompressedSize;
  if (!ReadLocalHeader(s.ArchiveFile, entry, &flags, &compressedSize,
                       &uncompressedSize))
    return d;
  s.GeneralFlags = flags;
  s.CompressedSize = static_cast<int32_t>(compressedSize);
  s.UncompressedSize = static_cast<int32_t>(uncompressedSize);
  s.BytesRead = 0;
  s.InputExhausted = false;
  s.AbortRequested = false;
  s.LastPercent = 0;
  // The CRC starts at all ones, the usual starting value that the complement at the end undoes.
  s.Crc = 0xFFFFFFFFu;
  std::fill(window_.begin(), window_.end(), 0);
  UseOutput();
  d.result = DecoderFor(entry.method)();
  d.crc = ~s.Crc;
  d.output = TakeOutput();
  platform::Close(s.ArchiveFile);
  // Marking the handle invalid keeps the next call from closing it a second time.
  s.ArchiveFile = platform::InvalidFile;
  return d;
}

}  // namespace legacytest
