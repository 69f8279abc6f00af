// explode.cpp: decoder of imploded entries (method 6): literals and matches
// over a 32768-byte ring, coded with prefix codes whose length lists head
// the entry's data. Four variants: 4 KB or 8 KB dictionary, literals coded
// or plain.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstdint>

#include "unzip/decoders.h"
#include "unzip/huffman.h"
#include "unzip/legacy_bits.h"
#include "unzip/legacy_ring.h"

namespace unzip {
namespace {

// General-purpose flag bits that select the variant.
constexpr uint16_t FlagBigDictionary = 2;  // 8 KB: 7 plain distance bits
constexpr uint16_t FlagCodedLiterals = 4;  // three code tables, matches >= 3

constexpr uint16_t LiteralSymbols = 256;
constexpr uint16_t LengthSymbols = 64;  // also the distance symbols

// Root bits asked of the table builder; the distance root grows for large
// entries, where long distances are common.
constexpr int32_t LiteralRootBits = 9;
constexpr int32_t LengthRootBits = 7;
constexpr int32_t DistanceRootBits = 7;
constexpr int32_t LargeDistanceRootBits = 8;
constexpr int32_t LargeEntry = 200000;  // compressed bytes

// Symbol i of the length and distance codes stands for a base value; the
// last length symbol is followed by 8 plain bits added to its base. The
// distance code shares the extra-bits table but never reads it: its symbols
// carry only the high part of a distance, the low part is read plainly.
struct Table64 {
  uint16_t v[64];
};

constexpr Table64 Linear(uint16_t first, uint16_t step) {
  Table64 t{};
  for (uint16_t i = 0; i < 64; ++i)
    t.v[i] = static_cast<uint16_t>(first + step * i);
  return t;
}

constexpr Table64 LastOnly(uint16_t value) {
  Table64 t{};
  t.v[63] = value;
  return t;
}

constexpr Table64 ImplodeLengthBase2 = Linear(2, 1);  // two tables
constexpr Table64 ImplodeLengthBase3 = Linear(3, 1);  // three tables
constexpr Table64 ImplodeLengthExtra = LastOnly(8);
constexpr Table64 ImplodeDistanceBase4K = Linear(1, 64);
constexpr Table64 ImplodeDistanceBase8K = Linear(1, 128);
static_assert(ImplodeLengthBase3.v[63] + 255 == 321);
static_assert(ImplodeDistanceBase8K.v[63] + 127 == 8192);

using ExplodeRing = legacy::Ring<WindowSize>;
// The ring's fast copy writes up to 7 bytes ahead, where only a distance of
// nearly the ring's size could read them.
static_assert(ImplodeDistanceBase8K.v[63] + 127 < WindowSize - 8);

// Reads one code-length list: a byte giving the number of run bytes less
// one, then per run byte a length (low nibble + 1) for a number of symbols
// (high nibble + 1). The runs must fill exactly `expected` symbols.
UnzipResult ReadCodeLengths(uint16_t* lengths, uint16_t expected) {
  const int32_t runs = ReadByte() + 1;
  int32_t filled = 0;
  for (int32_t r = 0; r < runs; ++r) {
    const uint8_t run = ReadByte();
    const uint16_t length = static_cast<uint16_t>((run & 0x0F) + 1);
    const int32_t count = (run >> 4) + 1;
    if (filled + count > expected) return ResultBadArchive;
    for (int32_t k = 0; k < count; ++k) lengths[filled++] = length;
  }
  return filled == expected ? ResultOk : ResultBadArchive;
}

// Reads a list and builds its table; only a complete code is accepted, so
// the decoding loops never meet a free pattern.
UnzipResult ReadTable(uint16_t count, uint16_t simpleCount,
                      const uint16_t* base, OwnedTable& owner,
                      int32_t* rootBits) {
  uint16_t lengths[LiteralSymbols];
  if (ReadCodeLengths(lengths, count) != ResultOk) return ResultBadArchive;
  const BuildResult built = BuildHuffmanTable(
      lengths, count, simpleCount, base, base ? ImplodeLengthExtra.v : nullptr,
      &owner.table, rootBits);
  return built == BuildComplete ? ResultOk : ResultBadArchive;
}

// Decodes one symbol. The stream holds each code bit-complemented against
// the canonical code the tables are built for, so every index is taken from
// the inverted bits. Null for a free pattern (never in a complete code).
ORV_ALWAYS_INLINE const HuffmanEntry* DecodeSymbol(legacy::BitReader& in,
                                                   HuffmanTable table,
                                                   int32_t bits) {
  const uint32_t n = static_cast<uint32_t>(bits);
  const HuffmanEntry* slot = table + (~in.Peek(n) & BitMask[n]);
  while (slot->Op > OpLinkBase) {
    if (slot->Op == OpInvalid) return nullptr;
    in.Drop(slot->Bits);
    const uint32_t e = slot->Op - OpLinkBase;
    slot = slot->Next + (~in.Peek(e) & BitMask[e]);
  }
  in.Drop(slot->Bits);
  return slot;
}

// The decoding loop, one instance per variant so that no variant test runs
// per item. Coded: literals go through the literal table (else 8 plain
// bits). LowBits: plain low bits of each distance (7 for 8 KB, 6 for 4 KB).
template <bool Coded, uint8_t LowBits>
UnzipResult ExplodeLoop(HuffmanTable literals, HuffmanTable lengths,
                        HuffmanTable distances, int32_t literalBits,
                        int32_t lengthBits, int32_t distanceBits) {
  UnzipSession& s = Session;
  // The code lengths were read a byte at a time past the reset bit reader,
  // so it is still empty: the codes start on a byte boundary.
  legacy::BitReader in;
  ExplodeRing out{s.Window};
  // The driver hands this decoder no size of 2 GB or more.
  int32_t expected = static_cast<int32_t>(s.UncompressedSize);  // may go
                                                                // below 0

  while (expected > 0 && !s.AbortRequested && !s.InputExhausted) {
    if (in.Take(1) != 0) {
      uint8_t byte;
      if constexpr (Coded) {
        const HuffmanEntry* slot = DecodeSymbol(in, literals, literalBits);
        if (slot == nullptr) return ResultBadArchive;
        byte = static_cast<uint8_t>(slot->Value);
      } else {
        byte = static_cast<uint8_t>(in.Take(8));
      }
      // A read that met the end of the file got stale bytes: stop before
      // they are taken for data.
      if (s.InputExhausted) break;
      --expected;
      if (!out.Put(byte)) return ResultWriteError;
    } else {
      const uint32_t low = in.Take(LowBits);
      const HuffmanEntry* slot = DecodeSymbol(in, distances, distanceBits);
      if (slot == nullptr) return ResultBadArchive;
      const int32_t distance = static_cast<int32_t>(low + slot->Value);
      slot = DecodeSymbol(in, lengths, lengthBits);
      if (slot == nullptr) return ResultBadArchive;
      int32_t length = slot->Value;
      if (slot->Op != 0) length += static_cast<int32_t>(in.Take(8));
      if (s.InputExhausted) break;
      expected -= length;  // the whole match is still copied
      if (!out.CopyMatch(distance, length)) return ResultWriteError;
    }
  }

  // An abort leaves the bytes still in the window unwritten; the driver
  // deletes the partial output.
  if (s.AbortRequested) return ResultAborted;
  if (!FlushOutput(out.bytes, static_cast<uint16_t>(out.pos)))
    return ResultWriteError;
  // Input that ran out is a read error here, after the bytes decoded so far
  // are written; unreduce leaves the same case to the CRC check. Both by
  // design.
  return s.InputExhausted ? ResultReadError : ResultOk;
}

UnzipResult ExplodeCoded8K(HuffmanTable literals, HuffmanTable lengths,
                           HuffmanTable distances, int32_t literalBits,
                           int32_t lengthBits, int32_t distanceBits) {
  return ExplodeLoop<true, 7>(literals, lengths, distances, literalBits,
                              lengthBits, distanceBits);
}

UnzipResult ExplodeCoded4K(HuffmanTable literals, HuffmanTable lengths,
                           HuffmanTable distances, int32_t literalBits,
                           int32_t lengthBits, int32_t distanceBits) {
  return ExplodeLoop<true, 6>(literals, lengths, distances, literalBits,
                              lengthBits, distanceBits);
}

UnzipResult ExplodePlain8K(HuffmanTable lengths, HuffmanTable distances,
                           int32_t lengthBits, int32_t distanceBits) {
  return ExplodeLoop<false, 7>(nullptr, lengths, distances, 0, lengthBits,
                               distanceBits);
}

UnzipResult ExplodePlain4K(HuffmanTable lengths, HuffmanTable distances,
                           int32_t lengthBits, int32_t distanceBits) {
  return ExplodeLoop<false, 6>(nullptr, lengths, distances, 0, lengthBits,
                               distanceBits);
}

}  // namespace

UnzipResult Explode() {
  UnzipSession& s = Session;
  ResetInput();
  // An empty file has nothing to decode, and may have no tables either:
  // the bytes after it belong to the next header.
  if (s.UncompressedSize == 0) return ResultOk;

  const bool big = (s.GeneralFlags & FlagBigDictionary) != 0;
  const bool coded = (s.GeneralFlags & FlagCodedLiterals) != 0;
  int32_t literalBits = LiteralRootBits;
  int32_t lengthBits = LengthRootBits;
  int32_t distanceBits =
      s.CompressedSize > LargeEntry ? LargeDistanceRootBits : DistanceRootBits;
  OwnedTable literals, lengths, distances;
  // The lists come in the order literal, length, distance.
  if (coded && ReadTable(LiteralSymbols, LiteralSymbols, nullptr, literals,
                         &literalBits) != ResultOk)
    return ResultBadArchive;
  if (ReadTable(LengthSymbols, 0,
                coded ? ImplodeLengthBase3.v : ImplodeLengthBase2.v, lengths,
                &lengthBits) != ResultOk)
    return ResultBadArchive;
  if (ReadTable(LengthSymbols, 0,
                big ? ImplodeDistanceBase8K.v : ImplodeDistanceBase4K.v,
                distances, &distanceBits) != ResultOk)
    return ResultBadArchive;

  if (coded)
    return big ? ExplodeCoded8K(literals.table, lengths.table, distances.table,
                                literalBits, lengthBits, distanceBits)
               : ExplodeCoded4K(literals.table, lengths.table, distances.table,
                                literalBits, lengthBits, distanceBits);
  return big ? ExplodePlain8K(lengths.table, distances.table, lengthBits,
                              distanceBits)
             : ExplodePlain4K(lengths.table, distances.table, lengthBits,
                              distanceBits);
}

}  // namespace unzip
