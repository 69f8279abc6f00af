// Inflate and the stored copy. Real zlib streams must decode byte for byte;
// every malformed stream must end with its own result and never read
// outside a table, the input buffer or the window; and the fast loops must
// be indistinguishable from the plain ones: same output, same refills (so
// the same progress reports and abort checks) and the same position in the
// stream afterwards, from which the driver reads a data descriptor.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/engine-core/engine_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/test_support.h"
#include "unzip/decoders.h"
#include "unzip/huffman.h"
#include "unzip/inflate.h"
#include "unzip/session.h"
#ifndef _WIN32
#include "platform/host.h"
#endif

namespace {

using enginetest::Decoded;
using enginetest::EngineSession;
using enginetest::ReferenceCrc;
using packdefs::UnzipResult;
using unzip::Session;
namespace pd = packdefs;

// ---- Writing deflate streams by hand ----------------------------------------

using testsupport::BitWriter;

// A canonical prefix code from its lengths.
struct PrefixCode {
  std::vector<uint16_t> lengths;
  std::vector<uint32_t> codes;

  explicit PrefixCode(std::vector<uint16_t> lens)
      : lengths(std::move(lens)), codes(testsupport::CanonicalCodes(lengths)) {}
  void Put(BitWriter& w, int symbol) const {
    EXPECT_NE(lengths.at(symbol), 0) << "symbol " << symbol << " has no code";
    w.Code(codes[symbol], lengths[symbol]);
  }
};

PrefixCode FixedLiterals() {
  std::vector<uint16_t> lengths(288);
  for (int s = 0; s < 288; ++s)
    lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return PrefixCode(lengths);
}
PrefixCode FixedDistances() { return PrefixCode(std::vector<uint16_t>(30, 5)); }

constexpr int kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,     5,     7,    9,    13,
                               17,   25,   33,   49,    65,    97,   129,  193,
                               257,  385,  513,  769,   1025,  1537, 2049, 3073,
                               4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutMatch(BitWriter& w, const PrefixCode& lit, const PrefixCode& dist,
              int length, int distance) {
  int ls = 28;
  while (ls > 0 && (kLengthBase[ls] > length || (ls == 28 && length != 258)))
    --ls;
  lit.Put(w, 257 + ls);
  w.Bits(static_cast<uint32_t>(length - kLengthBase[ls]), kLengthExtra[ls]);
  int ds = 29;
  while (kDistBase[ds] > distance) --ds;
  dist.Put(w, ds);
  w.Bits(static_cast<uint32_t>(distance - kDistBase[ds]), kDistExtra[ds]);
}

void PutLiterals(BitWriter& w, const PrefixCode& lit, const std::string& s) {
  for (unsigned char c : s) lit.Put(w, c);
}

void BlockHeader(BitWriter& w, bool last, int type) {
  w.Bits(last ? 1 : 0, 1).Bits(static_cast<uint32_t>(type), 2);
}

void StoredBlock(BitWriter& w, bool last, const std::string& data) {
  BlockHeader(w, last, 0);
  w.Align();
  const auto n = static_cast<uint32_t>(data.size());
  w.Bits(n, 16).Bits(~n & 0xFFFF, 16).Append(data);
}

// One code-length symbol and its extra bits as a dynamic header sends it.
struct Step {
  int symbol;
  uint32_t extra = 0;
};

constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// A complete code-length code: 0..12 in 4 bits, 13..18 in 5.
std::vector<uint16_t> StandardCodeLengthCode() {
  std::vector<uint16_t> lengths(19, 4);
  for (int s = 13; s < 19; ++s) lengths[s] = 5;
  return lengths;
}

// A dynamic block header with every field given.
void DynamicHeaderRaw(BitWriter& w, bool last, int nl, int nd,
                      const std::vector<uint16_t>& clLengths, int nb,
                      const std::vector<Step>& steps) {
  BlockHeader(w, last, 2);
  w.Bits(static_cast<uint32_t>(nl - 257), 5)
      .Bits(static_cast<uint32_t>(nd - 1), 5)
      .Bits(static_cast<uint32_t>(nb - 4), 4);
  for (int j = 0; j < nb; ++j) w.Bits(clLengths[kOrder[j]], 3);
  const PrefixCode cl(clLengths);
  for (const Step& step : steps) {
    cl.Put(w, step.symbol);
    if (step.symbol == 16) w.Bits(step.extra, 2);
    if (step.symbol == 17) w.Bits(step.extra, 3);
    if (step.symbol == 18) w.Bits(step.extra, 7);
  }
}

// A dynamic block header for the given codes, one plain step per length.
void DynamicHeader(BitWriter& w, bool last, const PrefixCode& lit,
                   const PrefixCode& dist) {
  std::vector<Step> steps;
  for (uint16_t len : lit.lengths) steps.push_back({len});
  for (uint16_t len : dist.lengths) steps.push_back({len});
  DynamicHeaderRaw(w, last, static_cast<int>(lit.lengths.size()),
                   static_cast<int>(dist.lengths.size()),
                   StandardCodeLengthCode(), 19, steps);
}

// A complete literal/length code of 3-bit codes: 'a'..'d', the end code
// and the length symbols 257..259 (lengths 3 to 5). nl is at least 260.
std::vector<uint16_t> SmallLiteralLengths(int nl) {
  std::vector<uint16_t> lengths(static_cast<size_t>(nl), 0);
  for (int s : {97, 98, 99, 100, 256, 257, 258, 259}) lengths[s] = 3;
  return lengths;
}

// ---- Running ----------------------------------------------------------------

uint32_t g_pumps = 0;
uint32_t CountingTick() { return ++g_pumps; }

// What a run leaves behind, to compare the fast loops with the plain ones.
struct Trace {
  UnzipResult result;
  std::string output;
  uint32_t crc;
  uint32_t pumps;  // one per refill of the input buffer
  int64_t bytesRead;
  int64_t bitPosition;  // bits of the input consumed
  bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Trace& t) {
  return os << "result " << t.result << " output " << t.output.size()
            << " bytes crc " << std::hex << t.crc << std::dec << " pumps "
            << t.pumps << " read " << t.bytesRead << " at bit "
            << t.bitPosition;
}

class InflateTest : public EngineSession {
 protected:
  void TearDown() override {
    unzip::SetInflateFastLoop(true);
    unzip::FailTableAllocation(0);
    platform::SetTickSource(nullptr);
    EngineSession::TearDown();
  }

  Trace Traced(const std::string& stream, int32_t compressedSize, bool fast) {
    unzip::SetInflateFastLoop(fast);
    g_pumps = 0;
    platform::SetTickSource(CountingTick);
    const Decoded d = Run(unzip::Inflate, stream, compressedSize);
    platform::SetTickSource(nullptr);
    unzip::SetInflateFastLoop(true);
    const int64_t unread = Session.InputLast + 1 - Session.InputPos;
    return Trace{
        d.result,
        d.output,
        d.crc,
        g_pumps,
        Session.BytesRead,
        int64_t{Session.BytesRead} * 8 - unread * 8 - Session.BitCount};
  }

  // Runs both ways and insists they agree; returns the fast run.
  Trace Both(const std::string& stream, int32_t compressedSize) {
    const Trace plain = Traced(stream, compressedSize, false);
    const Trace fast = Traced(stream, compressedSize, true);
    EXPECT_EQ(fast, plain);
    if (fast.output != plain.output) {
      size_t i = 0;
      while (i < fast.output.size() && fast.output[i] == plain.output[i]) ++i;
      ADD_FAILURE() << "first difference at " << i;
    }
    return fast;
  }
  Trace Both(const std::string& stream) {
    return Both(stream, static_cast<int32_t>(stream.size()));
  }
};

// ---- Crafted streams --------------------------------------------------------

struct CraftedCase {
  const char* what;
  std::function<std::string()> stream;
  UnzipResult result;
  std::string output;  // checked when the result is ResultOk
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

const std::vector<CraftedCase>& CraftedCases() {
  static const std::vector<CraftedCase> cases = [] {
    const PrefixCode fl = FixedLiterals();
    const PrefixCode fd = FixedDistances();
    std::vector<CraftedCase> c;
    c.push_back({"an empty stream: one fixed block with only the end code",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, true, 1);
                   fl.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, ""});
    c.push_back({"a stored block of length 0",
                 [] {
                   BitWriter w;
                   StoredBlock(w, true, "");
                   return w.Finish();
                 },
                 pd::ResultOk, ""});
    c.push_back({"bits before a stored block's boundary are dropped",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, false, 1);
                   PutLiterals(w, fl, "ab");
                   fl.Put(w, 256);
                   BlockHeader(w, true, 0);
                   w.Align(1);  // junk up to the boundary
                   w.Bits(5, 16).Bits(~5u & 0xFFFF, 16).Append("hello");
                   return w.Finish();
                 },
                 pd::ResultOk, "abhello"});
    c.push_back({"stored length and complement disagree",
                 [] {
                   BitWriter w;
                   BlockHeader(w, true, 0);
                   w.Align().Bits(5, 16).Bits(~4u & 0xFFFF, 16).Append("hello");
                   return w.Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"block type 3",
                 [] {
                   BitWriter w;
                   BlockHeader(w, true, 3);
                   return w.Bits(0, 16).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"a match reaching back into an earlier stored block",
                 [=] {
                   BitWriter w;
                   StoredBlock(w, false, "abcdef");
                   BlockHeader(w, true, 1);
                   PutMatch(w, fl, fd, 4, 5);
                   fl.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, "abcdefbcde"});
    for (int symbol : {286, 287}) {
      c.push_back({symbol == 286 ? "fixed length symbol 286"
                                 : "fixed length symbol 287",
                   [=] {
                     BitWriter w;
                     BlockHeader(w, true, 1);
                     PutLiterals(w, fl, "xy");
                     fl.Put(w, symbol);
                     fd.Put(w, 0);
                     fl.Put(w, 256);
                     return w.Finish();
                   },
                   pd::ResultBadArchive, ""});
    }
    for (int pattern : {30, 31}) {
      c.push_back(
          {pattern == 30 ? "fixed distance code 30" : "fixed distance code 31",
           [=] {
             BitWriter w;
             BlockHeader(w, true, 1);
             PutLiterals(w, fl, "xy");
             fl.Put(w, 257);
             w.Code(static_cast<uint32_t>(pattern), 5);
             fl.Put(w, 256);
             return w.Finish();
           },
           pd::ResultBadArchive, ""});
    }
    c.push_back({"a distance before the first byte copies the zeroed window",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, true, 1);
                   PutLiterals(w, fl, "a");
                   PutMatch(w, fl, fd, 5, 3);
                   fl.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, std::string("a\0\0a\0\0", 6)});
    c.push_back({"distance 1, length 258 repeats the last byte",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, true, 1);
                   PutLiterals(w, fl, "x");
                   PutMatch(w, fl, fd, 258, 1);
                   PutMatch(w, fl, fd, 3, 1);
                   fl.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, Repeat('x', 262)});
    c.push_back({"length symbol 284 with all extra bits set gives 258",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, true, 1);
                   PutLiterals(w, fl, "ab");
                   fl.Put(w, 284);
                   w.Bits(31, 5);
                   fd.Put(w, 1);  // distance 2
                   fl.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk,
                 [] {
                   std::string s;
                   for (int i = 0; i < 130; ++i) s += "ab";
                   return s;
                 }()});

    // Dynamic blocks.
    const PrefixCode smallLit(SmallLiteralLengths(260));
    c.push_back({"a dynamic block with literals, matches and the end",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{1, 1});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "abcd");
                   smallLit.Put(w, 258);  // length 4
                   dist.Put(w, 1);        // distance 2
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, "abcdcdcd"});
    c.push_back({"an empty distance code with literals only decodes",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{0, 0, 0});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "dcba");
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, "dcba"});
    c.push_back({"an empty distance code fails at the first length",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{0});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "ab");
                   smallLit.Put(w, 257);
                   w.Bits(0, 16);
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"a one-bit distance code: its code decodes",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{1});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "a");
                   smallLit.Put(w, 257);  // length 3, distance 1
                   w.Code(0, 1);
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, "aaaa"});
    c.push_back({"a one-bit distance code: its free pattern fails",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{1});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "a");
                   smallLit.Put(w, 257);
                   w.Code(1, 1);
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultBadArchive, ""});
    // 32 distance codes of 5 bits: symbols 30 and 31 have codes but no
    // meaning.
    for (int symbol : {29, 30, 31}) {
      c.push_back({symbol == 29   ? "32 distance codes: symbol 29 decodes"
                   : symbol == 30 ? "32 distance codes: symbol 30 fails"
                                  : "32 distance codes: symbol 31 fails",
                   [=] {
                     BitWriter w;
                     const PrefixCode dist(std::vector<uint16_t>(32, 5));
                     DynamicHeader(w, true, smallLit, dist);
                     PutLiterals(w, smallLit, "a");
                     smallLit.Put(w, 257);
                     dist.Put(w, symbol);
                     w.Bits(0, 13);  // distance 24577: the zeroed window
                     smallLit.Put(w, 256);
                     return w.Finish();
                   },
                   symbol == 29 ? pd::ResultOk : pd::ResultBadArchive,
                   std::string("a\0\0\0", 4)});
    }
    // 288 literal/length codes: 286 and 287 are accepted in the code and
    // fail only when decoded.
    for (int symbol : {285, 286}) {
      c.push_back({symbol == 285 ? "288 length codes: symbol 285 decodes"
                                 : "288 length codes: symbol 286 fails",
                   [=] {
                     std::vector<uint16_t> lengths(288, 9);  // 2^9 = 512:
                     for (int s = 0; s < 224; ++s) lengths[s] = 8;  // full
                     const PrefixCode lit(lengths);
                     const PrefixCode dist(std::vector<uint16_t>{1});
                     BitWriter w;
                     DynamicHeader(w, true, lit, dist);
                     PutLiterals(w, lit, "q");
                     lit.Put(w, symbol);  // length 258
                     dist.Put(w, 0);
                     lit.Put(w, 256);
                     return w.Finish();
                   },
                   symbol == 285 ? pd::ResultOk : pd::ResultBadArchive,
                   Repeat('q', 259)});
    }

    // One-bit literal codes: the most literals one refill can hold, across
    // window flushes.
    c.push_back({"a run of one-bit literals across window flushes",
                 [] {
                   std::vector<uint16_t> lengths(260, 0);
                   lengths['a'] = 1;
                   lengths[256] = 2;
                   lengths['b'] = 3;
                   lengths[257] = 3;
                   const PrefixCode lit(lengths);
                   const PrefixCode dist(std::vector<uint16_t>{1});
                   BitWriter w;
                   DynamicHeader(w, true, lit, dist);
                   PutLiterals(w, lit, std::string(70000, 'a') + "b");
                   lit.Put(w, 257);
                   dist.Put(w, 0);
                   lit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, Repeat('a', 70000) + "bbbb"});

    // The code-length code and the repeat codes.
    auto withSteps = [smallLit](std::vector<Step> steps,
                                std::vector<uint16_t> clLengths, int nd) {
      return [=] {
        BitWriter w;
        DynamicHeaderRaw(w, true, 260, nd, clLengths, 19, steps);
        PutLiterals(w, smallLit, "abc");
        smallLit.Put(w, 256);
        return w.Finish();
      };
    };
    // The lengths of smallLit spelled with repeats: zeros through 17 and
    // 18, equal lengths through 16.
    auto smallStepsWith = [](std::vector<Step> head) {
      // head covers symbols 0..96 ('a' is 97)
      std::vector<Step> steps = head;
      steps.push_back({3});        // 'a'
      steps.push_back({16, 0});    // 'b' 'c' 'd': 3 more of the same
      steps.push_back({18, 127});  // 101..238: 138 zeros
      steps.push_back({18, 6});    // 239..255: 17 zeros
      steps.push_back({3});        // 256
      steps.push_back({16, 0});    // 257..259
      steps.push_back({1});        // distance 0
      return steps;
    };
    c.push_back(
        {"repeat codes spell the lengths",
         withSteps(smallStepsWith({{18, 86}}), StandardCodeLengthCode(), 1),
         pd::ResultOk, "abc"});
    c.push_back({"16 as the first code repeats a zero length",
                 withSteps(smallStepsWith({{16, 0}, {18, 83}}),
                           StandardCodeLengthCode(), 1),
                 pd::ResultOk, "abc"});
    c.push_back({"16 after a 17 repeats a zero length",
                 withSteps(smallStepsWith({{17, 7}, {16, 3}, {18, 70}}),
                           StandardCodeLengthCode(), 1),
                 pd::ResultOk, "abc"});
    c.push_back({"16 past the end of the lengths",
                 withSteps({{18, 127}, {18, 107}, {3}, {16, 3}},
                           StandardCodeLengthCode(), 1),
                 pd::ResultCrcError, ""});
    c.push_back({"17 past the end of the lengths",
                 withSteps({{18, 127}, {18, 107}, {3}, {17, 7}},
                           StandardCodeLengthCode(), 1),
                 pd::ResultCrcError, ""});
    c.push_back({"18 past the end of the lengths",
                 withSteps({{18, 127}, {18, 117}}, StandardCodeLengthCode(), 1),
                 pd::ResultBadArchive, ""});
    c.push_back({"an incomplete code-length code",
                 withSteps(
                     smallStepsWith({{18, 86}}),
                     [] {
                       auto l = StandardCodeLengthCode();
                       l[0] = 5;
                       return l;
                     }(),
                     1),
                 pd::ResultBadArchive, ""});
    c.push_back({"an over-subscribed code-length code",
                 withSteps(
                     {{3}},
                     [] {
                       auto l = StandardCodeLengthCode();
                       l[14] = 3;
                       return l;
                     }(),
                     1),
                 pd::ResultBadArchive, ""});
    c.push_back({"an empty code-length code",
                 [] {
                   BitWriter w;
                   DynamicHeaderRaw(w, true, 257, 1,
                                    std::vector<uint16_t>(19, 0), 4, {});
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"the free pattern of a one-code code-length code",
                 [] {
                   BitWriter w;
                   std::vector<uint16_t> cl(19, 0);
                   cl[8] = 1;
                   DynamicHeaderRaw(w, true, 257, 1, cl, 19, {});
                   // Code 0 is length 8; pattern 1 is free.
                   w.Code(0, 1).Code(0, 1).Code(1, 1);
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"an incomplete literal/length code",
                 [=] {
                   auto lengths = SmallLiteralLengths(260);
                   lengths['d'] = 0;
                   BitWriter w;
                   DynamicHeader(w, true, PrefixCode(lengths),
                                 PrefixCode(std::vector<uint16_t>{1}));
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"an over-subscribed literal/length code",
                 [=] {
                   auto lengths = SmallLiteralLengths(260);
                   lengths['e'] = 3;
                   BitWriter w;
                   DynamicHeader(w, true, PrefixCode(lengths),
                                 PrefixCode(std::vector<uint16_t>{1}));
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"an empty literal/length code",
                 [=] {
                   BitWriter w;
                   DynamicHeader(w, true,
                                 PrefixCode(std::vector<uint16_t>(257, 0)),
                                 PrefixCode(std::vector<uint16_t>{1}));
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"an over-subscribed distance code",
                 [=] {
                   BitWriter w;
                   DynamicHeader(w, true, smallLit,
                                 PrefixCode(std::vector<uint16_t>{1, 1, 1}));
                   return w.Bits(0, 32).Finish();
                 },
                 pd::ResultBadArchive, ""});
    c.push_back({"an incomplete distance code is used",
                 [=] {
                   BitWriter w;
                   const PrefixCode dist(std::vector<uint16_t>{2, 2, 2});
                   DynamicHeader(w, true, smallLit, dist);
                   PutLiterals(w, smallLit, "abc");
                   smallLit.Put(w, 257);  // length 3
                   dist.Put(w, 2);        // distance 3
                   smallLit.Put(w, 256);
                   return w.Finish();
                 },
                 pd::ResultOk, "abcabc"});

    // Input that runs out.
    c.push_back({"coded data cut short",
                 [=] {
                   BitWriter w;
                   BlockHeader(w, true, 1);
                   PutLiterals(w, fl, "abcdefgh");
                   return w.Finish();
                 },
                 pd::ResultReadError, ""});
    c.push_back({"a stored block cut short",
                 [] {
                   BitWriter w;
                   BlockHeader(w, true, 0);
                   w.Align().Bits(1000, 16).Bits(~1000u & 0xFFFF, 16);
                   return w.Append("only a few bytes").Finish();
                 },
                 pd::ResultReadError, ""});
    c.push_back({"no last block",
                 [] {
                   BitWriter w;
                   StoredBlock(w, false, "abc");
                   return w.Finish();
                 },
                 pd::ResultReadError, ""});
    return c;
  }();
  return cases;
}

TEST_F(InflateTest, CraftedStreamsGiveTheirResults) {
  for (const CraftedCase& c : CraftedCases()) {
    SCOPED_TRACE(c.what);
    const std::string stream = c.stream();
    const Trace t = Both(stream);
    EXPECT_EQ(t.result, c.result);
    if (c.result == pd::ResultOk) {
      EXPECT_EQ(t.output, c.output);
      EXPECT_EQ(t.crc, ReferenceCrc(c.output));
    }
  }
}

// Exactly one window: one full write when the last byte lands, then an
// empty final flush; the distance of 32768 reaches the first byte again.
TEST_F(InflateTest, AFullWindowAndTheFarthestDistance) {
  std::mt19937 random(3);
  std::string data(32768, '\0');
  for (char& ch : data) ch = static_cast<char>(random());
  BitWriter w;
  StoredBlock(w, false, data.substr(0, 30000));
  StoredBlock(w, true, data.substr(30000));
  const Trace exact = Both(w.Finish());
  EXPECT_EQ(exact.result, pd::ResultOk);
  EXPECT_EQ(exact.output, data);

  const PrefixCode fl = FixedLiterals();
  const PrefixCode fd = FixedDistances();
  BitWriter v;
  StoredBlock(v, false, data.substr(0, 30000));
  StoredBlock(v, false, data.substr(30000));
  BlockHeader(v, true, 1);
  PutMatch(v, fl, fd, 258, 32768);
  PutMatch(v, fl, fd, 3, 32768);
  fl.Put(v, 256);
  const Trace far = Both(v.Finish());
  EXPECT_EQ(far.result, pd::ResultOk);
  EXPECT_EQ(far.output, data + data.substr(0, 261));
}

// The decoder keeps the output in a buffer of several windows and moves the
// last window to the front when the buffer is full: matches reaching back
// across that move, and an entry after a large one, must see the bytes a
// single window would hold, and zeros before the entry's first byte.
TEST_F(InflateTest, FarMatchesAcrossTheOutputBuffersEnd) {
  std::mt19937 random(7);
  // Just past eight windows, where the buffer has just moved its last
  // window to the front, whether it holds one, two, four or eight.
  std::string data(8 * 32768 + 100, '\0');
  for (char& ch : data) ch = static_cast<char>(random() | 1);
  const PrefixCode fl = FixedLiterals();
  const PrefixCode fd = FixedDistances();
  BitWriter w;
  for (size_t at = 0; at < data.size(); at += 60000)
    StoredBlock(w, false, data.substr(at, 60000));
  BlockHeader(w, true, 1);
  std::string expected = data;
  for (int distance : {101, 32768, 30000, 17, 1}) {
    PutMatch(w, fl, fd, 258, distance);
    for (int i = 0; i < 258; ++i)
      expected.push_back(expected[expected.size() - distance]);
  }
  fl.Put(w, 256);
  const Trace far = Both(w.Finish());
  EXPECT_EQ(far.result, pd::ResultOk);
  EXPECT_TRUE(far.output == expected)
      << "first difference at "
      << std::mismatch(far.output.begin(), far.output.end(), expected.begin())
                 .first -
             far.output.begin();

  // The next entry: before its first byte there are only zeros, whatever
  // the one before left in the buffer.
  BitWriter v;
  BlockHeader(v, true, 1);
  PutLiterals(v, fl, "a");
  PutMatch(v, fl, fd, 5, 3);
  PutMatch(v, fl, fd, 4, 32768);
  fl.Put(v, 256);
  const Trace next = Both(v.Finish());
  EXPECT_EQ(next.result, pd::ResultOk);
  EXPECT_EQ(next.output, std::string("a\0\0a\0\0\0\0\0\0", 10));
}

// ---- Real streams -----------------------------------------------------------

std::string SamplesDir() {
  return testsupport::NativePath(ORV_DEFLATE_SAMPLES);
}

std::vector<std::string> SampleNames() {
  std::ifstream list(SamplesDir() + testsupport::kSep + "samples.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// Trails each stream with a data descriptor, as an entry whose sizes follow
// its data has, and reads it back from where Inflate left the bit reader,
// the way the driver does.
TEST_F(InflateTest, ZlibStreamsDecodeByteForByte) {
  const std::vector<std::string> names = SampleNames();
  ASSERT_GT(names.size(), 100u) << "no samples in " << SamplesDir();
  const std::string trailer("PK\x07\x08\x11\x22\x33\x44\x55\x66\x77\x88", 12);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string base = SamplesDir() + testsupport::kSep + name;
    const std::string raw = testsupport::ReadAll(base + ".raw");
    const std::string stream = testsupport::ReadAll(base + ".deflate");
    // The size as if it counted six bytes of the descriptor: refills stop
    // two bytes past the size, and all eight bytes read below must be in.
    const Decoded d = Run(unzip::Inflate, stream + trailer,
                          static_cast<int32_t>(stream.size() + 6));
    ASSERT_EQ(d.result, pd::ResultOk);
    ASSERT_EQ(d.output.size(), raw.size());
    ASSERT_TRUE(d.output == raw);
    EXPECT_EQ(d.crc, ReferenceCrc(raw));
    EXPECT_FALSE(Session.InputExhausted);
    unzip::DumpBits(Session.BitCount & 7);
    std::string after;
    for (int i = 0; i < 4; ++i) {
      unzip::NeedBits(16);
      after += static_cast<char>(Session.BitBuffer & 0xFF);
      after += static_cast<char>((Session.BitBuffer >> 8) & 0xFF);
      unzip::DumpBits(16);
    }
    EXPECT_EQ(after, trailer.substr(0, 8));
  }
}

// The fast loops must make the same refills at the same points as the plain
// ones, and stop at the same bit; checked on every sample up to a size
// where the plain loop is still quick.
TEST_F(InflateTest, TheFastLoopsMatchThePlainOnesOnRealStreams) {
  for (const std::string& name : SampleNames()) {
    const std::string base = SamplesDir() + testsupport::kSep + name;
    const std::string stream = testsupport::ReadAll(base + ".deflate");
    if (stream.size() > 400000) continue;
    SCOPED_TRACE(name);
    const Trace t = Both(stream + "trailing bytes of the archive",
                         static_cast<int32_t>(stream.size()));
    EXPECT_EQ(t.result, pd::ResultOk);
  }
}

// Cutting a real stream anywhere must fail cleanly (or, on stale bytes,
// decode something the CRC then refuses) and the two loops must agree.
TEST_F(InflateTest, TruncatedAndDamagedStreamsFailCleanly) {
  const std::string base = SamplesDir() + testsupport::kSep + "text-65537-l9";
  const std::string stream = testsupport::ReadAll(base + ".deflate");
  ASSERT_FALSE(stream.empty());
  std::mt19937 random(77);
  for (int trial = 0; trial < 60; ++trial) {
    std::string damaged = stream;
    if (trial % 2 == 0) {
      damaged.resize(random() % stream.size());
    } else {
      for (int flips = 1 + trial % 4; flips > 0; --flips)
        damaged[random() % damaged.size()] ^=
            static_cast<char>(1u << (random() % 8));
    }
    SCOPED_TRACE(trial);
    Both(damaged);
  }
}

// Every cut of a stream's first few buffers: where the data ends, the loops
// that decode from the buffer alone must stop where the plain one would
// refill, even for a code shorter than the bits the plain one asks for.
TEST_F(InflateTest, EveryCutGivesTheSameResultsBothWays) {
  const std::string base = SamplesDir() + testsupport::kSep + "text-65537-l9";
  const std::string stream = testsupport::ReadAll(base + ".deflate");
  ASSERT_GT(stream.size(), 4200u);
  for (size_t size = 0; size <= 4200; ++size) {
    SCOPED_TRACE(size);
    const Trace t = Both(stream.substr(0, size));
    if (HasFailure()) break;
    EXPECT_NE(t.result, pd::ResultOk);
  }
}

// ---- Resources and failures -------------------------------------------------

std::string FixedStream(const std::string& text) {
  const PrefixCode fl = FixedLiterals();
  BitWriter w;
  BlockHeader(w, true, 1);
  PutLiterals(w, fl, text);
  fl.Put(w, 256);
  return w.Finish();
}

int FixedLiteralTables() {
  std::vector<uint16_t> lengths = FixedLiterals().lengths;
  unzip::HuffmanTable table = nullptr;
  int32_t root = 7;
  unzip::BuildHuffmanTable(lengths.data(), 288, 288, nullptr, nullptr, &table,
                           &root);
  int n = 0;
  for (unzip::HuffmanTable t = table; t != nullptr; t = t[-1].Next) ++n;
  unzip::FreeHuffmanTable(table);
  return n;
}

TEST_F(InflateTest, AllocationFailuresGiveTheirResults) {
  // The fixed literal/length table.
  unzip::FailTableAllocation(1);
  EXPECT_EQ(Run(unzip::Inflate, FixedStream("abc")).result,
            pd::ResultReadError);
  // The fixed distance table, made after all of the literal ones.
  const int literalTables = FixedLiteralTables();
  ASSERT_GT(literalTables, 1);
  unzip::FailTableAllocation(literalTables + 1);
  EXPECT_EQ(Run(unzip::Inflate, FixedStream("abc")).result,
            pd::ResultBadArchive);
  // A fixed sub-table.
  unzip::FailTableAllocation(2);
  EXPECT_EQ(Run(unzip::Inflate, FixedStream("abc")).result,
            pd::ResultReadError);
  // Each table of a dynamic block.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    const PrefixCode lit(SmallLiteralLengths(260));
    BitWriter w;
    DynamicHeader(w, true, lit, PrefixCode(std::vector<uint16_t>{1}));
    PutLiterals(w, lit, "abc");
    lit.Put(w, 256);
    unzip::FailTableAllocation(nth);
    EXPECT_EQ(Run(unzip::Inflate, w.Finish()).result, pd::ResultBadArchive);
  }
  unzip::FailTableAllocation(0);
  EXPECT_EQ(Run(unzip::Inflate, FixedStream("abc")).output, "abc");
}

// ---- The stored copy --------------------------------------------------------

TEST_F(InflateTest, StoredEntriesAreCopiedInWholeWindows) {
  std::mt19937 random(5);
  for (int32_t size : {0, 1, 32767, 32768, 32769, 65536, 100000}) {
    SCOPED_TRACE(size);
    std::string data(static_cast<size_t>(size), '\0');
    for (char& ch : data) ch = static_cast<char>(random());
    g_pumps = 0;
    platform::SetTickSource(CountingTick);
    const Decoded d =
        Run(unzip::CopyStored, data + "next entry's header", size);
    platform::SetTickSource(nullptr);
    EXPECT_EQ(d.result, pd::ResultOk);
    EXPECT_TRUE(d.output == data);
    EXPECT_EQ(d.crc, ReferenceCrc(data));
    EXPECT_EQ(Session.BytesRead, size);
    EXPECT_EQ(g_pumps, static_cast<uint32_t>((size + 32767) / 32768));
    // The input buffer and the bit reader are left as they were.
    EXPECT_EQ(Session.InputPos, 7);
    EXPECT_EQ(Session.InputLast, 1500);
    EXPECT_EQ(Session.BitCount, 3);
  }
}

TEST_F(InflateTest, StoredEntriesShortOfDataOrOfOddSizes) {
  // The archive ends inside the data: the full chunks before it are written.
  std::string data(40000, 'z');
  Decoded d = Run(unzip::CopyStored, data, 70000);
  EXPECT_EQ(d.result, pd::ResultReadError);
  EXPECT_EQ(d.output.size(), 32768u);
  // A size of 2^31 or more is negative: nothing is copied.
  d = Run(unzip::CopyStored, data, -40000);
  EXPECT_EQ(d.result, pd::ResultOk);
  EXPECT_EQ(d.output, "");
  // A read that fails.
  UseInput(data);
  UseOutput();
  platform::Close(Session.ArchiveFile);
  Session.ArchiveFile = platform::InvalidFile;
  EXPECT_EQ(unzip::CopyStored(), pd::ResultReadError);
}

#ifndef _WIN32

namespace host = platform::host;

TEST_F(InflateTest, StoredEntriesReportProgressAfterEachChunk) {
  std::vector<int> sent;
  host::SetProgressReceiver([&](std::uintptr_t, int32_t, uint16_t* percent) {
    sent.push_back(*percent);
  });
  UseInput(std::string(100000, 'p'));
  UseOutput();
  Session.ProgressWindow = 5;
  EXPECT_EQ(unzip::CopyStored(), pd::ResultOk);
  EXPECT_EQ(sent, (std::vector<int>{32, 65, 98, 100}));
}

TEST_F(InflateTest, AnAbortStopsTheStoredCopyAfterItsChunk) {
  host::SetProgressReceiver(
      [&](std::uintptr_t, int32_t, uint16_t* percent) { *percent = 0xFFFF; });
  UseInput(std::string(100000, 'p'));
  UseOutput();
  Session.ProgressWindow = 5;
  EXPECT_EQ(unzip::CopyStored(), pd::ResultAborted);
  EXPECT_EQ(TakeOutput().size(), 32768u);
}

TEST_F(InflateTest, AFailedWriteEndsTheStoredCopy) {
  host::FailWrite(2, 100, platform::ErrorDiskFull);
  const Decoded d = Run(unzip::CopyStored, std::string(100000, 'w'));
  EXPECT_EQ(d.result, pd::ResultWriteError);
  EXPECT_EQ(d.output.size(), 32768u + 100u);
}

// An abort key held down is seen at the next refill's progress report; the
// coded-data loop and the stored-block loop stop at their next check, at the
// same point with the fast loops as without.
TEST_F(InflateTest, AnAbortKeyStopsInflateAtTheNextCheck) {
  for (const char* name : {"text-200000-l6", "noise-200000-l0"}) {
    SCOPED_TRACE(name);
    const std::string stream = testsupport::ReadAll(
        SamplesDir() + testsupport::kSep + name + ".deflate");
    ASSERT_FALSE(stream.empty());
    std::vector<Trace> traces;
    for (bool fast : {false, true}) {
      int polls = 0;
      host::SetKeyPoll([&](int32_t key) {
        EXPECT_EQ(key, 0x1B);
        return ++polls >= 3;
      });
      unzip::SetInflateFastLoop(fast);
      UseInput(stream);
      UseOutput();
      Session.ProgressId = 0x1B;
      g_pumps = 0;
      platform::SetTickSource(CountingTick);
      const UnzipResult result = unzip::Inflate();
      platform::SetTickSource(nullptr);
      traces.push_back(
          Trace{result, TakeOutput(), 0, g_pumps, Session.BytesRead, 0});
      EXPECT_EQ(result, pd::ResultAborted);
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_LT(traces[1].output.size(), 200000u);
  }
}

TEST_F(InflateTest, AFailedWriteEndsInflate) {
  const std::string stream = testsupport::ReadAll(
      SamplesDir() + testsupport::kSep + "text-200000-l6.deflate");
  for (int nth : {1, 3, 7}) {
    SCOPED_TRACE(nth);
    host::FailWrite(nth, 10, platform::ErrorDiskFull);
    const Decoded d = Run(unzip::Inflate, stream);
    EXPECT_EQ(d.result, pd::ResultWriteError);
    EXPECT_EQ(d.output.size(), 32768u * (nth - 1) + 10u);
  }
  // The final partial window.
  host::FailWrite(7, 10, platform::ErrorDiskFull);
  EXPECT_EQ(Run(unzip::Inflate, stream).result, pd::ResultWriteError);
}

#endif  // _WIN32

}  // namespace
