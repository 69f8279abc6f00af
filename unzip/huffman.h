// huffman.h: chained look-up tables for canonical prefix codes.
//
// A code set is given as one length per symbol. The root table is indexed
// by the next rootBits bits of the stream as they stand in the bit buffer
// (codes are sent least significant bit first, so no bit reversal is needed
// at decode time). A code no longer than the root decodes in one look-up; a
// longer one finds a link in the root to a sub-table indexed by the bits
// that follow, and so on down.
//
// Each table is one allocation of size + 1 slots. Slot 0 is a header: its
// Value is the table's size and its Next is the next table made by the same
// build, so a whole chain is freed from its root. A table is referred to by
// its slot 1, the first real slot.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

namespace unzip {

// Op values of a slot. 0..13 are a symbol with a base Value and Op extra
// bits to read and add; 17..32 are a link to a sub-table of Op - 16 index
// bits.
inline constexpr uint8_t OpEndOfBlock = 15;  // plain symbol 256 or above
inline constexpr uint8_t OpLiteral = 16;     // plain symbol below 256
inline constexpr uint8_t OpLinkBase = 16;    // Op above this: a link
inline constexpr uint8_t OpInvalid = 99;     // no symbol here: bad data

struct HuffmanEntry {
  uint8_t Op;          // see the Op values above
  uint8_t Bits;        // bits to drop when this slot is taken
  uint16_t Value;      // symbol or base value; size in a header slot
  HuffmanEntry* Next;  // link: the sub-table; header: the next table
};

// A chain of tables, referred to by its root table (its slot 1).
using HuffmanTable = HuffmanEntry*;

enum BuildResult : int32_t {
  BuildComplete = 0,    // every pattern used (or one 1-bit code, or none)
  BuildIncomplete = 1,  // some patterns free (they hold OpInvalid)
  BuildBadLengths = 2,  // a length above 16, or more codes than patterns
  BuildNoMemory = 3,    // a table could not be allocated
};

// Longest code length, and the most symbols any caller builds a code for.
inline constexpr int MaxCodeBits = 16;
inline constexpr int MaxSymbols = 288;

// Builds the tables for `count` (1..288) code lengths. Symbols below
// simpleCount are plain (OpLiteral or OpEndOfBlock, Value = symbol); a
// symbol s above takes Value = baseTable[s - simpleCount] and Op = the low
// byte of extraTable[s - simpleCount], which must have that many entries.
// rootBits: in, the wanted root index bits; out, what the root really has.
// On BuildComplete and BuildIncomplete *table is the root (nullptr when
// every length is 0); otherwise nothing is left allocated.
BuildResult BuildHuffmanTable(const uint16_t* lengths, uint16_t count,
                              uint16_t simpleCount, const uint16_t* baseTable,
                              const uint16_t* extraTable, HuffmanTable* table,
                              int32_t* rootBits);

// Frees every table of the chain; nullptr does nothing.
void FreeHuffmanTable(HuffmanTable table);

// A chain owned by a decoder for one block or entry: freed on every way out.
struct OwnedTable {
  HuffmanTable table = nullptr;
  OwnedTable() = default;
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;
  ~OwnedTable() { FreeHuffmanTable(table); }
};

// Test seam: the nth table allocation from now (1 = the next) fails as if
// memory had run out; 0 turns the fault off.
void FailTableAllocation(int nth);

}  // namespace unzip
