// decoders.cpp: fuzz target: each decoder over an arbitrary compressed
// stream, set up as the extraction driver sets it up.
//
// Input: byte 0 picks the method (0, 1, 2 to 5, 6 or 8); byte 1 holds the
// general-purpose flags the decoders read (bit 1: 8K explode window, bit 2:
// three explode trees) and switches of this harness: bit 4 presses the
// abort key after a few progress reports, bit 5 makes one output write
// fail, bit 6 claims a compressed size 3000 bytes beyond the stream, bit 7
// makes the sizes unknown (as behind a data descriptor). Bytes 2 and 3 are
// the uncompressed size. The rest is the stream, read from a file as an
// archive is.
//
// Checked beyond sanitizers and the time limit: the result is one the
// decoders may give; a stored copy writes exactly the bytes it has;
// unreduce and explode never write more than the uncompressed size and one
// last match; inflate gives the same result and the same bytes with its
// fast loops as with the plain reference loops; a write that fails is
// reported as ResultWriteError.
// The abort key only has to end the decoder in time.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "unzip/decoders.h"
#include "unzip/inflate.h"
#include "unzip/session.h"

namespace {

constexpr const char* kName = "decoders";
using packdefs::UnzipResult;
using unzip::Session;

constexpr int32_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 8};

// The longest match of reduce (factor 1: 127 + 255 + 3); implode's is
// shorter (63 + 255 + 3).
constexpr int64_t kLongestLegacyMatch = 385;

struct Outcome {
  UnzipResult result;
  uint32_t crc;     // CRC-32 register over every byte handed to output
  int64_t written;  // bytes that reached the output file
};

struct Setup {
  int32_t method;
  uint16_t flags;
  int32_t compressedSize;
  int32_t uncompressedSize;
  bool abortKey;  // the abort key goes down after abortAfter polls
  int abortAfter;
  int failWrite;  // 0, or the output write that fails
};

Outcome Run(const Setup& setup, const std::string& streamPath) {
  const std::string outputPath = fuzzsupport::ScratchFolder() + "out.bin";
  uint32_t error = 0;
  Session.ArchiveFile = platform::OpenForReading(streamPath.c_str(), &error);
  ORV_FUZZ_CHECK(kName, Session.ArchiveFile != platform::InvalidFile);
  Session.OutputFile = platform::CreateForWriting(outputPath.c_str(), &error);
  ORV_FUZZ_CHECK(kName, Session.OutputFile != platform::InvalidFile);

  // The window ends at a guard page: a write past it faults at once.
  static const uint8_t zeros[unzip::WindowSize] = {};
  fuzzsupport::GuardedCopy window(zeros, sizeof zeros);
  Session.Window = window.data();
  Session.GeneralFlags = setup.flags;
  Session.CompressedSize = setup.compressedSize;
  Session.UncompressedSize = setup.uncompressedSize;
  Session.BytesRead = 0;
  Session.InputExhausted = false;
  Session.AbortRequested = false;
  Session.ProgressWindow = 0;
  Session.ProgressId = setup.abortKey ? 0x1B : 0;
  Session.LastPercent = 0;
  Session.Busy = true;
  // The driver leaves the bit reader as the last extraction left it; each
  // decoder must start its own. Leave something stale there to show it.
  Session.InputPos = 7;
  Session.InputLast = 1;
  Session.BitBuffer = 0x5A5A;
  Session.BitCount = 16;
  Session.WindowPos = 1234;

  int polls = 0;
  if (setup.abortKey)
    platform::host::SetKeyPoll(
        [&polls, &setup](int32_t) { return ++polls > setup.abortAfter; });
  if (setup.failWrite != 0)
    platform::host::FailWrite(setup.failWrite, 0, platform::ErrorDiskFull);
  Session.Crc = 0xFFFFFFFFu;

  UnzipResult result = packdefs::ResultUnsupported;
  switch (setup.method) {
    case 0: result = unzip::CopyStored(); break;
    case 1: result = unzip::Unshrink(); break;
    case 2:
    case 3:
    case 4:
    case 5: result = unzip::Unreduce(setup.method); break;
    case 6: result = unzip::Explode(); break;
    case 8: result = unzip::Inflate(); break;
  }
  platform::host::ResetHooks();

  ORV_FUZZ_CHECK(kName, Session.BitCount <= 32);
  ORV_FUZZ_CHECK(kName, Session.InputPos >= 0 &&
                            Session.InputPos <= unzip::InputBufferSize);
  Outcome outcome{result, Session.Crc, platform::SizeOf(Session.OutputFile)};
  platform::Close(Session.ArchiveFile);
  platform::Close(Session.OutputFile);
  Session.ArchiveFile = platform::InvalidFile;
  Session.OutputFile = platform::InvalidFile;
  Session.Window = nullptr;
  Session.Busy = false;
  return outcome;
}

bool Known(UnzipResult r) {
  return r == packdefs::ResultOk || r == packdefs::ResultCrcError ||
         r == packdefs::ResultWriteError || r == packdefs::ResultReadError ||
         r == packdefs::ResultBadArchive || r == packdefs::ResultAborted ||
         r == packdefs::ResultUnsupported;
}

}  // namespace

ORV_FUZZ_TARGET(decoders) {
  if (size < 4) return 0;
  Setup setup{};
  setup.method = kMethods[data[0] % 8];
  const uint8_t switches = data[1];
  setup.flags = switches & 0x06;
  const size_t streamSize = size - 4;
  setup.compressedSize = static_cast<int32_t>(streamSize);
  if (switches & 0x40) setup.compressedSize += 3000;
  setup.uncompressedSize = data[2] | data[3] << 8;
  if (switches & 0x80) {
    setup.flags |= 0x08;
    if (setup.method != 0) {
      setup.compressedSize = unzip::UnknownSize;
      setup.uncompressedSize = unzip::UnknownSize;
    }
  }
  setup.abortKey = (switches & 0x10) != 0;
  setup.abortAfter = data[0] >> 4;
  const std::string stream =
      fuzzsupport::WriteInput("stream.bin", data + 4, streamSize);

  const Outcome first = Run(setup, stream);
  ORV_FUZZ_CHECK(kName, Known(first.result));
  if (setup.method == 0 || setup.method == 8)
    ORV_FUZZ_CHECK(kName, first.result != packdefs::ResultUnsupported);
  if (setup.method == 0 && !setup.abortKey) {
    // A stored copy takes exactly the claimed bytes, or fails for want
    // of them.
    const bool enough =
        setup.compressedSize <= static_cast<int64_t>(streamSize);
    ORV_FUZZ_CHECK(kName, (first.result == packdefs::ResultOk) == enough);
    if (enough) ORV_FUZZ_CHECK(kName, first.written == setup.compressedSize);
  }
  // Unshrink stops when the compressed bits run out, whatever the size
  // says; unreduce and explode count the uncompressed bytes down, and copy
  // their last match whole (385 bytes at most for both).
  if (setup.method >= 2 && setup.method <= 6 &&
      setup.uncompressedSize != unzip::UnknownSize)
    ORV_FUZZ_CHECK(
        kName, first.written <= setup.uncompressedSize + kLongestLegacyMatch);

  if (setup.method == 8 && !setup.abortKey) {
    // The plain loops are the reference the fast ones must match.
    unzip::SetInflateFastLoop(false);
    const Outcome reference = Run(setup, stream);
    unzip::SetInflateFastLoop(true);
    ORV_FUZZ_CHECK(kName, reference.result == first.result);
    ORV_FUZZ_CHECK(kName, reference.crc == first.crc);
    ORV_FUZZ_CHECK(kName, reference.written == first.written);
  }

  if ((switches & 0x20) != 0 && !setup.abortKey) {
    // One write fails. If it fired (less output than before), the decoder
    // must say so; it must never report success over a short file.
    Setup failing = setup;
    failing.failWrite = 1 + (data[2] & 3);
    const Outcome failed = Run(failing, stream);
    if (failed.written < first.written)
      ORV_FUZZ_CHECK(kName, failed.result == packdefs::ResultWriteError);
    else
      ORV_FUZZ_CHECK(kName, failed.result == first.result);
  }
  return 0;
}
