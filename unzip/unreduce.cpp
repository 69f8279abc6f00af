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

using packdefs::ResultAborted;
using packdefs::ResultOk;
using packdefs::ResultReadError;
using packdefs::ResultUnsupported;
using packdefs::ResultWriteError;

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

// Escape machine states.
enum EscapeState : uint8_t {
  Literal,      // symbols are output as they come
  AfterMarker,  // a marker was read: 0 means the byte 144, else V
  LengthMore,   // V's length field was full: this symbol adds to it
  Distance,     // this symbol is the low byte of the distance
};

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
  legacy::StartInput();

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
  EscapeState state = Literal;
  uint8_t v = 0;  // the byte after the marker
  int32_t length = 0;

  // Feeds one symbol to the escape machine; false when a write failed.
  auto feed = [&](uint8_t c) ORV_LEGACY_INLINE_LAMBDA -> bool {
    previous = c;
    // Plain bytes, the common case, first.
    if (state == Literal) {
      if (c == Marker) {
        state = AfterMarker;
        return true;
      }
      --expected;
      return out.Put(c);
    }
    switch (state) {
      case Literal: return true;  // handled above
      case AfterMarker:
        if (c == 0) {
          --expected;
          state = Literal;
          return out.Put(Marker);
        }
        v = c;
        length = v & lengthMask;
        state = length == lengthMask ? LengthMore : Distance;
        return true;
      case LengthMore:
        length += c;
        state = Distance;
        return true;
      case Distance: {
        const int32_t distance =
            ((v >> distanceShift) & distanceMask) * 256 + c + 1;
        expected -= length + MinMatch;  // the whole match is still copied
        state = Literal;
        return out.CopyMatch(distance, length + MinMatch);
      }
    }
    return true;
  };

  // The symbol after `before`, from bits the reader holds (9 at least):
  // the flag and the field after it in one look, without branches (the
  // flag is close to random): both readings are made and the flag picks
  // one. A byte with no followers has no flag bit.
  auto next = [&](uint8_t before) ORV_LEGACY_INLINE_LAMBDA -> uint8_t {
    const uint32_t shape = FollowerShape[before];
    const uint32_t w = static_cast<uint32_t>(in.Held());
    const uint8_t follower = FollowerRows[before][(w >> 1) & 63];
    const uint32_t hasSet = shape >> 4;
    const bool plain = hasSet == 0 || (w & 1) != 0;
    in.Drop(plain ? 8 + hasSet : shape & 15);
    return plain ? static_cast<uint8_t>(w >> hasSet) : follower;
  };
  ShapeFollowerSets();

  // Bits enough for the longest escape sequence: four symbols of 9 bits.
  constexpr uint32_t SequenceBits = 4 * 9;
  while (expected > 0 && !s.InputExhausted && !s.AbortRequested) {
    // While the bits needed are held or can be loaded from the input
    // buffer, the archive is not read, so neither flag can change: items
    // follow each other without testing them. Between items the machine
    // is at rest, so a whole escape sequence is decoded at once, its
    // symbols each selecting the next one's follower set.
    if (state == Literal && in.Ready(SequenceBits)) {
      do {
        const uint8_t c = next(previous);
        previous = c;
        if (c != Marker) {
          --expected;
          if (!out.Put(c)) return ResultWriteError;
          continue;
        }
        const uint8_t after = next(Marker);
        previous = after;
        if (after == 0) {
          --expected;
          if (!out.Put(Marker)) return ResultWriteError;
          continue;
        }
        int32_t matchLength = after & lengthMask;
        if (matchLength == lengthMask) {
          previous = next(after);
          matchLength += previous;
        }
        const uint8_t low = next(previous);
        previous = low;
        const int32_t distance =
            ((after >> distanceShift) & distanceMask) * 256 + low + 1;
        expected -= matchLength + MinMatch;
        if (!out.CopyMatch(distance, matchLength + MinMatch))
          return ResultWriteError;
      } while (expected > 0 && in.Ready(SequenceBits));
      continue;
    }
    // Inside a sequence near the end of the input buffer: one symbol at a
    // time through the machine while its bits are there.
    if (in.Ready(9)) {
      if (!feed(next(previous))) return ResultWriteError;
      continue;
    }
    // One symbol a field at a time, near the end of the input buffer: 8
    // plain bits when the previous byte has no followers or the flag bit
    // says so, else an index into its follower set.
    uint8_t c;
    const uint8_t count = FollowerCounts[previous];
    if (count == 0 || in.Take(1) != 0) {
      c = static_cast<uint8_t>(in.Take(8));
    } else {
      const uint32_t i = in.Take(FollowerIndexBits[count]);
      c = static_cast<uint8_t>(
          FollowerSets[ptrdiff_t{previous} * FollowerSlots + i]);
    }
    // A read that met the end of the file got stale bytes: stop before
    // they are taken for data.
    if (s.InputExhausted) break;
    if (!feed(c)) return ResultWriteError;
  }

  // An abort leaves the bytes still in the ring unwritten, as the other
  // decoders do; the driver deletes the partial output.
  if (s.AbortRequested) return ResultAborted;
  if (!FlushOutput(static_cast<uint16_t>(out.pos))) return ResultWriteError;
  return ResultOk;
}

}  // namespace unzip
