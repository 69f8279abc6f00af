// Imploded entries: the code-length lists must give the compressor's exact
// codes (stored bit-complemented), every variant must split lengths and
// distances as it should, matches must read zeros before the output and
// repeat themselves when close, and damaged lists or codes must end the
// entry with ResultBadArchive rather than decode garbage.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/legacy/legacy_fixture.h"
#include "unzip/decoders.h"
#include "unzip/huffman.h"
#include "unzip/session.h"

namespace {

using legacytest::BitWriter;
using legacytest::LegacySession;
using namespace packdefs;

using Lengths = std::vector<int>;

// A code-length list as runs: a byte with the number of runs less one, then
// per run (count - 1) << 4 | (length - 1), at most 16 symbols a run.
std::string LengthList(const Lengths& lengths) {
  std::string runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t n = 1;
    while (n < 16 && i + n < lengths.size() && lengths[i + n] == lengths[i])
      ++n;
    runs.push_back(static_cast<char>((n - 1) << 4 | (lengths[i] - 1)));
    i += n;
  }
  return std::string(1, static_cast<char>(runs.size() - 1)) + runs;
}

using testsupport::CanonicalCodes;

const Lengths kFlat8(256, 8);  // a complete literal code
const Lengths kFlat6(64, 6);   // a complete length or distance code

// 1 to 6 bits for symbols 0..5, then 6 codes of 11 bits and 52 of 12:
// complete, and longer than any root, so sub-tables are used.
Lengths Skewed() {
  Lengths l;
  for (int i = 1; i <= 6; ++i) l.push_back(i);
  for (int i = 0; i < 6; ++i) l.push_back(11);
  for (int i = 0; i < 52; ++i) l.push_back(12);
  return l;
}

// Writes an imploded entry: the lists, then items, codes complemented and
// sent from their first bit.
class Imploded {
 public:
  explicit Imploded(uint16_t flags, Lengths lengths = kFlat6,
                    Lengths distances = kFlat6, Lengths literals = kFlat8)
      : coded_(flags & 4),
        lowBits_((flags & 2) ? 7 : 6),
        literals_(std::move(literals)),
        lengths_(std::move(lengths)),
        distances_(std::move(distances)) {
    if (coded_) bits_.Text(LengthList(literals_));
    bits_.Text(LengthList(lengths_)).Text(LengthList(distances_));
  }
  Imploded& Literal(uint8_t byte) {
    bits_.Bits(1, 1);
    if (coded_)
      Code(literals_, byte);
    else
      bits_.Byte(byte);
    return *this;
  }
  Imploded& Text(const std::string& text) {
    for (unsigned char c : text) Literal(c);
    return *this;
  }
  Imploded& Match(int distance, int length) {
    bits_.Bits(0, 1).Bits(static_cast<uint32_t>(distance - 1), lowBits_);
    Code(distances_, (distance - 1) >> lowBits_);
    const int symbol = length - (coded_ ? 3 : 2);
    Code(lengths_, symbol < 63 ? symbol : 63);
    if (symbol >= 63) bits_.Byte(static_cast<uint8_t>(symbol - 63));
    return *this;
  }
  std::string Bytes() const { return bits_.Bytes(); }

 private:
  void Code(const Lengths& lengths, int symbol) {
    const uint32_t code = CanonicalCodes(lengths)[symbol];
    for (int i = lengths[symbol] - 1; i >= 0; --i)
      bits_.Bits(~(code >> i) & 1, 1);
  }

  bool coded_;
  int lowBits_;
  Lengths literals_, lengths_, distances_;
  BitWriter bits_;
};

// A few literals and matches of every kind, and the bytes they stand for.
struct Sample {
  std::string output;
  Imploded stream;
};

Sample Mixed(uint16_t flags, Lengths lengths = kFlat6,
             Lengths distances = kFlat6) {
  const int minMatch = (flags & 4) ? 3 : 2;
  Imploded s(flags, lengths, distances);
  std::string out = "Explode me, explode me again";
  s.Text(out);
  // Matches of every length symbol from assorted distances.
  for (int length = minMatch; length < minMatch + 70; ++length) {
    const int distance = 1 + (length * 37) % static_cast<int>(out.size());
    s.Match(distance, length);
    for (int k = 0; k < length; ++k) out += out[out.size() - distance];
    s.Literal(static_cast<uint8_t>(length));
    out += static_cast<char>(length);
  }
  return {out, s};
}

class ExplodeTest : public LegacySession {};

TEST_F(ExplodeTest, EveryVariantWithShortAndLongCodes) {
  for (uint16_t flags : {0, 2, 4, 6}) {
    for (const bool skewed : {false, true}) {
      SCOPED_TRACE("flags " + std::to_string(flags) +
                   (skewed ? ", codes through sub-tables" : ", flat codes"));
      const Sample sample =
          skewed ? Mixed(flags, Skewed(), Skewed()) : Mixed(flags);
      const auto d = Decode(unzip::Explode, sample.stream.Bytes(),
                            static_cast<int32_t>(sample.output.size()), flags);
      EXPECT_EQ(d.result, ResultOk);
      EXPECT_TRUE(d.output == sample.output);
      EXPECT_EQ(d.crc, enginetest::ReferenceCrc(sample.output));
    }
  }
}

struct Case {
  const char* what;
  uint16_t flags;
  std::string stream;
  int32_t size;
  UnzipResult result;
  std::string output;
};

TEST_F(ExplodeTest, CraftedStreams) {
  std::string fill = Imploded(6).Literal('a').Bytes();
  {
    Imploded s(6);
    s.Literal('a');
    for (int i = 0; i < 102; ++i) s.Match(1, 321);  // 1 + 102 * 321 = 32743
    s.Match(1, 25);
    fill = s.Bytes();
  }
  Lengths overflow = kFlat6;
  overflow.push_back(6);
  const Lengths shortList(kFlat6.begin(), kFlat6.end() - 1);
  Lengths incomplete = kFlat6;
  incomplete.back() = 7;
  const Lengths overFull(64, 5);
  const std::vector<Case> cases = {
      {"a match reaching before the output reads zeros, then the output", 0,
       Imploded(0).Text("ab").Match(10, 12).Bytes(), 14, ResultOk,
       "ab" + std::string(8, '\0') + std::string("ab\0\0", 4)},
      {"distance 1 repeats the last byte", 0,
       Imploded(0).Text("z").Match(1, 5).Bytes(), 6, ResultOk, "zzzzzz"},
      {"length symbol 63 and its extra byte: 321 bytes with literal codes", 6,
       Imploded(6).Text("x").Match(1, 321).Bytes(), 322, ResultOk,
       std::string(322, 'x')},
      {"the same without literal codes: 320 bytes", 2,
       Imploded(2).Text("x").Match(1, 320).Bytes(), 321, ResultOk,
       std::string(321, 'x')},
      {"the farthest distance of the 8 KB dictionary", 2,
       Imploded(2).Text(std::string(8191, 'q') + "r").Match(8192, 2).Bytes(),
       8194, ResultOk, std::string(8191, 'q') + "r" + "qq"},
      {"a size that is a multiple of the window ends with an empty write", 6,
       fill, 32768, ResultOk, std::string(32768, 'a')},
      {"a last match that runs past the size is written whole", 4,
       Imploded(4).Text("a").Match(1, 5).Text("b").Bytes(), 3, ResultOk,
       "aaaaaa"},
      {"a length list with more runs than symbols", 0,
       LengthList(overflow) + LengthList(kFlat6), 5, ResultBadArchive, ""},
      {"a length list that ends short", 0,
       LengthList(shortList) + LengthList(kFlat6), 5, ResultBadArchive, ""},
      {"a literal list of 257", 4,
       LengthList(Lengths(257, 8)) + LengthList(kFlat6) + LengthList(kFlat6), 5,
       ResultBadArchive, ""},
      {"an incomplete code", 0, LengthList(kFlat6) + LengthList(incomplete), 5,
       ResultBadArchive, ""},
      {"an over-full code", 0, LengthList(overFull) + LengthList(kFlat6), 5,
       ResultBadArchive, ""},
      {"input that runs out keeps the bytes decoded so far", 0,
       Imploded(0).Text("abc").Bytes(), 50, ResultReadError, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = Decode(unzip::Explode, c.stream, c.size, c.flags, -1,
                          c.result == ResultReadError ? 0 : 8);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.output.size(), c.output.size());
    EXPECT_TRUE(d.output == c.output);
  }
}

TEST_F(ExplodeTest, SizesRequestsAndFailures) {
  const Sample sample = Mixed(6);
  const std::string data = sample.stream.Bytes();
  const auto size = static_cast<int32_t>(sample.output.size());
  // An empty file reads nothing, not even tables.
  auto d = Decode(unzip::Explode, "", 0, 6);
  EXPECT_EQ(d.result, ResultOk);
  EXPECT_EQ(unzip::Session.BytesRead, 0);
  // Sizes that follow the data: decoding runs into the end of the file.
  d = Decode(unzip::Explode, data, unzip::UnknownSize, 6 | 8,
             unzip::UnknownSize, 0);
  EXPECT_EQ(d.result, ResultReadError);
  EXPECT_EQ(d.output.substr(0, sample.output.size()), sample.output);
  abortRequested_ = true;
  d = Decode(unzip::Explode, data, size, 6);
  abortRequested_ = false;
  EXPECT_EQ(d.result, ResultAborted);
  EXPECT_EQ(d.output, "");
  failWrites_ = true;
  d = Decode(unzip::Explode, data, size, 6);
  failWrites_ = false;
  EXPECT_EQ(d.result, ResultWriteError);
  // No memory for any of the three tables.
  for (int nth = 1; nth <= 3; ++nth) {
    unzip::FailTableAllocation(nth);
    d = Decode(unzip::Explode, data, size, 6);
    unzip::FailTableAllocation(0);
    EXPECT_EQ(d.result, ResultBadArchive) << nth;
  }
  d = Decode(unzip::Explode, data, size, 6);
  EXPECT_TRUE(d.output == sample.output);
}

}  // namespace
