// Reduced entries: the follower sets and the escape machine must turn the
// symbol stream back into the exact bytes (a follower set chosen from the
// wrong byte, or a length or distance field split wrongly for the factor,
// corrupts everything after it), and no stream may make the decoder spin
// or reach outside its ring.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/legacy/legacy_fixture.h"
#include "unzip/decoders.h"
#include "unzip/session.h"
#include "unzip/unreduce.h"

namespace {

using legacytest::BitWriter;
using legacytest::DecoderFor;
using legacytest::LegacySession;
using namespace packdefs;

int IndexBits(size_t n) {
  int bits = 1;
  while ((size_t{1} << bits) < n) ++bits;
  return bits;
}

// Writes the follower sets (byte 255 first), then symbols, each coded
// against the follower set of the symbol before it.
class Reduced {
 public:
  explicit Reduced(std::map<uint8_t, std::string> sets = {})
      : sets_(std::move(sets)) {
    for (int x = 255; x >= 0; --x) {
      const std::string& set = sets_[static_cast<uint8_t>(x)];
      bits_.Bits(static_cast<uint32_t>(set.size()), 6);
      bits_.Text(set);
    }
  }
  // A symbol as 8 plain bits (after the flag bit 1 when a set exists).
  Reduced& Plain(uint8_t c) {
    if (!sets_[previous_].empty()) bits_.Bits(1, 1);
    bits_.Byte(c);
    previous_ = c;
    return *this;
  }
  // A symbol as an index into the previous symbol's set.
  Reduced& Follower(uint32_t index) {
    const std::string& set = sets_[previous_];
    bits_.Bits(0, 1).Bits(index, IndexBits(set.size()));
    previous_ = index < set.size() ? static_cast<uint8_t>(set[index]) : 0;
    return *this;
  }
  // Each symbol as a follower when the set holds it, else plainly.
  Reduced& Symbols(const std::string& symbols) {
    for (unsigned char c : symbols) {
      const size_t at = sets_[previous_].find(static_cast<char>(c));
      if (at == std::string::npos)
        Plain(c);
      else
        Follower(static_cast<uint32_t>(at));
    }
    return *this;
  }
  std::string Bytes() const { return bits_.Bytes(); }

 private:
  std::map<uint8_t, std::string> sets_;
  BitWriter bits_;
  uint8_t previous_ = 0;
};

std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct Case {
  const char* what;
  int method;
  Reduced stream;
  int32_t size;  // uncompressed size
  std::string output;
};

// 300 bytes without the marker, for matches from beyond 256 bytes back.
std::string Distinct() {
  std::string s;
  for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>(i % 131));
  return s;
}

class UnreduceTest : public LegacySession {};

TEST_F(UnreduceTest, CraftedStreams) {
  std::string filled;  // 'a' and 42 matches of 385 and one of 213: 16384
  {
    filled = S({'a'});
    for (int i = 0; i < 42; ++i) filled += S({144, 127, 255, 0});
    filled += S({144, 127, 83, 0});
  }
  const std::vector<Case> cases = {
      {"the marker followed by 0 is the byte 144", 5,
       Reduced().Symbols(S({'a', 144, 0, 'b'})), 3, S({'a', 144, 'b'})},
      {"a full length field adds the next symbol: 385 bytes at factor 1", 2,
       Reduced().Symbols(S({'x', 144, 127, 255, 0})), 386,
       std::string(386, 'x')},
      {"the same field at factor 4 is the low 4 bits", 5,
       Reduced().Symbols(S({'x', 144, 0x0F, 1, 0})), 20,
       "x" + std::string(19, 'x')},
      {"distance 1 repeats the last byte", 5,
       Reduced().Symbols(S({'z', 144, 0x01, 0})), 5, "zzzzz"},
      {"a match reaching before the output reads zeros, then the output", 5,
       Reduced().Symbols(S({'a', 'b', 144, 0x09, 9})), 14,
       "ab" + std::string(8, '\0') + S({'a', 'b', 0, 0})},
      {"the distance's high bits come from the byte after the marker", 3,
       Reduced().Symbols(Distinct() + S({144, 1 << 6, 43})), 303,
       Distinct() + Distinct().substr(0, 3)},
      {"the high distance bits at factor 1", 2,
       Reduced().Symbols(Distinct() + S({144, 0x80 | 2, 43})), 305,
       Distinct() + Distinct().substr(0, 5)},
      // The marker, the byte after it and the distance byte select the next
      // follower set too, not the last byte output ('q' would give 'Y').
      {"the last coded symbol selects the follower set", 5,
       Reduced({{0, "Z"}, {'q', "Y"}, {144, S({1})}})
           .Plain('q')
           .Plain(144)
           .Follower(0)
           .Plain(0)
           .Follower(0),
       6, "qqqqqZ"},
      {"an index past the set reads the empty slot's 0", 5,
       Reduced({{'a', "bcd"}}).Plain('a').Follower(1).Plain('a').Follower(3), 4,
       S({'a', 'c', 'a', 0})},
      {"a set of 63 followers takes 6 index bits", 4,
       Reduced({{'a', Distinct().substr(1, 63)}})
           .Plain('a')
           .Follower(62)
           .Plain('a'),
       3, S({'a', 63, 'a'})},
      {"a size that is a multiple of the ring ends with an empty write", 2,
       Reduced().Symbols(filled), 16384, std::string(16384, 'a')},
      {"a last match that runs past the size is written whole", 5,
       Reduced().Symbols(S({'a', 144, 0x01, 0, 'b'})), 3, "aaaaa"},
      {"decoding stops at the size", 5, Reduced().Symbols("abc"), 2, "ab"},
      // Only the CRC can tell: the driver reports the short output.
      {"input that runs out ends with the bytes decoded so far", 5,
       Reduced().Symbols("ab"), 10, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = Decode(DecoderFor(static_cast<uint16_t>(c.method)),
                          c.stream.Bytes(), c.size, 0, -1, 0);
    EXPECT_EQ(d.result, ResultOk);
    EXPECT_EQ(d.output.size(), c.output.size());
    EXPECT_TRUE(d.output == c.output);
    EXPECT_EQ(d.crc, enginetest::ReferenceCrc(c.output));
  }
}

// Matches longer than the ring's rest, overlapping ones and ones from the
// previous pass, over several passes of the 16384-byte ring.
TEST_F(UnreduceTest, MatchesAcrossRingPasses) {
  std::string symbols = Distinct();
  std::string expected = Distinct();
  // Alternate literals and long matches from up to 4096 back (factor 4).
  for (int i = 0; expected.size() < 70000; ++i) {
    const int length = 3 + (i * 7) % 15;        // 3..17
    const int distance = 1 + (i * 131) % 4096;  // 1..4096
    const int v = ((distance - 1) >> 8) << 4 | (length - 3);
    if (v == 0 || distance > static_cast<int>(expected.size()))
      continue;  // 144, 0 would be the byte 144
    symbols += S({144, v, (distance - 1) & 0xFF});
    for (int k = 0; k < length; ++k)
      expected += expected[expected.size() - distance];
    const char literal = static_cast<char>(i % 100);
    symbols += literal;
    expected += literal;
  }
  const auto d = Decode(DecoderFor(5), Reduced().Symbols(symbols).Bytes(),
                        static_cast<int32_t>(expected.size()), 0, -1, 0);
  EXPECT_EQ(d.result, ResultOk);
  EXPECT_EQ(d.output.size(), expected.size());
  EXPECT_TRUE(d.output == expected);
}

TEST_F(UnreduceTest, RequestsAndFailures) {
  const std::string data = Reduced().Symbols("abc").Bytes();
  for (int method : {0, 1, 6}) {
    const auto d =
        Decode([method] { return unzip::Unreduce(method); }, data, 3);
    EXPECT_EQ(d.result, ResultUnsupported) << method;
  }
  // An abort is answered at the loop head; nothing is written.
  abortRequested_ = true;
  auto d = Decode(DecoderFor(5), data, 3);
  EXPECT_EQ(d.result, ResultAborted);
  EXPECT_EQ(d.output, "");
  abortRequested_ = false;
  // No follower table: a result before anything is read or written.
  unzip::FailFollowerAllocation(1);
  d = Decode(DecoderFor(5), data, 3);
  unzip::FailFollowerAllocation(0);
  EXPECT_EQ(d.result, ResultReadError);
  EXPECT_EQ(unzip::Session.BytesRead, 0);
  EXPECT_EQ(d.output, "");
  failWrites_ = true;
  d = Decode(DecoderFor(5), data, 3);
  EXPECT_EQ(d.result, ResultWriteError);
  failWrites_ = false;
  // The table is allocated again for the next entry.
  d = Decode(DecoderFor(5), data, 3);
  EXPECT_EQ(d.output, "abc");
}

// Sizes that follow the data: the decoder runs to the end of the file and
// stops there with a result.
TEST_F(UnreduceTest, UnknownSizeStopsAtTheEndOfTheFile) {
  const std::string data = Reduced().Symbols("abc").Bytes();
  const auto d = Decode(DecoderFor(5), data, unzip::UnknownSize, 8,
                        unzip::UnknownSize, 3000);
  EXPECT_EQ(d.result, ResultOk);
  EXPECT_EQ(d.output.substr(0, 3), "abc");
  EXPECT_TRUE(unzip::Session.InputExhausted);
}

}  // namespace
