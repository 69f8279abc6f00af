// inflate_bench.cpp: speed of the engine's core on one raw deflate stream,
// without the driver: Inflate into an output file, and the CRC-32 alone.
//
//   inflate_bench STREAM [OUTPUT [ROUNDS]]
//
// STREAM is raw deflate (no header); OUTPUT defaults to /dev/null. Prints
// the best and median MB/s (10^6 bytes of output per second) over ROUNDS
// runs (default 5), and the CRC-32 speed over the same bytes.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "unzip/decoders.h"
#include "unzip/session.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_bench STREAM [OUTPUT [ROUNDS]]\n");
    return 2;
  }
  const char* output = argc > 2 ? argv[2] : "/dev/null";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::vector<uint8_t> window(unzip::WindowSize);
  std::vector<double> rates;
  int64_t outBytes = 0;
  uint32_t crc = 0;
  auto& s = unzip::Session;
  for (int round = 0; round < rounds; ++round) {
    uint32_t error = 0;
    s = unzip::UnzipSession{};
    s.ArchiveFile = platform::OpenForReading(argv[1], &error);
    s.OutputFile = platform::CreateForWriting(output, &error);
    if (s.ArchiveFile == platform::InvalidFile ||
        s.OutputFile == platform::InvalidFile) {
      std::fprintf(stderr, "cannot open the files (error %u)\n", error);
      return 1;
    }
    const int64_t size = platform::SizeOf(s.ArchiveFile);
    std::fill(window.begin(), window.end(), 0);
    s.Window = window.data();
    s.CompressedSize = static_cast<int32_t>(size);
    s.Crc = 0xFFFFFFFFu;
    const auto start = std::chrono::steady_clock::now();
    const unzip::UnzipResult result = unzip::Inflate();
    const double took = Seconds(std::chrono::steady_clock::now() - start);
    outBytes = platform::PositionOf(s.OutputFile);
    crc = ~s.Crc;
    platform::Close(s.ArchiveFile);
    platform::Close(s.OutputFile);
    if (result != 0) {
      std::fprintf(stderr, "Inflate gave %d\n", static_cast<int>(result));
      return 1;
    }
    rates.push_back(outBytes / took / 1e6);
  }
  std::sort(rates.begin(), rates.end());
  std::printf(
      "inflate: %lld bytes, crc %08x, best %.1f MB/s, median %.1f "
      "MB/s\n",
      static_cast<long long>(outBytes), crc, rates.back(),
      rates[rates.size() / 2]);

  // The CRC alone, over a buffer of the same size class.
  std::vector<uint8_t> data(64 << 20);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    s.Crc = 0xFFFFFFFFu;
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < data.size(); at += unzip::WindowSize)
      unzip::UpdateCrc(data.data() + at, unzip::WindowSize);
    const double took = Seconds(std::chrono::steady_clock::now() - start);
    best = std::max(best, data.size() / took / 1e6);
  }
  std::printf("crc-32: best %.1f MB/s\n", best);
  return 0;
}
