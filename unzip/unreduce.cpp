// unreduce.cpp: decoder of reduced entries (methods 2 to 5): bytes coded by
// their place in the follower set of the byte before, then an escape machine
// that turns marker sequences into matches over a 16384-byte ring.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "unzip/decoders.h"
#include "unzip/legacy_bits.h"
#include "unzip/legacy_ring.h"
#include "unzip/unreduce.h"

namespace unzip {
namespace {

// Factor f = method - 1 splits the byte after the marker: its low 8 - f bits
// start the match length, its high f bits are the high byte of the distance.
// A length field of all ones takes the next symbol as an addition, so the
// longest match is mask + 255 + 3 and the farthest distance 2^f * 256.
constexpr int32_t FirstMethod = 2;
constexpr int32_t LastMethod = 5;
constexpr uint8_t ReduceLengthMask[5] = {0, 127, 63, 31, 15};
constexpr uint8_t ReduceDistanceShift[5] = {0, 7, 6, 5, 4};
constexpr uint8_t ReduceDistanceMask[5] = {0, 1, 3, 7, 15};
static_assert(ReduceLengthMask[1] + 255 + 3 == 385);
static_assert((ReduceDistanceMask[4] + 1) * 256 == 4096);

constexpr uint8_t Marker = 144;  // starts an escape sequence
constexpr int32_t MinMatch = 3;  // added to every coded length

// Bits of a follower index for a set of n followers: enough for n - 1, but
// at least one. The set size is a 6-bit field, so n is at most 63.
constexpr uint8_t FollowerIndexBits[64] = {
    0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4,  // 0..15
    4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  // 16..31
    5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  // 32..47
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  // 48..63
};
constexpr bool IndexBitsHoldEverySlot() {
  for (int n = 1; n < 64; ++n)
    if ((1 << FollowerIndexBits[n]) < n ||
        (n > 2 && (1 << (FollowerIndexBits[n] - 1)) >= n))
      return false;
  return true;
}
static_assert(IndexBitsHoldEverySlot());

constexpr int32_t FollowerSlots = 64;  // a 6-bit index reaches slot 63
constexpr int32_t RingSize = 16384;    // the first half of the window
using ReduceRing = legacy::Ring<RingSize>;
// The ring's fast copy writes up to 7 bytes ahead, where only a distance of
// nearly the ring's size could read them.
static_assert((ReduceDistanceMask[4] + 1) * 256 < RingSize - 8);

uint8_t FollowerCounts[256];  // size of the follower set of each byte
uint16_t* FollowerSets;       // 256 sets of FollowerSlots slots, or null

int g_failAllocationCountdown = 0;

// Owns FollowerSets for one call: allocated zero-filled, freed on every way
// out. Empty when the allocation failed.
class FollowerTable {
 public:
  FollowerTable() {
    if (g_failAllocationCountdown > 0 && --g_failAllocationCountdown == 0)
      return;
    FollowerSets = new (std::nothrow) uint16_t[size_t{256} * FollowerSlots]();
  }
  ~FollowerTable() {
    delete[] FollowerSets;
    FollowerSets = nullptr;
  }
  FollowerTable(const FollowerTable&) = delete;
  FollowerTable& operator=(const FollowerTable&) = delete;
  explicit operator bool() const { return FollowerSets != nullptr; }
};

// Reads the 256 follower sets, byte 255 first: a 6-bit size, then that many
// 8-bit followers, all without alignment.
void ReadFollowerSets(legacy::BitReader& in) {
  for (int32_t x = 255; x >= 0; --x) {
    const uint8_t n = static_cast<uint8_t>(in.Take(6));
    FollowerCounts[x] = n;
    uint16_t* set = FollowerSets + ptrdiff_t{x} * FollowerSlots;
    for (int32_t j = 0; j < n; ++j) set[j] = static_cast<uint16_t>(in.Take(8));
  }
}

// The follower sets again, shaped for the decoding loop: row x holds set x
// repeated every 2^k slots (k its index width), so the next six bits of the
// stream index the row whatever k is. Slots at or past the set's size read
// 0, as in FollowerSets.
uint8_t FollowerRows[256][64];
// Per byte: bit 4 set when it has followers, bits 0-3 the bits a follower
// index takes with its flag (1 + k).
uint8_t FollowerShape[256];

void ShapeFollowerSets() {
  for (int32_t x = 0; x < 256; ++x) {
    const uint8_t n = FollowerCounts[x];
    if (n == 0) {
      FollowerShape[x] = 0;
      continue;
    }
    const uint8_t k = FollowerIndexBits[n];
    const uint16_t* set = FollowerSets + ptrdiff_t{x} * FollowerSlots;
    uint8_t* row = FollowerRows[x];
    for (int32_t j = 0; j < (1 << k); ++j)
      row[j] = static_cast<uint8_t>(set[j]);
    for (int32_t filled = 1 << k; filled < 64; filled *= 2)
      std::memcpy(row + filled, row, static_cast<size_t>(filled));
    FollowerShape[x] = static_cast<uint8_t>(0x10 | (1 + k));
  }
}

}  // namespace

void FailFollowerAllocation(int nth) { g_failAllocationCountdown = nth; }

UnzipResult Unreduce(int32_t method) {
  UnzipSession& s = Session;
  if (method < FirstMethod || method > LastMethod) return ResultUnsupported;
  const int32_t f = method - 1;
  s.InputExhausted = false;
  ResetInput();

  // The follower table is the only memory of its own. Without it nothing
  // can be decoded; the result is the driver's for a window it cannot get.
  const FollowerTable table;
  if (!table) return ResultReadError;
  legacy::BitReader in;
  ReadFollowerSets(in);

  const uint8_t lengthMask = ReduceLengthMask[f];
  const uint8_t distanceShift = ReduceDistanceShift[f];
  const uint8_t distanceMask = ReduceDistanceMask[f];
  ReduceRing out{s.Window};
  // The driver hands this decoder no size of 2 GB or more.
  int32_t expected = static_cast<int32_t>(s.UncompressedSize);  // may go
                                                                // below 0
  uint8_t previous = 0;  // last symbol decoded: selects the follower set

  // Read a symbol, from bits the reader holds (SymbolBits at least): the
  // flag and the field after it in one look, without branches (the flag is
  // close to random): both readings are made and the flag picks one. A
  // byte with no followers has no flag bit.
  auto readHeld = [&]() ORV_ALWAYS_INLINE_LAMBDA -> int32_t {
    const uint32_t shape = FollowerShape[previous];
    const uint32_t w = static_cast<uint32_t>(in.Held());
    const uint8_t follower = FollowerRows[previous][(w >> 1) & 63];
    const uint32_t hasSet = shape >> 4;
    const bool plain = hasSet == 0 || (w & 1) != 0;
    in.Drop(plain ? 8 + hasSet : shape & 15);
    previous = plain ? static_cast<uint8_t>(w >> hasSet) : follower;
    return previous;
  };

  // Read a symbol near the end of the input buffer, where its bits may
  // have to be fetched from the archive, which can report the input
  // exhausted or an abort: a field at a time (8 plain bits when the
  // previous byte has no followers or the flag bit says so, else an index
  // into its follower set) unless the bits are at hand. NoSymbol, before
  // anything is read, once the input ran out or an abort came; and for a
  // read that met the end of the file, whose bytes are stale.
  constexpr int32_t NoSymbol = -1;
  constexpr uint32_t SymbolBits = 1 + 8;  // a flag and 8 plain bits
  auto readNearEnd = [&]() ORV_ALWAYS_INLINE_LAMBDA -> int32_t {
    if (s.InputExhausted || s.AbortRequested) return NoSymbol;
    if (in.Ready(SymbolBits)) return readHeld();
    uint8_t c;
    const uint8_t count = FollowerCounts[previous];
    if (count == 0 || in.Take(1) != 0) {
      c = static_cast<uint8_t>(in.Take(8));
    } else {
      const uint32_t i = in.Take(FollowerIndexBits[count]);
      c = static_cast<uint8_t>(
          FollowerSets[ptrdiff_t{previous} * FollowerSlots + i]);
    }
    if (s.InputExhausted) return NoSymbol;
    previous = c;
    return c;
  };

  // Decode a sequence: one plain byte; or the marker and 0, the marker
  // byte itself; or the marker, V, a length addition when V's length
  // field is full, and the distance's low byte: a match. Each symbol
  // selects the next one's follower set. Stopped when a symbol cannot be
  // had; the sequence read so far then produces nothing.
  enum class Sequence { Done, Stopped, WriteFailed };
  auto decodeSequence = [&](auto read) ORV_ALWAYS_INLINE_LAMBDA -> Sequence {
    const int32_t c = read();
    if (c == NoSymbol) return Sequence::Stopped;
    if (c != Marker) {
      --expected;
      return out.Put(static_cast<uint8_t>(c)) ? Sequence::Done
                                              : Sequence::WriteFailed;
    }
    const int32_t v = read();
    if (v == NoSymbol) return Sequence::Stopped;
    if (v == 0) {
      --expected;
      return out.Put(Marker) ? Sequence::Done : Sequence::WriteFailed;
    }
    int32_t length = v & lengthMask;
    if (length == lengthMask) {
      const int32_t more = read();
      if (more == NoSymbol) return Sequence::Stopped;
      length += more;
    }
    const int32_t low = read();
    if (low == NoSymbol) return Sequence::Stopped;
    const int32_t distance =
        ((v >> distanceShift) & distanceMask) * 256 + low + 1;
    expected -= length + MinMatch;  // the whole match is still copied
    return out.CopyMatch(distance, length + MinMatch) ? Sequence::Done
                                                      : Sequence::WriteFailed;
  };
  ShapeFollowerSets();

  // Bits enough for the longest sequence: four symbols.
  constexpr uint32_t SequenceBits = 4 * SymbolBits;
  while (expected > 0 && !s.InputExhausted && !s.AbortRequested) {
    // While a whole sequence's bits are held or can be loaded from the
    // input buffer, the archive is not read, so neither flag can change:
    // sequences follow each other without testing them.
    if (in.Ready(SequenceBits)) {
      do {
        if (decodeSequence(readHeld) == Sequence::WriteFailed)
          return ResultWriteError;
      } while (expected > 0 && in.Ready(SequenceBits));
      continue;
    }
    const Sequence sequence = decodeSequence(readNearEnd);
    if (sequence == Sequence::WriteFailed) return ResultWriteError;
    if (sequence == Sequence::Stopped) break;
  }

  // An abort leaves the bytes still in the ring unwritten, as the other
  // decoders do; the driver deletes the partial output. Input that ran out
  // is no error here, unlike in the other decoders: what was decoded is
  // written, and the CRC check judges the short output. By design.
  if (s.AbortRequested) return ResultAborted;
  if (!FlushOutput(out.bytes, static_cast<uint16_t>(out.pos)))
    return ResultWriteError;
  return ResultOk;
}

}  // namespace unzip
