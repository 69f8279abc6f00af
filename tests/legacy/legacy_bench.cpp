// legacy_bench: speed of the shrunk, reduced and imploded decoders alone.
//
// Decodes every entry of the given methods in the given archives through the
// session, as the driver sets it up, with the output going to a null device,
// and prints per method the bytes produced, the best time of the rounds and
// MB/s (10^6 bytes of output per second). Not a test: run it by hand.
//   legacy_bench [--rounds N] ARCHIVE...
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "unzip/decoders.h"
#include "unzip/session.h"
#include "unzip/zip_format.h"

namespace {

using unzip::Session;

struct Entry {
  uint16_t method;
  uint16_t flags;
  uint32_t offset;
  uint32_t crc;
};

// Decodes one entry; false when the result or the CRC is wrong.
bool DecodeOne(const char* archive, const Entry& e, uint8_t* window,
               uint64_t* produced) {
  auto& s = Session;
  uint32_t error = 0;
  s.ArchiveFile = platform::OpenForReading(archive, &error);
  uint8_t header[unzip::local_header::Size] = {};
  uint32_t got = 0;
  platform::SeekTo(s.ArchiveFile, e.offset);
  platform::ReadBytes(s.ArchiveFile, header, sizeof header, &got);
  const unzip::LocalFields fields = unzip::ReadLocalFields(header);
  platform::SeekTo(s.ArchiveFile,
                   int64_t{e.offset} + sizeof header + fields.variableLength);
  s.GeneralFlags = fields.flags;
  s.CompressedSize = static_cast<int32_t>(fields.compressedSize);
  s.UncompressedSize = static_cast<int32_t>(fields.uncompressedSize);
  s.BytesRead = 0;
  s.InputExhausted = false;
  s.AbortRequested = false;
  s.LastPercent = 0;
  s.Crc = 0xFFFFFFFFu;
  std::memset(window, 0, unzip::WindowSize);
  s.Window = window;
  s.OutputFile = platform::CreateForWriting("/dev/null", &error);
  packdefs::UnzipResult r;
  switch (e.method) {
    case 1: r = unzip::Unshrink(); break;
    case 6: r = unzip::Explode(); break;
    default: r = unzip::Unreduce(e.method); break;
  }
  platform::Close(s.OutputFile);
  platform::Close(s.ArchiveFile);
  *produced += static_cast<uint32_t>(s.UncompressedSize);
  return r == packdefs::ResultOk && ~s.Crc == e.crc;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::vector<std::string> archives;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else
      archives.push_back(argv[i]);
  }
  static uint8_t window[unzip::WindowSize];
  for (const std::string& archive : archives) {
    std::map<uint16_t, std::vector<Entry>> byMethod;
    packdefs::ArchiveDirectory dir{};
    for (int32_t r = zipread::OpenArchiveDirectory(archive.c_str(), dir);
         r == 0; r = zipread::NextArchiveEntry(dir)) {
      const auto& e = dir.Entry;
      if (e.Method >= 1 && e.Method <= 6)
        byMethod[e.Method].push_back(
            {e.Method, e.Flags, e.LocalHeaderOffset, e.Crc});
    }
    zipread::CloseArchiveDirectory(dir);
    for (const auto& [method, entries] : byMethod) {
      double best = 1e30;
      uint64_t produced = 0;
      int bad = 0;
      for (int round = 0; round < rounds; ++round) {
        produced = 0;
        bad = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Entry& e : entries)
          if (!DecodeOne(archive.c_str(), e, window, &produced)) ++bad;
        const std::chrono::duration<double> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
      }
      std::printf(
          "%-50s method %u: %zu entries, %.2f MB in %.3f s: "
          "%.1f MB/s%s\n",
          archive.c_str(), method, entries.size(), produced / 1e6, best,
          produced / 1e6 / best, bad ? " (BAD ENTRIES)" : "");
    }
  }
  return 0;
}
