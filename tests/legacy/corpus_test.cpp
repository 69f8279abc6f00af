// Real archives: every shrunk, reduced and imploded entry of the corpus,
// made by the original DOS tools and by later ones, must decode to exactly
// its stored size and CRC-32; where plain copies of the same files exist,
// byte for byte. Damaged copies must end every entry with a result, never a
// crash or a hang.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/legacy/legacy_fixture.h"
#include "tests/support/test_support.h"
#include "unzip/decoders.h"
#include "unzip/zip_format.h"

namespace {

using legacytest::CorpusArchives;
using legacytest::CorpusFile;
using legacytest::DecoderFor;
using legacytest::EntryData;
using legacytest::ListEntries;
using legacytest::RealEntry;
using namespace packdefs;

const std::vector<std::string>& Archives() {
  static const std::vector<std::string> archives = CorpusArchives();
  return archives;
}

// The method with its implode variant (dictionary and tree bits).
std::string Kind(const RealEntry& e) {
  if (e.method != 6) return std::to_string(e.method);
  return "6:" + std::string((e.flags & 2) ? "8K" : "4K") +
         ((e.flags & 4) ? "3T" : "2T");
}

class LegacyCorpus : public legacytest::LegacySession {
 protected:
  // Decodes every entry whose method is in [first, last] and checks its
  // size and CRC; returns how many entries of each kind were decoded.
  std::map<std::string, int> DecodeAll(uint16_t first, uint16_t last) {
    std::map<std::string, int> kinds;
    int failures = 0;
    for (const std::string& archive : Archives()) {
      for (const RealEntry& e : ListEntries(archive)) {
        if (e.method < first || e.method > last) continue;
        const auto d = DecodeEntry(archive, e);
        const bool good = d.result == ResultOk &&
                          d.output.size() == e.uncompressedSize &&
                          d.crc == e.crc;
        if (!good && ++failures <= 20)
          ADD_FAILURE() << archive << " : " << e.name << " (" << Kind(e)
                        << ") result " << d.result << ", " << d.output.size()
                        << " of " << e.uncompressedSize << " bytes, crc "
                        << std::hex << d.crc << " not " << e.crc << std::dec;
        ++kinds[Kind(e)];
      }
    }
    EXPECT_EQ(failures, 0);
    return kinds;
  }
};

TEST_F(LegacyCorpus, EveryShrunkEntry) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  const auto kinds = DecodeAll(1, 1);
  EXPECT_GT(kinds.count("1"), 0u);
}

TEST_F(LegacyCorpus, EveryReducedEntry) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  const auto kinds = DecodeAll(2, 5);
  for (const char* kind : {"2", "3", "4", "5"})
    EXPECT_GT(kinds.count(kind), 0u) << "no reduced entry of method " << kind;
}

TEST_F(LegacyCorpus, EveryImplodedEntry) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  const auto kinds = DecodeAll(6, 6);
  // The archives hold these two variants; the raw streams below all four.
  for (const char* kind : {"6:4K2T", "6:8K3T"})
    EXPECT_GT(kinds.count(kind), 0u) << "no imploded entry of kind " << kind;
}

// Raw imploded streams of three files (text, a tar of sources, random-like
// data) in all four variants, against the plain files.
TEST_F(LegacyCorpus, RawImplodeStreamsInEveryVariant) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  const struct {
    const char* suffix;
    uint16_t flags;
  } variants[] = {{"4k2t", 0}, {"8k2t", 2}, {"4k3t", 4}, {"8k3t", 6}};
  for (const char* file : {"gpl3.txt", "include1m.tar", "xz.bin"}) {
    const std::string dir = "hwzip-generated/raw-implode/";
    const std::string expected =
        testsupport::ReadAll(CorpusFile(dir + "expected/" + file));
    ASSERT_FALSE(expected.empty()) << file;
    for (const auto& v : variants) {
      const std::string name = std::string(file) + "." + v.suffix;
      const std::string data =
          testsupport::ReadAll(CorpusFile(dir + name + ".imploded"));
      ASSERT_FALSE(data.empty()) << name;
      const auto d = Decode(unzip::Explode, data,
                            static_cast<int32_t>(expected.size()), v.flags);
      EXPECT_EQ(d.result, ResultOk) << name;
      EXPECT_EQ(d.output.size(), expected.size()) << name;
      EXPECT_TRUE(d.output == expected) << name;
    }
  }
}

// No tool here decodes reduced entries, so beyond their CRC the oracle is a
// plain copy of the same file: PKZ204E0.ZIP stores the test files that the
// PKZIP 0.80 archives reduce, and the hwzip test archive ships its files.
TEST_F(LegacyCorpus, ReducedEntriesMatchPlainCopies) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  std::map<std::string, std::string> plain;  // name -> stored bytes
  const std::string stored = CorpusFile("pkzip-dos/PKZ204E0.ZIP");
  for (const RealEntry& e : ListEntries(stored))
    if (e.method == 0) plain[e.name] = EntryData(stored, e);
  ASSERT_FALSE(plain.empty());
  int compared = 0;
  for (const char* name :
       {"PKZ80B1.ZIP", "PKZ80B2.ZIP", "PKZ80B3.ZIP", "PKZ80B4.ZIP"}) {
    const std::string archive = CorpusFile(std::string("pkzip-dos/") + name);
    for (const RealEntry& e : ListEntries(archive)) {
      if (e.method < 2 || e.method > 5 || !plain.count(e.name)) continue;
      const auto d = DecodeEntry(archive, e);
      EXPECT_EQ(d.result, ResultOk) << name << " : " << e.name;
      EXPECT_TRUE(d.output == plain[e.name]) << name << " : " << e.name;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 28);
  const std::string hw = CorpusFile("defacto2-archive/HWREDUCE.ZIP");
  for (const RealEntry& e : ListEntries(hw)) {
    if (e.method != 5) continue;
    const std::string expected =
        testsupport::ReadAll(CorpusFile("defacto2-archive/expected/" + e.name));
    ASSERT_FALSE(expected.empty()) << e.name;
    EXPECT_TRUE(DecodeEntry(hw, e).output == expected) << e.name;
  }
}

// The driver reads a trailing data descriptor through the bit reader right
// after the decoder: drop to a byte boundary, skip the signature, read the
// CRC. Each decoder must leave the reader just after its last code, even
// when it read ahead.
TEST_F(LegacyCorpus, ReaderStandsAfterTheDataForADescriptor) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  int checked = 0;
  for (const std::string& archive : Archives()) {
    const auto entries = ListEntries(archive);
    if (entries.size() > 200) continue;
    for (const RealEntry& e : entries) {
      if (e.method < 1 || e.method > 6 || e.compressedSize == 0) continue;
      std::string data = EntryData(archive, e);
      ASSERT_EQ(data.size(), e.compressedSize);
      for (uint32_t v : {unzip::data_descriptor::Signature, e.crc,
                         e.compressedSize, e.uncompressedSize})
        for (int k = 0; k < 4; ++k)
          data.push_back(static_cast<char>(v >> 8 * k));
      const auto d = Decode(DecoderFor(e.method), data,
                            static_cast<int32_t>(e.uncompressedSize), e.flags,
                            static_cast<int32_t>(e.compressedSize), 0);
      ASSERT_EQ(d.result, ResultOk) << archive << " : " << e.name;
      // The next whole byte the reader would hand out is the first one
      // after the data: bytes read, less those still in the buffer, less
      // the whole bytes still held as bits.
      auto& s = unzip::Session;
      ASSERT_LE(s.BitCount, 23) << archive << " : " << e.name;
      const int64_t next = int64_t{s.BytesRead} -
                           (s.InputLast + 1 - s.InputPos) - s.BitCount / 8;
      EXPECT_EQ(next, e.compressedSize) << archive << " : " << e.name;
      // Read it as the driver does, unless the descriptor straddles a
      // buffer refill that the input limit (2 bytes past the data) refuses.
      const uint32_t tail = e.compressedSize % unzip::InputBufferSize;
      if (tail != 0 && tail + 16 > unzip::InputBufferSize &&
          tail < unzip::InputBufferSize - 2)
        continue;
      unzip::DumpBits(s.BitCount % 8);
      uint32_t read[4] = {};
      for (uint32_t& word : read) {
        unzip::NeedBits(16);
        word = s.BitBuffer & 0xFFFF;
        unzip::DumpBits(16);
        unzip::NeedBits(16);
        word |= (s.BitBuffer & 0xFFFF) << 16;
        unzip::DumpBits(16);
      }
      EXPECT_EQ(read[0], unzip::data_descriptor::Signature)
          << archive << " : " << e.name;
      EXPECT_EQ(read[1], e.crc) << archive << " : " << e.name;
      EXPECT_EQ(read[3], e.uncompressedSize) << archive << " : " << e.name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 50);
}

// Flipped bits and cut-off data in every legacy entry of the small archives
// (and a sample of the large ones): any result is acceptable, a crash, an
// access outside the buffers (under the sanitizers) or a hang is not.
TEST_F(LegacyCorpus, DamagedEntriesEndWithAResult) {
  if (Archives().empty()) GTEST_SKIP() << "no corpus at ../shared/corpus";
  std::mt19937 random(20240601);
  int runs = 0;
  for (const std::string& archive : Archives()) {
    const auto entries = ListEntries(archive);
    // Every entry of small archives, every 97th of the large ones.
    const size_t step = entries.size() > 200 ? 97 : 1;
    for (size_t i = 0; i < entries.size(); i += step) {
      const RealEntry& e = entries[i];
      if (e.method < 1 || e.method > 6 || e.compressedSize == 0 ||
          e.compressedSize > 300000)
        continue;
      const std::string data = EntryData(archive, e, 64);
      if (data.size() < e.compressedSize) continue;
      const auto size = static_cast<int32_t>(e.compressedSize);
      const auto usize = static_cast<int32_t>(e.uncompressedSize);
      for (int trial = 0; trial < 6; ++trial) {
        std::string bad = data;
        const int flips = 1 + trial * 3;
        for (int k = 0; k < flips; ++k) {
          const size_t at = random() % e.compressedSize;
          bad[at] = static_cast<char>(bad[at] ^ (1 << (random() % 8)));
        }
        SCOPED_TRACE(archive + " : " + e.name + ", flips " +
                     std::to_string(flips));
        const auto d =
            Decode(DecoderFor(e.method), bad, usize, e.flags, size, 0);
        EXPECT_GE(d.result, ResultOk);
        EXPECT_LE(d.result, ResultUnsupported);
        ++runs;
      }
      // Cut at a random point: the file ends inside the data.
      const size_t cut = random() % e.compressedSize;
      const auto d = Decode(DecoderFor(e.method), data.substr(0, cut), usize,
                            e.flags, size, 0);
      // Only the CRC can tell (reduce). The last bytes may hold nothing but
      // padding bits, so only a cut well inside the data is sure to show.
      if (d.result == ResultOk && cut + 4 < e.compressedSize) {
        EXPECT_FALSE(d.output.size() == e.uncompressedSize && d.crc == e.crc)
            << archive << " : " << e.name << " cut at " << cut;
      }
      ++runs;
    }
  }
  EXPECT_GT(runs, 0);
}

}  // namespace
