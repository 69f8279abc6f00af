// engine_fixture.h: sets up the one session the way the driver would, over
// real files, so the stream services and decoders run without the driver.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch_test.h"
#include "unzip/session.h"

namespace enginetest {

// CRC-32 of ZIP, one bit at a time: the reference the engine's table-driven
// CRC must agree with.
uint32_t ReferenceCrc(const std::string& data);

// What one decoder run gave.
struct Decoded {
  packdefs::UnzipResult result;
  std::string output;  // what reached the output file
  uint32_t crc;        // the session's CRC, inverted as the driver does
};

class EngineSession : public testsupport::ScratchTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` as the archive file and opens it at offset 0, then sets
  // the session's fields as the driver does before it calls a decoder. The
  // compressed size is the input's size unless given.
  void UseInput(const std::string& bytes);
  void UseInput(const std::string& bytes, int64_t compressedSize);

  // Creates the output file the decoders write through FlushOutput.
  void UseOutput();

  // Closes the output file and returns what it holds.
  std::string TakeOutput();

  // Runs a decoder over `bytes` (the entry's data) and collects the result.
  Decoded Run(packdefs::UnzipResult (*decoder)(), const std::string& bytes);
  Decoded Run(packdefs::UnzipResult (*decoder)(), const std::string& bytes,
              int32_t compressedSize);

  std::vector<uint8_t> window_;
};

}  // namespace enginetest
