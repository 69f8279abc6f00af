// engine_fixture.cpp: the session set-up shared by the engine's core suites.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tests/engine-core/engine_fixture.h"

#include <algorithm>

#include "platform/platform.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "platform/host.h"
#endif

namespace enginetest {

uint32_t ReferenceCrc(const std::string& data) {
  return testsupport::ReferenceCrc32(data);
}

// Assigning a fresh session also clears its Window pointer, so the fixture's zeroed buffer of
// WindowSize bytes is attached afterwards; window_ must outlive any use of that pointer.
void EngineSession::SetUp() {
  ScratchTest::SetUp();
#ifndef _WIN32
  platform::host::ResetHooks();
#endif
  unzip::Session = unzip::UnzipSession{};
  window_.assign(unzip::WindowSize, 0);
  unzip::Session.Window = window_.data();
}

void EngineSession::TearDown() {
  auto& s = unzip::Session;
  // Handles are closed before the session is reset, because the reset overwrites them and they
  // could not be closed later.
  if (s.ArchiveFile != platform::InvalidFile) platform::Close(s.ArchiveFile);
  if (s.OutputFile != platform::InvalidFile) platform::Close(s.OutputFile);
  s = unzip::UnzipSession{};
#ifndef _WIN32
  platform::host::ResetHooks();
#endif
  ScratchTest::TearDown();
}

void EngineSession::UseInput(const std::string& bytes) {
  UseInput(bytes, static_cast<int32_t>(bytes.size()));
}

void EngineSession::UseInput(const std::string& bytes, int64_t compressedSize) {
  auto& s = unzip::Session;
  const std::string path = dir_ + "archive.bin";
  ASSERT_TRUE(testsupport::WriteAll(path, bytes));
  // Closing the previous archive lets one test call UseInput more than once without leaking a
  // handle.
  if (s.ArchiveFile != platform::InvalidFile) platform::Close(s.ArchiveFile);
  uint32_t error = 0;
  s.ArchiveFile = platform::OpenForReading(path.c_str(), &error);
  ASSERT_NE(s.ArchiveFile, platform::InvalidFile) << error;
  // A fresh window per entry, all zero, as the driver allocates it.
  std::fill(window_.begin(), window_.end(), 0);
  s.Window = window_.data();
  s.CompressedSize = compressedSize;
  s.UncompressedSize = 0;
  s.BytesRead = 0;
  s.InputExhausted = false;
  s.AbortRequested = false;
  s.LastPercent = 0;
  // The CRC starts at all ones; Run inverts it at the end, so an entry that writes nothing reports
  // CRC 0.
  s.Crc = 0xFFFFFFFFu;
  s.InputPos = 0;
  s.InputLast = -1;
  s.BitBuffer = 0;
  s.BitCount = 0;
  s.WindowPos = 0;
}

void EngineSession::UseOutput() {
  auto& s = unzip::Session;
  const std::string path = dir_ + "output.bin";
  // Same rule as the archive: an output left open by an earlier call is closed before a new one
  // replaces it.
  if (s.OutputFile != platform::InvalidFile) platform::Close(s.OutputFile);
  uint32_t error = 0;
  s.OutputFile = platform::CreateForWriting(path.c_str(), &error);
  ASSERT_NE(s.OutputFile, platform::InvalidFile) << error;
}

std::string EngineSession::TakeOutput() {
  auto& s = unzip::Session;
  // Closing before reading makes the written bytes visible to ReadAll; marking the handle invalid
  // stops TearDown from closing it again.
  if (s.OutputFile != platform::InvalidFile) platform::Close(s.OutputFile);
  s.OutputFile = platform::InvalidFile;
  return testsupport::ReadAll(dir_ + "output.bin");
}

Decoded EngineSession::Run(packdefs::UnzipResult (*decoder)(),
                           const std::string& bytes) {
  return Run(decoder, bytes, static_cast<int32_t>(bytes.size()));
}

Decoded EngineSession::Run(packdefs::UnzipResult (*decoder)(),
                           const std::string& bytes, int32_t compressedSize) {
  UseInput(bytes, compressedSize);
  UseOutput();
  // Leftovers of an earlier entry, as the driver leaves them: each decoder
  // but the stored copy must start its own input state.
  auto& s = unzip::Session;
  s.InputPos = 7;
  s.InputLast = 1500;
  s.BitBuffer = 0x5;
  s.BitCount = 3;
  s.WindowPos = 1234;
  Decoded d;
  d.result = decoder();
  // Inverting the running value gives the finished CRC-32, comparable with ReferenceCrc over the
  // expected output.
  d.crc = ~unzip::Session.Crc;
  // Taken after the decoder returns, so every byte it flushed is read back.
  d.output = TakeOutput();
  return d;
}

}  // namespace enginetest
