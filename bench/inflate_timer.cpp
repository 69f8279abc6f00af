// inflate_timer.cpp: times the deflate decoder alone on the first entry of
// an archive, set up as the extraction driver sets it up, and prints the
// seconds spent in Inflate. The decoder reads through its 2048-byte input
// buffer and writes its 32768-byte runs as in an extraction, but the reads
// are served from a copy of the archive in memory and the runs go nowhere
// (the CRC is still kept), so no file I/O is timed, as on libdeflate's side
// (libdeflate_timer). With OUTPUT, the archive is read from its file and the
// output written to OUTPUT instead.
//
//   inflate_timer ARCHIVE [OUTPUT]
//
// Prints "seconds bytes crc-ok" on one line; exit 1 when the entry did not
// decode to its stored CRC-32.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "platform/host.h"

#include "unzip/decoders.h"
#include "unzip/session.h"
#include "unzip/zip_format.h"

namespace {

// The archive in memory and the next byte the decoder's reads get.
std::vector<char> g_archive;
size_t g_readPos = 0;

long ReadFromMemory(int, void* buffer, unsigned long count) {
  const size_t left = g_archive.size() - g_readPos;
  const size_t n = count < left ? count : left;
  std::memcpy(buffer, g_archive.data() + g_readPos, n);
  g_readPos += n;
  return static_cast<long>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_timer ARCHIVE [OUTPUT]\n");
    return 2;
  }
  using unzip::Session;
  uint32_t error = 0;
  Session.ArchiveFile = platform::OpenForReading(argv[1], &error);
  if (Session.ArchiveFile == platform::InvalidFile) {
    std::fprintf(stderr, "cannot open %s (%u)\n", argv[1], error);
    return 2;
  }
  namespace local_header = unzip::local_header;
  uint8_t header[local_header::Size] = {};
  uint32_t got = 0;
  platform::ReadBytes(Session.ArchiveFile, header, sizeof header, &got);
  const unzip::LocalFields fields = unzip::ReadLocalFields(header);
  if (got != sizeof header ||
      !unzip::HasSignature(header, local_header::Signature) ||
      fields.method != 8) {
    std::fprintf(stderr, "%s: first entry is not deflated\n", argv[1]);
    return 2;
  }
  const uint32_t expected = fields.crc;
  const uint32_t dataStart = local_header::Size + fields.variableLength;
  platform::SeekTo(Session.ArchiveFile, dataStart);
  const bool inMemory = argc < 3;
  platform::FileHandle archive = platform::InvalidFile;
  if (inMemory) {
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    g_archive.resize(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    file.read(g_archive.data(), static_cast<std::streamsize>(g_archive.size()));
    g_readPos = dataStart;
    platform::host::SetSystemRead(ReadFromMemory);
    // A descriptor the back end keeps no read-ahead for: each read of the
    // decoder's input buffer is one copy out of the archive in memory.
    archive = Session.ArchiveFile;
    Session.ArchiveFile = dup(static_cast<int>(archive));
    platform::host::SetOutputSink(platform::host::OutputSink::Discard);
  }
  Session.OutputFile =
      platform::CreateForWriting(inMemory ? "nowhere" : argv[2], &error);
  if (Session.OutputFile == platform::InvalidFile) {
    std::fprintf(stderr, "cannot create the output (%u)\n", error);
    return 2;
  }
  auto window = std::make_unique<uint8_t[]>(unzip::WindowSize);
  std::memset(window.get(), 0, unzip::WindowSize);
  Session.Window = window.get();
  Session.GeneralFlags = fields.flags;
  Session.CompressedSize = static_cast<int32_t>(fields.compressedSize);
  Session.UncompressedSize = static_cast<int32_t>(fields.uncompressedSize);
  Session.BytesRead = 0;
  Session.InputExhausted = false;
  Session.LastPercent = 0;
  Session.Crc = 0xFFFFFFFFu;

  const auto start = std::chrono::steady_clock::now();
  const unzip::UnzipResult result = unzip::Inflate();
  const auto stop = std::chrono::steady_clock::now();
  const bool ok = result == 0 && ~Session.Crc == expected;
  std::printf("%.6f %u %s\n",
              std::chrono::duration<double>(stop - start).count(),
              static_cast<unsigned>(Session.UncompressedSize),
              ok ? "crc-ok" : "FAILED");
  platform::Close(Session.OutputFile);
  platform::Close(Session.ArchiveFile);
  if (archive != platform::InvalidFile) platform::Close(archive);
  Session.Window = nullptr;
  return ok ? 0 : 1;
}
