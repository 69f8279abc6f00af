// legacy_fixture.h: feeds crafted bit streams and real archive entries to
// the decoders of shrunk, reduced and imploded entries through the session,
// set up as the driver sets it up.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/packdefs.h"
#include "tests/engine-core/engine_fixture.h"
#include "tests/support/bit_writer.h"

namespace legacytest {

using testsupport::BitWriter;

using Decoder = std::function<packdefs::UnzipResult()>;

// The decoder the driver dispatches to for a legacy method (1 to 6).
Decoder DecoderFor(uint16_t method);

// One entry as the central directory tells it.
struct RealEntry {
  std::string name;
  uint16_t method;
  uint16_t flags;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t localHeaderOffset;
};

// The entries of an archive; empty when its directory cannot be read.
std::vector<RealEntry> ListEntries(const std::string& path);

// Every file under the corpus folder whose directory can be read, sorted;
// empty when the corpus is absent.
std::vector<std::string> CorpusArchives();

// The corpus path of a file given relative to the corpus folder with '/'.
std::string CorpusFile(const std::string& relative);

// An entry's data as stored (from the end of its local header), followed by
// up to `trailing` bytes of what comes after it in the archive.
std::string EntryData(const std::string& archive, const RealEntry& entry,
                      size_t trailing = 0);

class LegacySession : public enginetest::EngineSession {
 protected:
  // Runs the decoder over crafted entry data. The compressed size is the
  // data's, unless given; `padding` bytes of 0xA5 follow the data in the
  // file, standing for what follows an entry in an archive.
  enginetest::Decoded Decode(const Decoder& decoder, const std::string& data,
                             int32_t uncompressedSize, uint16_t flags = 0,
                             int32_t compressedSize = -1, size_t padding = 8);

  // Runs the entry's decoder over a real archive, positioned after the
  // entry's local header, with the local header's sizes and flags.
  enginetest::Decoded DecodeEntry(const std::string& archive,
                                  const RealEntry& entry);

  // For the next Decode: every write fails (the output handle is closed
  // underneath), or an abort is already requested when the decoder starts.
  bool failWrites_ = false;
  bool abortRequested_ = false;
};

}  // namespace legacytest
