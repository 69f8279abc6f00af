// The stream services every decoder stands on: the CRC-32 must match ZIP's
// for any length and alignment, the bit reader must hand out bits least
// significant first and refill exactly as the archive layout expects (the
// data descriptor is read from the bytes after an entry's data), and the
// progress report must send and poll only when the percent changes.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/engine-core/engine_fixture.h"
#include "unzip/session.h"
#ifndef _WIN32
#include "platform/host.h"
#endif

namespace {

using enginetest::EngineSession;
using enginetest::ReferenceCrc;
using unzip::Session;

std::string Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

uint32_t EngineCrc(const std::string& data, size_t offset = 0) {
  // Copies to a buffer at the given misalignment.
  std::vector<uint8_t> buffer(data.size() + offset + 1);
  std::memcpy(buffer.data() + offset, data.data(), data.size());
  Session.Crc = 0xFFFFFFFFu;
  unzip::UpdateCrc(buffer.data() + offset, static_cast<int32_t>(data.size()));
  return ~Session.Crc;
}

TEST(Crc, MatchesTheCheckValueOfZip) {
  EXPECT_EQ(EngineCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(EngineCrc(""), 0u);
}

// The several-bytes-per-step path and the byte tail must agree with the
// bitwise definition at every length and alignment, and when a run is fed in
// pieces of any size.
TEST(Crc, AgreesWithTheBitwiseDefinitionForEveryLengthAndAlignment) {
  const std::string data = Pattern(300, 7);
  for (size_t length = 0; length <= data.size(); ++length)
    for (size_t offset = 0; offset < 8; ++offset)
      ASSERT_EQ(EngineCrc(data.substr(0, length), offset),
                ReferenceCrc(data.substr(0, length)))
          << "length " << length << " offset " << offset;
  Session.Crc = 0xFFFFFFFFu;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece += 3)
    unzip::UpdateCrc(bytes + at,
                     static_cast<int32_t>(std::min(piece, data.size() - at)));
  EXPECT_EQ(~Session.Crc, ReferenceCrc(data));
}

// Long runs take the 64-bytes-per-step path where the processor has one:
// it must give the register of the byte table from any start value, at any
// alignment, for runs that end on and off its step.
TEST(Crc, LongRunsAgreeWithTheBitwiseDefinition) {
  const std::string data = Pattern(70000, 9);
  for (size_t length : {64u, 65u, 127u, 128u, 191u, 767u, 4096u, 16384u, 32768u,
                        32831u, 69999u}) {
    for (size_t offset : {0u, 1u, 7u, 15u}) {
      if (offset + length > data.size()) continue;
      const std::string run = data.substr(offset, length);
      ASSERT_EQ(EngineCrc(run, offset), ReferenceCrc(run))
          << "length " << length << " offset " << offset;
    }
  }
  // Feeding a run in window-sized and odd pieces gives the same register.
  for (size_t piece : {32768u, 16384u, 767u, 100u}) {
    Session.Crc = 0xFFFFFFFFu;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (size_t at = 0; at < data.size(); at += piece)
      unzip::UpdateCrc(bytes + at,
                       static_cast<int32_t>(std::min(piece, data.size() - at)));
    EXPECT_EQ(~Session.Crc, ReferenceCrc(data)) << "piece " << piece;
  }
}

TEST(Crc, CountsOfZeroOrLessChangeNothing) {
  const uint8_t byte = 0x41;
  for (int32_t count : {0, -1, -2147483647 - 1}) {
    Session.Crc = 0x12345678u;
    unzip::UpdateCrc(&byte, count);
    EXPECT_EQ(Session.Crc, 0x12345678u);
  }
}

class Streams : public EngineSession {};

// Bits come out least significant first, across byte and refill boundaries;
// BitMask[k] picks the next k bits.
TEST_F(Streams, BitsComeOutLeastSignificantFirstAcrossRefills) {
  std::string data = Pattern(5000, 11);
  UseInput(data);
  // Walk the stream in widths 0..16 and compare with a plain bit walk.
  size_t bit = 0;
  auto expected = [&](int width) {
    uint32_t value = 0;
    for (int k = 0; k < width; ++k, ++bit)
      value |= ((static_cast<uint8_t>(data[bit / 8]) >> (bit % 8)) & 1u) << k;
    return value;
  };
  int width = 0;
  while (bit + 16 <= data.size() * 8) {
    unzip::NeedBits(static_cast<uint8_t>(width));
    ASSERT_GE(Session.BitCount, width);
    ASSERT_LE(Session.BitCount, 23);
    // Bits above BitCount stay zero.
    ASSERT_EQ(Session.BitBuffer >> Session.BitCount, 0u);
    const uint32_t got = Session.BitBuffer & unzip::BitMask[width];
    ASSERT_EQ(got, expected(width)) << "at bit " << bit - width;
    unzip::DumpBits(static_cast<uint8_t>(width));
    width = (width + 7) % 17;
  }
  EXPECT_FALSE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 5000);
}

TEST_F(Streams, BitMaskHoldsTwoToTheKMinusOne) {
  for (int k = 0; k <= 16; ++k) EXPECT_EQ(unzip::BitMask[k], (1u << k) - 1);
}

// Reads always ask for a whole buffer, so reading runs on past the entry's
// data into what follows it; refills stop once more than two bytes beyond
// the compressed size have been read.
TEST_F(Streams, RefillsReadWholeBuffersUntilTwoBytesPastTheEntry) {
  const std::string data = Pattern(10000, 3);
  UseInput(data, 2046);
  unzip::FillInput();
  EXPECT_EQ(Session.BytesRead, 2048);
  EXPECT_EQ(Session.InputLast, 2047);
  EXPECT_FALSE(Session.InputExhausted);
  // 2048 is exactly CompressedSize + 2: one more refill is allowed.
  unzip::FillInput();
  EXPECT_EQ(Session.BytesRead, 4096);
  EXPECT_FALSE(Session.InputExhausted);
  EXPECT_EQ(std::memcmp(Session.InputBuffer, data.data() + 2048, 2048), 0);
  // Now past the limit: nothing is read, the old bytes are handed out again.
  unzip::FillInput();
  EXPECT_TRUE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 4096);
  EXPECT_EQ(Session.InputLast, 2047);
  EXPECT_EQ(Session.InputPos, 0);
  EXPECT_EQ(std::memcmp(Session.InputBuffer, data.data() + 2048, 2048), 0);
  unzip::FillInput();
  EXPECT_EQ(Session.BytesRead, 4096);
}

TEST_F(Streams, EndOfFileMarksTheInputExhaustedAndRepeatsTheBuffer) {
  const std::string data = Pattern(2100, 5);
  UseInput(data, 100000);
  unzip::FillInput();
  unzip::FillInput();
  EXPECT_EQ(Session.BytesRead, 2100);
  EXPECT_EQ(Session.InputLast, 51);
  EXPECT_FALSE(Session.InputExhausted);
  unzip::FillInput();  // a read of 0 bytes
  EXPECT_TRUE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 2100 + 2048);
  EXPECT_EQ(Session.InputLast, 2047);
  // Bytes 0..51 are the last read; the rest is what the first read left.
  EXPECT_EQ(std::memcmp(Session.InputBuffer, data.data() + 2048, 52), 0);
  EXPECT_EQ(std::memcmp(Session.InputBuffer + 52, data.data() + 52, 2048 - 52),
            0);
}

TEST_F(Streams, AFailedReadMarksTheInputExhausted) {
  UseInput(Pattern(100, 1), 100000);
  platform::Close(Session.ArchiveFile);
  Session.ArchiveFile = platform::InvalidFile;
  unzip::FillInput();
  EXPECT_TRUE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 2048);
  EXPECT_EQ(Session.InputLast, 2047);
}

// Sizes of 2^31 and more are negative in 32 bits: the first refill finds
// the input exhausted. A size just below 2^31 must not wrap its limit.
TEST_F(Streams, TheRefillLimitIsSummedWithoutWrapping) {
  UseInput(Pattern(100, 2), -5);
  unzip::FillInput();
  EXPECT_TRUE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 0);

  UseInput(Pattern(100, 2), 2147483647);
  Session.BytesRead = 2147483000;
  unzip::FillInput();
  EXPECT_FALSE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 2147483100);
}

// An entry of unknown size read past 2^31 - 1 bytes counts on in 64 bits
// instead of wrapping negative, and is then refused further input; a Zip64
// size past 4 GB is read as far as it goes.
TEST_F(Streams, BytesReadCountsPastTwoGigabytesWithoutWrapping) {
  UseInput(Pattern(4096, 2), unzip::UnknownSize);
  Session.BytesRead = unzip::UnknownSize + 1;
  unzip::FillInput();
  EXPECT_EQ(Session.BytesRead, int64_t{unzip::UnknownSize} + 1 + 2048);
  EXPECT_FALSE(Session.InputExhausted);
  unzip::FillInput();
  EXPECT_TRUE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, int64_t{unzip::UnknownSize} + 1 + 2048);

  UseInput(Pattern(4096, 2), int64_t{5} << 30);
  Session.BytesRead = int64_t{5} << 30 >> 1;
  unzip::FillInput();
  EXPECT_FALSE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, (int64_t{5} << 30 >> 1) + 2048);
}

TEST_F(Streams, NeedBitsZeroReadsNothingEvenWithAnEmptyBuffer) {
  UseInput(Pattern(100, 2));
  unzip::NeedBits(0);
  EXPECT_EQ(Session.BytesRead, 0);
  EXPECT_EQ(Session.InputLast, -1);
  EXPECT_EQ(Session.BitCount, 0);
}

TEST_F(Streams, ReadByteHandsOutBytesInOrderAcrossRefills) {
  const std::string data = Pattern(3000, 9);
  UseInput(data);
  for (size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(unzip::ReadByte(), static_cast<uint8_t>(data[i])) << i;
  EXPECT_FALSE(Session.InputExhausted);
  EXPECT_EQ(Session.BytesRead, 3000);
}

TEST_F(Streams, FlushWritesTheBytesGivenAndChecksumsThem) {
  UseInput("");
  UseOutput();
  const std::string data = Pattern(32768, 4);
  std::memcpy(Session.Window, data.data(), data.size());
  EXPECT_TRUE(unzip::FlushOutput(Session.Window, 32768));
  EXPECT_TRUE(unzip::FlushOutput(Session.Window, 10));
  const uint32_t before = Session.Crc;
  // Nothing written, the CRC unchanged.
  EXPECT_TRUE(unzip::FlushOutput(Session.Window, 0));
  EXPECT_EQ(Session.Crc, before);
  EXPECT_EQ(~Session.Crc, ReferenceCrc(data + data.substr(0, 10)));
  EXPECT_EQ(TakeOutput(), data + data.substr(0, 10));
}

// FlushRun is every decoder's end of a full run: the run is written and
// the bytes stored past its end start the next run, wherever that lies. A
// decoder whose carried bytes were lost or moved twice would drop or repeat
// output only at run boundaries, which small tests rarely cross.
TEST_F(Streams, FlushRunWritesTheRunAndCarriesWhatLiesBeyond) {
  struct Case {
    const char* what;
    int32_t size;    // the run
    int32_t pos;     // where the decoder stands, past the run's end or at it
    int32_t nextAt;  // offset of the next run from the run's start
  };
  const Case cases[] = {
      {"a ring, full to its end: nothing carried", 16, 16, 0},
      {"bytes beyond the run go back to its start", 16, 21, 0},
      {"bytes beyond the run already where the next begins", 16, 21, 16},
      {"bytes beyond the run go to a run elsewhere", 16, 19, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseInput("");
    UseOutput();
    std::vector<uint8_t> buffer(64);
    for (size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = static_cast<uint8_t>('a' + i % 26);
    const std::vector<uint8_t> before = buffer;
    const int32_t pos =
        unzip::FlushRun(buffer.data(), c.size, c.pos, buffer.data() + c.nextAt);
    ASSERT_EQ(pos, c.pos - c.size);
    EXPECT_EQ(TakeOutput(),
              std::string(before.begin(), before.begin() + c.size));
    for (int32_t i = 0; i < pos; ++i)
      EXPECT_EQ(buffer[c.nextAt + i], before[c.size + i]) << i;
  }
}

#ifndef _WIN32

namespace host = platform::host;

// A short or failed write is reported, and its bytes still count in the CRC.
TEST_F(Streams, AFailedWriteIsReportedAndStillChecksummed) {
  UseInput("");
  UseOutput();
  std::memcpy(Session.Window, "abcdef", 6);
  host::FailWrite(1, 3, platform::ErrorDiskFull);
  EXPECT_FALSE(unzip::FlushOutput(Session.Window, 6));
  host::FailWrite(1, 6, platform::ErrorWriteFault);
  EXPECT_FALSE(unzip::FlushOutput(Session.Window, 6));
  host::FailWrite(1, 2, platform::ErrorSuccess);
  EXPECT_FALSE(unzip::FlushOutput(Session.Window, 6));
  EXPECT_EQ(~Session.Crc, ReferenceCrc("abcdefabcdefabcdef"));
}

// A run whose write fails is reported, and nothing is carried: the
// decoder stops there.
TEST_F(Streams, AFailedRunWriteIsReportedAndCarriesNothing) {
  UseInput("");
  UseOutput();
  std::memcpy(Session.Window, "abcdefgh", 8);
  host::FailWrite(1, 0, platform::ErrorDiskFull);
  EXPECT_EQ(unzip::FlushRun(Session.Window, 4, 7, Session.Window),
            unzip::RunWriteFailed);
  EXPECT_EQ(std::memcmp(Session.Window, "abcdefgh", 8), 0);
}

uint32_t g_tick = 0;
uint32_t FakeTick() { return g_tick; }

TEST_F(Streams, PumpStampsTheTickAndDrainsEveryMessage) {
  platform::SetTickSource(FakeTick);
  g_tick = 0xFFFFFFF0u;
  std::vector<int> seen;
  host::PostMessage([&] {
    seen.push_back(1);
    // A message posted while the queue drains is dispatched too.
    host::PostMessage([&] { seen.push_back(3); });
  });
  host::PostMessage([&] { seen.push_back(2); });
  unzip::PumpMessages();
  EXPECT_EQ(Session.LastPumpTick, 0xFFFFFFF0u);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  unzip::PumpMessages();  // empty queue: only the stamp
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Streams, EveryRefillPumpsAndReportsBeforeReading) {
  platform::SetTickSource(FakeTick);
  g_tick = 500;
  std::vector<std::string> events;
  host::SetProgressReceiver([&](std::uintptr_t, int32_t, uint16_t* percent) {
    events.push_back("percent " + std::to_string(*percent) + " read " +
                     std::to_string(Session.BytesRead));
  });
  UseInput(Pattern(4096, 1));
  Session.ProgressWindow = 77;
  host::PostMessage([&] { events.push_back("message"); });
  unzip::FillInput();
  host::PostMessage([&] { events.push_back("message"); });
  unzip::FillInput();
  EXPECT_EQ(Session.LastPumpTick, 500u);
  // The first report finds 0 percent, which is what was last reported.
  EXPECT_EQ(events, (std::vector<std::string>{"message", "message",
                                              "percent 50 read 2048"}));
}

// One report: the state before it, what the receiver or key answers, and
// what is expected to be sent, polled and left in AbortRequested.
struct ProgressCase {
  const char* what;
  int32_t compressedSize;
  int32_t bytesRead;
  int16_t lastPercent;
  uintptr_t window;
  int16_t id;
  bool abortBefore;
  int reply;   // receiver's answer (-1: leave the word) or key state (0/1)
  int sent;    // percent sent, -1 for nothing sent
  int polled;  // key polled (1) or not (0)
  bool abortAfter;
  int16_t lastAfter;
};

const ProgressCase kProgressCases[] = {
    {"size 0: no division, nothing sent", 0, 500, 0, 9, 1, false, -1, -1, 0,
     false, 0},
    {"half read", 1000, 500, 0, 9, 1, false, -1, 50, 0, false, 50},
    {"truncates toward zero", 3, 2, 0, 9, 1, false, -1, 66, 0, false, 66},
    {"same percent: nothing sent, flag kept", 1000, 509, 50, 9, 1, true, -1, -1,
     0, true, 50},
    {"read past the size is clamped to 100", 1000, 3048, 0, 9, 1, false, -1,
     100, 0, false, 100},
    {"an abort reply sets the flag", 1000, 100, 0, 9, 1, false, 0xFFFF, 10, 0,
     true, 10},
    {"any other reply clears it", 1000, 200, 10, 9, 1, true, 7, 20, 0, false,
     20},
    {"1,000,000 bytes: the integer path", 2000000, 1000000, 0, 9, 1, false, -1,
     50, 0, false, 50},
    {"1,000,001 bytes: the floating-point path", 2000000, 1000001, 0, 9, 1,
     false, -1, 50, 0, false, 50},
    {"large sizes do not overflow", 2147483547, 2000000000, 0, 9, 1, false, -1,
     93, 0, false, 93},
    {"negative size: clamped", -2, 2000000, 0, 9, 1, false, -1, 100, 0, false,
     100},
    {"no window: the key is polled", 1000, 500, 0, 0, 27, false, 1, -1, 1, true,
     50},
    {"no window: key up clears the flag", 1000, 600, 50, 0, 27, true, 0, -1, 1,
     false, 60},
    {"no window, same percent: no poll", 1000, 505, 50, 0, 27, false, 1, -1, 0,
     false, 50},
    {"no window, no key: flag untouched", 1000, 500, 0, 0, 0, true, 1, -1, 0,
     true, 50},
};

TEST_F(Streams, ProgressReportsSendAndPollOnlyWhenThePercentChanges) {
  for (const ProgressCase& c : kProgressCases) {
    SCOPED_TRACE(c.what);
    Session.CompressedSize = c.compressedSize;
    Session.BytesRead = c.bytesRead;
    Session.LastPercent = c.lastPercent;
    Session.ProgressWindow = c.window;
    Session.ProgressId = c.id;
    Session.AbortRequested = c.abortBefore;
    int sent = -1;
    int polled = 0;
    std::uintptr_t sentTo = 0;
    int32_t sentId = 0;
    host::SetProgressReceiver(
        [&](std::uintptr_t window, int32_t id, uint16_t* percent) {
          sent = *percent;
          sentTo = window;
          sentId = id;
          if (c.reply >= 0) *percent = static_cast<uint16_t>(c.reply);
        });
    host::SetKeyPoll([&](int32_t key) {
      EXPECT_EQ(key, c.id);
      ++polled;
      return c.reply == 1;
    });
    unzip::ReportProgress();
    EXPECT_EQ(sent, c.sent);
    if (sent >= 0) {
      EXPECT_EQ(sentTo, c.window);
      EXPECT_EQ(sentId, c.id);
    }
    EXPECT_EQ(polled, c.polled);
    EXPECT_EQ(Session.AbortRequested, c.abortAfter);
    EXPECT_EQ(Session.LastPercent, c.lastAfter);
  }
}

// The command id reaches the receiver sign-extended, and a real window
// handle wider than 16 bits arrives whole.
TEST_F(Streams, TheIdIsSignExtendedAndTheWindowHandleKeptWhole) {
  const std::uintptr_t wide =
      sizeof(std::uintptr_t) > 4
          ? static_cast<std::uintptr_t>(0x12345678ABCDull)
          : 0x1234ABCDu;
  Session.CompressedSize = 100;
  Session.BytesRead = 30;
  Session.ProgressWindow = wide;
  Session.ProgressId = -2;
  std::uintptr_t gotWindow = 0;
  int32_t gotId = 0;
  host::SetProgressReceiver([&](std::uintptr_t window, int32_t id, uint16_t*) {
    gotWindow = window;
    gotId = id;
  });
  unzip::ReportProgress();
  EXPECT_EQ(gotWindow, wide);
  EXPECT_EQ(gotId, -2);
}

#endif  // _WIN32

}  // namespace
