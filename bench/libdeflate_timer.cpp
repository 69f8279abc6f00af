// libdeflate_timer: times libdeflate decoding the first entry of an archive
// in memory, as the yardstick of the deflate decoder alone. The entry's data
// is read whole first and the output goes to a buffer, so no file I/O is
// timed; its CRC-32 is timed apart, since Inflate keeps one as it goes.
//
//   libdeflate_timer ARCHIVE
//
// Prints "decode-seconds crc-seconds bytes crc-ok"; exit 1 when the entry
// did not decode to its stored CRC-32.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <libdeflate.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "unzip/zip_format.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: libdeflate_timer ARCHIVE\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  namespace local_header = unzip::local_header;
  uint8_t header[local_header::Size] = {};
  const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
  const unzip::LocalFields fields = unzip::ReadLocalFields(header);
  if (!read || !unzip::HasSignature(header, local_header::Signature) ||
      fields.method != 8) {
    std::fprintf(stderr, "%s: first entry is not deflated\n", argv[1]);
    return 2;
  }
  const uint32_t expected = fields.crc;
  const uint32_t packed = fields.compressedSize;
  const uint32_t size = fields.uncompressedSize;
  std::fseek(f, static_cast<long>(local_header::Size + fields.variableLength),
             SEEK_SET);
  std::vector<uint8_t> in(packed), out(size);
  if (std::fread(in.data(), 1, packed, f) != packed) {
    std::fprintf(stderr, "%s: short entry\n", argv[1]);
    return 2;
  }
  std::fclose(f);

  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  const auto start = std::chrono::steady_clock::now();
  const libdeflate_result r = libdeflate_deflate_decompress(
      d, in.data(), in.size(), out.data(), out.size(), &got);
  const auto decoded = std::chrono::steady_clock::now();
  const uint32_t crc = libdeflate_crc32(0, out.data(), got);
  const auto stop = std::chrono::steady_clock::now();
  libdeflate_free_decompressor(d);
  const bool ok = r == LIBDEFLATE_SUCCESS && got == size && crc == expected;
  std::printf("%.6f %.6f %zu %s\n",
              std::chrono::duration<double>(decoded - start).count(),
              std::chrono::duration<double>(stop - decoded).count(), got,
              ok ? "crc-ok" : "FAILED");
  return ok ? 0 : 1;
}
