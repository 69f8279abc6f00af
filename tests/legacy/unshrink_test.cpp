// Shrunk entries: the code stream must rebuild the compressor's table exactly
// (a wrong definition order or a wrong partial clear corrupts every byte
// after it), and no damaged stream may make the decoder index outside the
// window, spin, or report success for data it did not decode.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/legacy/legacy_fixture.h"
#include "unzip/decoders.h"
#include "unzip/session.h"
#include "unzip/unshrink.h"

namespace {

using legacytest::BitWriter;
using legacytest::CorpusArchives;
using legacytest::EntryData;
using legacytest::LegacySession;
using legacytest::ListEntries;
using legacytest::RealEntry;
using namespace packdefs;

// Writes codes at the current code size and follows the control sequences
// that change it.
class Shrunk {
 public:
  Shrunk& Code(uint32_t code) {
    bits_.Bits(code, size_);
    return *this;
  }
  Shrunk& Text(const std::string& text) {
    for (unsigned char c : text) Code(c);
    return *this;
  }
  Shrunk& Control(uint32_t sub) { return Code(256).Code(sub); }
  Shrunk& Grow() {
    Control(1);
    ++size_;
    return *this;
  }
  Shrunk& Clear() { return Control(2); }
  Shrunk& Bits(uint32_t value, int count) {
    bits_.Bits(value, count);
    return *this;
  }
  std::string Bytes() const { return bits_.Bytes(); }

 private:
  BitWriter bits_;
  int size_ = 9;
};

struct Case {
  const char* what;
  Shrunk stream;
  UnzipResult result;
  std::string output;
  int32_t compressedSize = -1;  // the stream's own size unless given
  int32_t size = 1000;          // the declared uncompressed size
};

class UnshrinkTest : public LegacySession {};

TEST_F(UnshrinkTest, CraftedStreams) {
  const std::vector<Case> cases = {
      {"bytes, then a code defined from them", Shrunk().Text("ab").Code(257),
       ResultOk, "abab"},
      {"a code read while still free is the previous string plus its first "
       "byte, and is then defined as that",
       Shrunk().Text("ab").Code(257).Code(259).Code(259), ResultOk,
       "ab"
       "ab"
       "aba"
       "aba"},
      {"the first code is output as a byte without any test",
       Shrunk().Code(0x141), ResultOk, "A"},
      {"the code size grows only on the control sequence 256, 1",
       Shrunk().Code('a').Grow().Code('b').Code(257), ResultOk, "abab"},
      {"13-bit codes after four increases",
       Shrunk().Text("ab").Grow().Grow().Grow().Grow().Code(257).Code('c'),
       ResultOk, "ababc"},
      {"an increase past 13 bits",
       Shrunk().Code('a').Grow().Grow().Grow().Grow().Grow(), ResultBadArchive,
       ""},
      {"an unknown control sub-code", Shrunk().Code('a').Control(3),
       ResultBadArchive, ""},
      {"the control sub-code 0", Shrunk().Code('a').Control(0),
       ResultBadArchive, ""},
      {"a partial clear with nothing to free leaves 257 next",
       Shrunk().Code('a').Clear().Code('b').Code(257), ResultOk, "abab"},
      // 257 = "ab" and 258 = "ba" are both leaves: the clear frees them, the
      // next byte redefines 257, and 258 is free again (read as KwKwK).
      {"a partial clear frees the leaves, the previous code among them",
       Shrunk().Text("ab").Code(257).Clear().Code('c').Code(258), ResultOk,
       "ab"
       "ab"
       "c"
       "cc"},
      // Same, but 257 was redefined with the freed previous code 257 as its
      // own prefix: reading it would walk the cycle forever.
      {"a code that is its own prefix",
       Shrunk().Text("ab").Code(257).Clear().Code('c').Code(257),
       ResultBadArchive, ""},
      // 400 is read while free, so it becomes the previous code and the
      // prefix of 258. The clear must not take its free-list link for a
      // prefix: that turned the link into a huge "defined" prefix that
      // indexed far outside the window.
      {"a free code named as a prefix survives a partial clear",
       Shrunk().Code('a').Code(400).Code('b').Clear().Code(400), ResultOk,
       "a"
       "aa"
       "b"
       "bb"},
      {"a chain that reaches a free code",
       Shrunk().Code(300).Code('a').Code(257), ResultBadArchive, ""},
      {"a first code of 257 defined as its own prefix",
       Shrunk().Code(257).Code('a').Code(257), ResultBadArchive, ""},
      {"trailing bits fewer than a code are ignored",
       Shrunk().Text("ab").Bits(0x3F, 6), ResultOk, "ab"},
      {"the bit count ends the stream, not the data", Shrunk().Text("ab"),
       ResultOk, "a", 2},
      {"a control code in the last bits has no sub-code",
       Shrunk().Code('a').Code(256).Bits(0x3F, 6), ResultOk, "a"},
      {"input that runs out before the counted bits", Shrunk().Text("abc"),
       ResultReadError, "abc", 5000},
      // Damage can make every code name a long string: decoding stops at
      // the declared size and leaves the verdict to the CRC check.
      {"codes past the declared size are not decoded",
       Shrunk().Text("abcd").Code(257), ResultOk, "ab", -1, 2},
      {"a string that crosses the declared size is written whole",
       Shrunk().Text("ab").Code(257).Text("c"), ResultOk, "abab", -1, 3},
  };
  // Both the fast paths and the plain ones must give each result.
  for (const bool fast : {true, false}) {
    unzip::SetUnshrinkFastPaths(fast);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fast ? "" : " (plain)"));
      const std::string data = c.stream.Bytes();
      const auto d = Decode(unzip::Unshrink, data, c.size, 0, c.compressedSize,
                            c.compressedSize > 5 ? 0 : 8);
      EXPECT_EQ(d.result, c.result);
      EXPECT_EQ(d.output, c.output);
    }
  }
  unzip::SetUnshrinkFastPaths(true);
}

// The output is written in runs; strings much longer than a run, strings
// that cross the end of one, and a table filled to its last code, must come
// out whole.
TEST_F(UnshrinkTest, LongStringsAndAFullTable) {
  // 'a' then 257, 258, ... each read while free: string n is n + 1 bytes.
  Shrunk stream;
  stream.Code('a');
  std::string expected = "a";
  int size = 9;
  for (uint32_t code = 257; code < 1100; ++code) {
    if (code == (1u << size)) {
      stream.Grow();
      ++size;
    }
    stream.Code(code);
    expected += std::string(code - 255, 'a');
  }
  // Bytes fill the rest of the table up to 8192 (each defines one code),
  // then more bytes define nothing; 8191 is still "x" + "y".
  while (size < 13) {
    stream.Grow();
    ++size;
  }
  for (uint32_t code = 1100; code <= 8192; ++code) {
    const char byte = (code % 2) ? 'x' : 'y';
    stream.Code(static_cast<unsigned char>(byte));
    expected += byte;
  }
  // Code k above 1100 is byte k - 1 then byte k, so 8191 is "yx".
  stream.Text("zz").Code(8191).Code('q');
  expected +=
      "zz"
      "yx"
      "q";
  // A clear frees every leaf: 1100 (its prefix 1099 stays) up to 8192.
  // 1100 is then redefined first; 1099 still holds its 844 'a's.
  stream.Clear().Code('r').Code(1099).Code(1100).Code(1102).Code(1101);
  const std::string run(1099 - 255, 'a');
  expected += "r" + run + "qr" + run + "q" + "ra";
  const auto d = Decode(unzip::Unshrink, stream.Bytes(),
                        static_cast<int32_t>(expected.size()));
  EXPECT_EQ(d.result, ResultOk);
  EXPECT_EQ(d.output.size(), expected.size());
  EXPECT_TRUE(d.output == expected);
  EXPECT_EQ(d.crc, enginetest::ReferenceCrc(expected));
}

TEST_F(UnshrinkTest, SizesAndRequests) {
  const std::string data = Shrunk().Text("abc").Bytes();
  // An empty file writes nothing, whatever bytes follow its header.
  auto d = Decode(unzip::Unshrink, data, 0);
  EXPECT_EQ(d.result, ResultOk);
  EXPECT_EQ(d.output, "");
  EXPECT_EQ(d.crc, 0u);
  // Sizes that follow the data: the bit count is unknown.
  d = Decode(unzip::Unshrink, data, unzip::UnknownSize, 8, unzip::UnknownSize);
  EXPECT_EQ(d.result, ResultUnsupported);
  EXPECT_EQ(unzip::Session.BytesRead, 0);
  // An abort stops before anything is written.
  abortRequested_ = true;
  d = Decode(unzip::Unshrink, data, 3);
  EXPECT_EQ(d.result, ResultAborted);
  EXPECT_EQ(d.output, "");
  abortRequested_ = false;
  // A failed write.
  failWrites_ = true;
  d = Decode(unzip::Unshrink, data, 3);
  EXPECT_EQ(d.result, ResultWriteError);
  failWrites_ = false;
}

// The walk guided by recorded string lengths and the clear with its marks in
// a byte array must do exactly what the plain stack walk and the clear with
// marks in the entries do: same result, bytes, CRC and reader position, on
// real shrunk entries and on damaged copies of them, where freed prefixes,
// cycles and stale lengths occur.
TEST_F(UnshrinkTest, FastPathsAgreeWithThePlainOnes) {
  const auto archives = CorpusArchives();
  if (archives.empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  std::mt19937 random(1985);
  int compared = 0;
  for (const std::string& archive : archives) {
    const auto entries = ListEntries(archive);
    const size_t step = entries.size() > 200 ? 41 : 1;
    for (size_t i = 0; i < entries.size(); i += step) {
      const RealEntry& e = entries[i];
      if (e.method != 1 || e.compressedSize == 0 || e.compressedSize > 2000000)
        continue;
      const std::string data = EntryData(archive, e, 16);
      if (data.size() < e.compressedSize) continue;
      for (int trial = 0; trial < 5; ++trial) {
        std::string input = data;
        for (int k = 0; k < trial * 4; ++k) {
          const size_t at = random() % e.compressedSize;
          input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8)));
        }
        struct Run {
          enginetest::Decoded d;
          int16_t inputPos;
          uint32_t bitBuffer;
          uint8_t bitCount;
        };
        Run runs[2];
        for (int fast = 0; fast < 2; ++fast) {
          unzip::SetUnshrinkFastPaths(fast == 1);
          runs[fast].d = Decode(unzip::Unshrink, input,
                                static_cast<int32_t>(e.uncompressedSize), 0,
                                static_cast<int32_t>(e.compressedSize), 16);
          runs[fast].inputPos = unzip::Session.InputPos;
          runs[fast].bitBuffer = unzip::Session.BitBuffer;
          runs[fast].bitCount = unzip::Session.BitCount;
        }
        unzip::SetUnshrinkFastPaths(true);
        SCOPED_TRACE(archive + " : " + e.name + ", flips " +
                     std::to_string(trial * 4));
        EXPECT_EQ(runs[0].d.result, runs[1].d.result);
        EXPECT_TRUE(runs[0].d.output == runs[1].d.output);
        EXPECT_EQ(runs[0].d.crc, runs[1].d.crc);
        EXPECT_EQ(runs[0].inputPos, runs[1].inputPos);
        EXPECT_EQ(runs[0].bitBuffer, runs[1].bitBuffer);
        EXPECT_EQ(runs[0].bitCount, runs[1].bitCount);
        if (trial == 0) {
          EXPECT_EQ(runs[1].d.result, ResultOk);
          EXPECT_EQ(runs[1].d.crc, e.crc);
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
