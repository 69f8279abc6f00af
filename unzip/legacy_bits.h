// legacy_bits.h: bit reader fast paths shared by the historic decoders.
//
// The decoders of shrunk, reduced and imploded entries read a handful of bits
// per item, so a call into the stream services for every read would cost as
// much as the decoding itself. These helpers call NeedBits only when the bits
// asked for are not already in BitBuffer, and drop bits in place with the
// same two steps as DumpBits; the reader's state stays exactly what the
// stream services would leave.
#pragma once

#include <cstdint>

#include "unzip/session.h"

namespace unzip::legacy {

// Makes sure n (0..16) bits are in BitBuffer and returns them, not dropped.
inline uint32_t PeekBits(uint8_t n) {
  if (Session.BitCount < n) NeedBits(n);
  return Session.BitBuffer & BitMask[n];
}

// Drops n bits that are known to be in BitBuffer (as DumpBits does).
inline void DropBits(uint8_t n) {
  Session.BitBuffer >>= n;
  Session.BitCount = static_cast<uint8_t>(Session.BitCount - n);
}

// Returns the next n (0..16) bits of the stream and drops them.
inline uint32_t TakeBits(uint8_t n) {
  const uint32_t bits = PeekBits(n);
  DropBits(n);
  return bits;
}

// Empties the input buffer and the bit reader, so the first read of a
// decoder refills from the archive's current position.
inline void StartInput() {
  Session.InputPos = 0;
  Session.InputLast = -1;
  Session.BitBuffer = 0;
  Session.BitCount = 0;
}

}  // namespace unzip::legacy
