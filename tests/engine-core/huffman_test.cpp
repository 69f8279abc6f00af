// The code tables: every bit pattern must decode to the symbol the
// canonical code gives it, free patterns must be OpInvalid and never an
// unfilled slot (a zero slot would decode as a symbol that consumes no
// bits), and each of the builder's four results must leave nothing
// allocated that the caller is not told about.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/bit_writer.h"
#include "unzip/deflate_tables.h"
#include "unzip/huffman.h"

namespace {

using namespace unzip;

using testsupport::CanonicalCodes;

// Walks the tables as a decoder does, over `stream` (bit 0 first). Returns
// the final slot and the bits consumed; nullptr for an OpInvalid slot met
// on the way.
const HuffmanEntry* Walk(HuffmanTable root, int32_t rootBits, uint32_t stream,
                         int* consumed) {
  *consumed = 0;
  const HuffmanEntry* slot = &root[stream & ((1u << rootBits) - 1)];
  while (slot->Op > OpLinkBase) {
    if (slot->Op == OpInvalid) return nullptr;
    *consumed += slot->Bits;
    stream >>= slot->Bits;
    const int e = slot->Op - OpLinkBase;
    slot = &slot->Next[stream & ((1u << e) - 1)];
  }
  *consumed += slot->Bits;
  return slot;
}

uint32_t Reverse(uint32_t code, int bits) {
  uint32_t out = 0;
  for (int i = 0; i < bits; ++i) out |= ((code >> i) & 1u) << (bits - 1 - i);
  return out;
}

// Checks every slot of every table in the chain is filled, and counts the
// tables.
int CheckChain(HuffmanTable root) {
  int tables = 0;
  for (HuffmanTable t = root; t != nullptr; t = t[-1].Next) {
    ++tables;
    const uint32_t size = t[-1].Value;
    EXPECT_TRUE(size != 0 && (size & (size - 1)) == 0) << size;
    for (uint32_t i = 0; i < size; ++i)
      EXPECT_FALSE(t[i].Op == 0 && t[i].Bits == 0) << "unfilled slot " << i;
  }
  return tables;
}

// Decodes every pattern of maxLen bits and compares with the canonical
// code that is its prefix, if any. All symbols are plain (simpleCount =
// count), so Value is the symbol.
void CheckAgainstCanonical(const std::vector<uint16_t>& lengths,
                           int32_t askedRoot) {
  HuffmanTable table = nullptr;
  int32_t root = askedRoot;
  const BuildResult result = BuildHuffmanTable(
      lengths.data(), static_cast<uint16_t>(lengths.size()),
      static_cast<uint16_t>(lengths.size()), nullptr, nullptr, &table, &root);
  ASSERT_TRUE(result == BuildComplete || result == BuildIncomplete);
  ASSERT_NE(table, nullptr);
  const int maxLen = *std::max_element(lengths.begin(), lengths.end());
  int minLen = MaxCodeBits;
  for (uint16_t len : lengths)
    if (len != 0) minLen = std::min<int>(minLen, len);
  EXPECT_EQ(root, std::clamp(askedRoot, minLen, maxLen));
  CheckChain(table);

  // Expected symbol per pattern: every pattern that starts with a code.
  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  std::vector<int> symbolOf(1u << maxLen, -1);
  for (size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    for (uint32_t high = 0; high < (1u << (maxLen - len)); ++high)
      symbolOf[Reverse(codes[s], len) | high << len] = static_cast<int>(s);
  }
  for (uint32_t pattern = 0; pattern < (1u << maxLen); ++pattern) {
    const int expectedSymbol = symbolOf[pattern];
    const int expectedBits = expectedSymbol < 0 ? 0 : lengths[expectedSymbol];
    int consumed = 0;
    const HuffmanEntry* slot = Walk(table, root, pattern, &consumed);
    if (expectedSymbol < 0) {
      // A free pattern: OpInvalid, met directly or through a link.
      EXPECT_TRUE(slot == nullptr || slot->Op == OpInvalid)
          << "pattern " << pattern;
      continue;
    }
    ASSERT_NE(slot, nullptr) << "pattern " << pattern;
    EXPECT_EQ(slot->Value, expectedSymbol) << "pattern " << pattern;
    EXPECT_EQ(slot->Op, expectedSymbol < 256 ? OpLiteral : OpEndOfBlock);
    EXPECT_EQ(consumed, expectedBits) << "pattern " << pattern;
  }
  FreeHuffmanTable(table);
}

// Code lengths of a random complete code: leaves of a binary tree split at
// random, never deeper than `limit`.
std::vector<uint16_t> RandomTree(std::mt19937& random, int leaves, int limit) {
  std::vector<uint16_t> depths = {1, 1};
  while (static_cast<int>(depths.size()) < leaves) {
    const size_t at = random() % depths.size();
    if (depths[at] >= limit) {
      if (std::all_of(depths.begin(), depths.end(),
                      [&](uint16_t d) { return d >= limit; }))
        break;
      continue;
    }
    ++depths[at];
    depths.push_back(depths[at]);
  }
  return depths;
}

// Random code sets: complete ones (from random binary trees) and
// incomplete ones (complete sets with codes removed), at every root size.
TEST(HuffmanTable, EveryPatternDecodesAsTheCanonicalCodeSays) {
  std::mt19937 random(1951);
  for (int trial = 0; trial < 300; ++trial) {
    const std::vector<uint16_t> depths =
        RandomTree(random, 2 + static_cast<int>(random() % 40),
                   4 + static_cast<int>(random() % 12));
    std::vector<uint16_t> lengths(depths.size() + random() % 5, 0);
    std::copy(depths.begin(), depths.end(), lengths.begin());
    std::shuffle(lengths.begin(), lengths.end(), random);
    if (trial % 2 == 1) {  // drop some codes: incomplete
      for (int drop = 1 + static_cast<int>(random() % 3); drop > 0; --drop)
        lengths[random() % lengths.size()] = 0;
      if (std::all_of(lengths.begin(), lengths.end(),
                      [](uint16_t len) { return len == 0; }))
        lengths[0] = 3;
    }
    for (int32_t askedRoot : {1, 4, 7, 9, 15}) {
      SCOPED_TRACE(testing::Message()
                   << "trial " << trial << " root " << askedRoot);
      CheckAgainstCanonical(lengths, askedRoot);
      if (HasFatalFailure()) return;
    }
  }
}

// The table that holds the end-of-block code is no wider than that code,
// so decoding it never asks for bits past the end of the block.
void CheckEndOfBlockEndsItsTable(const std::vector<uint16_t>& lengths,
                                 int32_t askedRoot) {
  HuffmanTable table = nullptr;
  int32_t root = askedRoot;
  ASSERT_LE(
      BuildHuffmanTable(lengths.data(), static_cast<uint16_t>(lengths.size()),
                        static_cast<uint16_t>(lengths.size()), nullptr, nullptr,
                        &table, &root),
      BuildIncomplete);
  const int eob = lengths[256];
  uint32_t stream = Reverse(CanonicalCodes(lengths)[256], eob);
  int used = 0;
  int indexBits = root;
  const HuffmanEntry* slot = &table[stream & ((1u << root) - 1)];
  while (slot->Op > OpLinkBase) {
    used += slot->Bits;
    stream >>= slot->Bits;
    indexBits = slot->Op - OpLinkBase;
    slot = &slot->Next[stream & ((1u << indexBits) - 1)];
  }
  EXPECT_EQ(slot->Op, OpEndOfBlock);
  if (used > 0) {
    EXPECT_EQ(used + indexBits, eob);
  }
  FreeHuffmanTable(table);
}

// Long codes with an end-of-block code at position 256 exercise the rule
// that a sub-table ends where that code ends.
TEST(HuffmanTable, LongCodesAroundTheEndOfBlockCodeDecodeRight) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 60; ++trial) {
    // Skewed trees reach 15 bits; the end-of-block code takes a random one
    // of the lengths.
    std::vector<uint16_t> depths =
        RandomTree(random, 30 + static_cast<int>(random() % 230), 15);
    std::vector<int> symbols(260);
    for (int s = 0; s < 260; ++s) symbols[s] = s;
    std::shuffle(symbols.begin(), symbols.end(), random);
    std::iter_swap(symbols.begin(),
                   std::find(symbols.begin(), symbols.end(), 256));
    std::shuffle(depths.begin(), depths.end(), random);
    std::vector<uint16_t> lengths(260, 0);
    for (size_t i = 0; i < depths.size() && i < 260; ++i)
      lengths[symbols[i]] = depths[i];
    if (trial % 5 == 0) lengths[256] = 0;
    for (int32_t askedRoot : {1, 3, 6, 9}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial);
      CheckAgainstCanonical(lengths, askedRoot);
      if (HasFatalFailure()) return;
      if (lengths[256] != 0) CheckEndOfBlockEndsItsTable(lengths, askedRoot);
    }
  }
}

// The code lengths of deflate's fixed literal/length code.
std::vector<uint16_t> FixedLiteralLengths() {
  std::vector<uint16_t> lengths(288);
  for (int s = 0; s < 288; ++s)
    lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return lengths;
}

TEST(HuffmanTable, TheFixedLiteralCodeIsCompleteWithShortSubTables) {
  const std::vector<uint16_t> lengths = FixedLiteralLengths();
  HuffmanTable table = nullptr;
  int32_t root = 7;
  ASSERT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, LengthBase,
                              LengthExtraBits, &table, &root),
            BuildComplete);
  EXPECT_EQ(root, 7);
  std::vector<uint16_t> subSizes;
  for (HuffmanTable t = table[-1].Next; t != nullptr; t = t[-1].Next)
    subSizes.push_back(t[-1].Value);
  EXPECT_EQ(table[-1].Value, 128);
  for (uint16_t size : subSizes) EXPECT_TRUE(size == 2 || size == 4) << size;
  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  for (int s = 0; s < 288; ++s) {
    int consumed = 0;
    const HuffmanEntry* slot =
        Walk(table, root, Reverse(codes[s], lengths[s]), &consumed);
    if (s >= 286) {  // no length for these: invalid
      EXPECT_EQ(slot, nullptr) << s;
      continue;
    }
    ASSERT_NE(slot, nullptr) << s;
    EXPECT_EQ(consumed, lengths[s]) << s;
    if (s < 256) {
      EXPECT_EQ(slot->Op, OpLiteral);
      EXPECT_EQ(slot->Value, s);
    } else if (s == 256) {
      EXPECT_EQ(slot->Op, OpEndOfBlock);
    } else {
      EXPECT_EQ(slot->Op, LengthExtraBits[s - 257]);
      EXPECT_EQ(slot->Value, LengthBase[s - 257]);
    }
  }
  FreeHuffmanTable(table);
}

TEST(HuffmanTable, TheFixedDistanceCodeLeavesTwoPatternsInvalid) {
  std::vector<uint16_t> lengths(30, 5);
  std::vector<uint16_t> base(30), extra(30);
  for (int s = 0; s < 30; ++s) {
    base[s] = static_cast<uint16_t>(s + 1);
    extra[s] = static_cast<uint16_t>(s / 2);
  }
  HuffmanTable table = nullptr;
  int32_t root = 5;
  ASSERT_EQ(BuildHuffmanTable(lengths.data(), 30, 0, base.data(), extra.data(),
                              &table, &root),
            BuildIncomplete);
  EXPECT_EQ(root, 5);
  EXPECT_EQ(table[-1].Next, nullptr);
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t symbol = Reverse(i, 5);  // index -> canonical code
    if (symbol >= 30) {
      EXPECT_EQ(table[i].Op, OpInvalid) << i;
    } else {
      EXPECT_EQ(table[i].Value, symbol + 1);
      EXPECT_EQ(table[i].Op, symbol / 2);
      EXPECT_EQ(table[i].Bits, 5);
    }
  }
  EXPECT_EQ(table[15].Op, OpInvalid);
  EXPECT_EQ(table[31].Op, OpInvalid);
  FreeHuffmanTable(table);
}

// The results that make no table or an odd one, one row each.
struct BuildCase {
  const char* what;
  std::vector<uint16_t> lengths;
  uint16_t simpleCount;
  bool withTables;
  int32_t askedRoot;
  BuildResult result;
  int32_t root;  // rootBits returned
  bool tableMade;
};

TEST(HuffmanTable, ResultsForOddLengthSets) {
  const BuildCase cases[] = {
      {"every length 0", {0, 0, 0}, 3, false, 7, BuildComplete, 0, false},
      {"one code of 1 bit", {0, 1, 0}, 3, false, 7, BuildComplete, 1, true},
      {"a length of 17", {1, 17, 2}, 3, false, 7, BuildBadLengths, 0, false},
      {"two of 1 bit and one of 2: over-subscribed",
       {1, 1, 2},
       3,
       false,
       7,
       BuildBadLengths,
       2,
       false},
      {"root raised to the shortest length",
       {3, 3, 3, 3, 3, 3, 3, 3},
       8,
       false,
       2,
       BuildComplete,
       3,
       true},
      {"root lowered to the longest length",
       {1, 2, 3, 3},
       4,
       false,
       9,
       BuildComplete,
       3,
       true},
      {"incomplete", {2, 2, 2}, 3, false, 7, BuildIncomplete, 2, true},
      {"a symbol past the simple count without tables",
       {1, 1},
       1,
       false,
       7,
       BuildBadLengths,
       1,
       false},
      {"the same with tables", {1, 1}, 1, true, 7, BuildComplete, 1, true},
      {"every code 16 bits long",
       {16, 16, 16},
       3,
       false,
       7,
       BuildBadLengths,
       0,
       false},
  };
  const uint16_t base[2] = {100, 200};
  const uint16_t extra[2] = {3, 4};
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    HuffmanTable table = reinterpret_cast<HuffmanTable>(&table);  // garbage
    int32_t root = c.askedRoot;
    EXPECT_EQ(BuildHuffmanTable(c.lengths.data(),
                                static_cast<uint16_t>(c.lengths.size()),
                                c.simpleCount, c.withTables ? base : nullptr,
                                c.withTables ? extra : nullptr, &table, &root),
              c.result);
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(table != nullptr, c.tableMade);
    if (table != nullptr) CheckChain(table);
    FreeHuffmanTable(table);
  }
}

TEST(HuffmanTable, TheFreePatternOfAOneBitCodeIsInvalid) {
  const uint16_t lengths[3] = {0, 1, 0};
  HuffmanTable table = nullptr;
  int32_t root = 7;
  ASSERT_EQ(BuildHuffmanTable(lengths, 3, 3, nullptr, nullptr, &table, &root),
            BuildComplete);
  EXPECT_EQ(table[0].Op, OpLiteral);
  EXPECT_EQ(table[0].Value, 1);
  EXPECT_EQ(table[1].Op, OpInvalid);
  FreeHuffmanTable(table);
}

// A failed allocation at any table of a chain leaves nothing allocated
// (the leak checker of the sanitizer build sees the rest).
TEST(HuffmanTable, AFailedAllocationFreesWhatWasMade) {
  const std::vector<uint16_t> lengths = FixedLiteralLengths();
  HuffmanTable table = nullptr;
  int32_t root = 7;
  ASSERT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, LengthBase,
                              LengthExtraBits, &table, &root),
            BuildComplete);
  const int tables = CheckChain(table);
  FreeHuffmanTable(table);
  ASSERT_GT(tables, 3);
  for (int nth : {1, 2, tables / 2, tables}) {
    SCOPED_TRACE(nth);
    FailTableAllocation(nth);
    table = nullptr;
    root = 7;
    EXPECT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, LengthBase,
                                LengthExtraBits, &table, &root),
              BuildNoMemory);
    EXPECT_EQ(table, nullptr);
  }
  FailTableAllocation(0);
}

// What a caller does after a failed build: free the table it was given,
// which is none. A crash here fails the run; the sanitizer build also sees
// any touch of memory.
TEST(HuffmanTable, FreeingNothingDoesNothing) {
  HuffmanTable table = nullptr;
  int32_t root = 7;
  const std::vector<uint16_t> lengths = {1, 1, 1};  // over-subscribed
  EXPECT_EQ(
      BuildHuffmanTable(lengths.data(), 3, 3, nullptr, nullptr, &table, &root),
      BuildBadLengths);
  EXPECT_EQ(table, nullptr);
  FreeHuffmanTable(table);
}

}  // namespace
