// huffman_table.cpp: fuzz target: the decoding-table builder over arbitrary
// code-length lists, checked against an independent canonical-code model.
//
// Input: byte 0 picks one of the builder's real call shapes (count, plain
// symbol count, base/extra tables, root bits) or a free shape whose count,
// plain count and root bits come from bytes 1 to 4; byte 5 may make a table
// allocation fail. Every following byte is one length (byte % 18, so the
// invalid length 17 turns up too).
//
// Checked: the result is what the lengths call for (a length above 16 or
// an over-subscribed set is refused; a full set is complete; a partial one
// incomplete, except for a single 1-bit code); the root bits are the wanted
// ones clamped to the code lengths; and walking the tables as a decoder
// does gives, for every symbol's canonical code, that symbol with exactly
// its length, while every bit pattern that no code starts holds OpInvalid.
// An allocation failure leaves no table and no leak (LeakSanitizer).
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "unzip/huffman.h"

namespace {

constexpr const char* kName = "huffman_table";
using unzip::HuffmanEntry;

struct Shape {
  uint16_t count;        // lengths; 0: from the input
  uint16_t simpleCount;  // plain symbols
  bool tables;           // base and extra tables given
  int32_t rootBits;      // wanted root bits
};

// The shapes in which the decoders call the builder.
constexpr Shape kShapes[] = {
    {288, 257, true, 7},   // fixed literal/length
    {30, 0, true, 5},      // fixed distance
    {19, 19, false, 7},    // code-length code
    {0, 257, true, 9},     // dynamic literal/length, 257..288 lengths
    {0, 0, true, 6},       // dynamic distance, 1..32 lengths
    {256, 256, false, 9},  // explode literals
    {64, 0, true, 7},      // explode lengths and distances
    {64, 0, true, 8},
};
constexpr size_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

// Base and extra-bits tables long enough for any symbol: extra values are
// the real range 0..13 with the occasional invalid marker.
struct Tables {
  uint16_t base[unzip::MaxSymbols];
  uint16_t extra[unzip::MaxSymbols];
  Tables() {
    for (int i = 0; i < unzip::MaxSymbols; ++i) {
      base[i] = static_cast<uint16_t>(3 + 7 * i);
      extra[i] =
          i % 29 == 28 ? unzip::OpInvalid : static_cast<uint16_t>(i % 14);
    }
  }
};
const Tables kTables;

uint32_t Reverse(uint32_t code, uint32_t bits) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < bits; ++i)
    reversed |= ((code >> i) & 1u) << (bits - 1 - i);
  return reversed;
}

// Follows the tables as a decoder does for the bit pattern p (bit 0 first)
// and returns the final slot; *used receives the bits it consumed.
const HuffmanEntry& Decode(unzip::HuffmanTable root, int32_t rootBits,
                           uint32_t p, uint32_t* used) {
  const HuffmanEntry* table = root;
  uint32_t bits = static_cast<uint32_t>(rootBits);
  uint32_t consumed = 0;
  for (int depth = 0;; ++depth) {
    ORV_FUZZ_CHECK(kName, depth <= unzip::MaxCodeBits);
    // Each table's header holds its size, which must match its index bits
    // (a 16-bit root, which only a request above the real callers' 9 bits
    // can make, has 65536 slots: its 16-bit header reads 0).
    ORV_FUZZ_CHECK(kName, table[-1].Value == ((1u << bits) & 0xFFFF));
    const HuffmanEntry& slot = table[(p >> consumed) & ((1u << bits) - 1)];
    if (slot.Op <= unzip::OpLinkBase || slot.Op == unzip::OpInvalid) {
      *used = consumed + slot.Bits;
      return slot;
    }
    ORV_FUZZ_CHECK(kName, slot.Op <= unzip::OpLinkBase + unzip::MaxCodeBits);
    ORV_FUZZ_CHECK(kName, slot.Bits == bits);
    ORV_FUZZ_CHECK(kName, slot.Next != nullptr);
    consumed += slot.Bits;
    bits = slot.Op - unzip::OpLinkBase;
    table = slot.Next;
  }
}

}  // namespace

ORV_FUZZ_TARGET(huffman_table) {
  if (size < 6) return 0;
  const size_t pick = data[0] % (kShapeCount + 1);
  const bool free = pick == kShapeCount;
  Shape shape = free ? Shape{0, 0, true, 0} : kShapes[pick];
  const size_t available = size - 6;
  uint16_t count = shape.count;
  if (free) {
    shape.simpleCount = static_cast<uint16_t>(data[1] | (data[2] & 1) << 8);
    shape.tables = (data[2] & 2) == 0;
    shape.rootBits = data[3] % 13;  // the callers ask for 5 to 9
    count = static_cast<uint16_t>(1 + data[4] % unzip::MaxSymbols);
  } else if (count == 0) {
    count = shape.simpleCount == 257 ? static_cast<uint16_t>(257 + data[4] % 32)
                                     : static_cast<uint16_t>(1 + data[4] % 32);
  }
  if (available < count) return 0;
  const int failNth = data[5] >= 0xF0 ? data[5] - 0xEF : 0;

  std::vector<uint16_t> lengthList(count);
  uint32_t perLength[18] = {};
  for (uint16_t s = 0; s < count; ++s) {
    lengthList[s] = data[6 + s] % 18;
    ++perLength[lengthList[s]];
  }
  // The lengths sit at the end of a guarded page: a read past them faults.
  fuzzsupport::GuardedCopy lengths(lengthList.data(), count * sizeof(uint16_t));

  unzip::HuffmanTable table = nullptr;
  int32_t rootBits = shape.rootBits;
  unzip::FailTableAllocation(failNth);
  const unzip::BuildResult result = unzip::BuildHuffmanTable(
      reinterpret_cast<const uint16_t*>(lengths.data()), count,
      shape.simpleCount, shape.tables ? kTables.base : nullptr,
      shape.tables ? kTables.extra : nullptr, &table, &rootBits);
  unzip::FailTableAllocation(0);

  // What the lengths call for.
  uint32_t minLen = 0, maxLen = 0;
  for (uint32_t len = 1; len <= 16; ++len)
    if (perLength[len] != 0) {
      if (minLen == 0) minLen = len;
      maxLen = len;
    }
  uint64_t kraft = 0;  // in units of 2^-16
  for (uint32_t len = 1; len <= 16; ++len)
    kraft += static_cast<uint64_t>(perLength[len]) << (16 - len);
  bool needsTables = false;
  for (uint16_t s = shape.simpleCount; s < count; ++s)
    if (lengthList[s] != 0) needsTables = true;

  if (perLength[17] != 0) {
    ORV_FUZZ_CHECK(kName, result == unzip::BuildBadLengths);
    ORV_FUZZ_CHECK(kName, rootBits == 0);
  } else if (maxLen == 0) {
    ORV_FUZZ_CHECK(kName, result == unzip::BuildComplete);
    ORV_FUZZ_CHECK(kName, rootBits == 0);
  } else if (kraft > (1u << 16)) {
    ORV_FUZZ_CHECK(kName, result == unzip::BuildBadLengths);
  } else if (result == unzip::BuildNoMemory) {
    ORV_FUZZ_CHECK(kName, failNth != 0);
  } else if (minLen == 16) {
    // A set of 16-bit codes only: the builder may refuse it (its root
    // would have 65536 slots); any other answer is checked below.
    ORV_FUZZ_CHECK(kName, result == unzip::BuildBadLengths ||
                              result == unzip::BuildIncomplete);
  } else if (needsTables && !shape.tables) {
    ORV_FUZZ_CHECK(kName, result == unzip::BuildBadLengths);
  } else {
    const bool complete = kraft == (1u << 16) || maxLen == 1;
    ORV_FUZZ_CHECK(kName, result == (complete ? unzip::BuildComplete
                                              : unzip::BuildIncomplete));
  }
  if (result == unzip::BuildBadLengths || result == unzip::BuildNoMemory) {
    ORV_FUZZ_CHECK(kName, table == nullptr);
    return 0;
  }
  if (maxLen == 0) {
    ORV_FUZZ_CHECK(kName, table == nullptr);
    return 0;
  }
  ORV_FUZZ_CHECK(kName, table != nullptr);
  int32_t wanted = shape.rootBits;
  const int32_t shortest = static_cast<int32_t>(minLen);
  const int32_t longest = static_cast<int32_t>(maxLen);
  if (wanted < shortest) wanted = shortest;
  if (wanted > longest) wanted = longest;
  ORV_FUZZ_CHECK(kName, rootBits == wanted);

  // Every symbol's canonical code decodes to it, with its own length.
  uint32_t nextCode[18] = {};
  uint32_t code = 0;
  for (uint32_t len = 1; len <= 16; ++len) {
    code = (code + perLength[len - 1] * (len > 1 ? 1 : 0)) << 1;
    nextCode[len] = code;
  }
  // Patterns of maxLen bits that some code starts (small sets only: the
  // exhaustive pass costs 2^maxLen look-ups).
  const bool exhaustive = maxLen <= 10;
  std::vector<uint8_t> covered(exhaustive ? 1u << maxLen : 0);
  for (uint16_t s = 0; s < count; ++s) {
    const uint32_t len = lengthList[s];
    if (len == 0) continue;
    const uint32_t pattern = Reverse(nextCode[len]++, len);
    uint32_t used = 0;
    const HuffmanEntry& slot = Decode(table, rootBits, pattern, &used);
    ORV_FUZZ_CHECK(kName, used == len);
    if (s < shape.simpleCount) {
      ORV_FUZZ_CHECK(
          kName, slot.Op == (s < 256 ? unzip::OpLiteral : unzip::OpEndOfBlock));
      ORV_FUZZ_CHECK(kName, slot.Value == s);
    } else {
      ORV_FUZZ_CHECK(kName,
                     slot.Op == (kTables.extra[s - shape.simpleCount] & 0xFF));
      ORV_FUZZ_CHECK(kName, slot.Value == kTables.base[s - shape.simpleCount]);
    }
    if (exhaustive)
      for (uint32_t p = pattern; p < covered.size(); p += 1u << len)
        covered[p] = 1;
  }
  for (uint32_t p = 0; p < covered.size(); ++p) {
    if (covered[p]) continue;
    uint32_t used = 0;
    const HuffmanEntry& slot = Decode(table, rootBits, p, &used);
    ORV_FUZZ_CHECK(kName, slot.Op == unzip::OpInvalid);
    ORV_FUZZ_CHECK(kName, used <= maxLen);
  }
  unzip::FreeHuffmanTable(table);
  return 0;
}
