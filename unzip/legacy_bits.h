// legacy_bits.h: the bit reader of the historic decoders' loops.
//
// The decoders of shrunk, reduced and imploded entries read a handful of bits
// per item, so a call into the stream services for every read costs as much
// as the decoding itself. A BitReader holds the session's bit reader in a
// local 64-bit accumulator for the length of a decoding loop:
//
// - While the input buffer holds at least 8 more bytes, a refill takes as
//   many whole bytes from it as fit, in one load; the buffer itself is never
//   refilled there.
// - Near the end of the buffer it falls back to what NeedBits does: one byte
//   at a time, with FillInput when the buffer is used up. So the archive is
//   read, the progress reported and the input found exhausted at exactly the
//   points where NeedBits would do it.
// - When the reader goes out of scope it hands the state back to the session
//   (Sync, through GiveBackInput): whole bytes it took ahead are returned to
//   the input buffer, so that BitBuffer again holds at most 23 bits followed
//   by InputPos, which is all a data descriptor read after the decoder
//   relies on.
//
// Bits above `count` are always zero, as in BitBuffer.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <cstring>

#include "unzip/session.h"
#include "unzip/zip_format.h"

namespace unzip::legacy {

class BitReader {
 public:
  BitReader() : bits_(Session.BitBuffer), count_(Session.BitCount) {}
  ~BitReader() { Sync(); }
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next n (0..16) bits, not dropped.
  ORV_ALWAYS_INLINE uint32_t Peek(uint32_t n) {
    if (count_ < n) Refill(n);
    return static_cast<uint32_t>(bits_) & BitMask[n];
  }

  // Drops n bits that Peek has made sure of.
  ORV_ALWAYS_INLINE void Drop(uint32_t n) {
    bits_ >>= n;
    count_ -= n;
  }

  // True when n (0..56) bits can be peeked without reading the archive:
  // they are held, or the input buffer holds eight more bytes to load. A
  // decoder may then look at several fields at once without moving the
  // points where the archive is read.
  ORV_ALWAYS_INLINE bool Ready(uint32_t n) {
    if (count_ >= n) return true;
    if (Session.InputLast - Session.InputPos < 7) return false;
    Refill(n);
    return true;
  }

  // The bits held, bit 0 first; only the low count of them are valid.
  ORV_ALWAYS_INLINE uint64_t Held() const { return bits_; }

  // The next n (0..16) bits, dropped.
  ORV_ALWAYS_INLINE uint32_t Take(uint32_t n) {
    const uint32_t value = Peek(n);
    Drop(n);
    return value;
  }

 private:
  void Refill(uint32_t n) {
    UnzipSession& s = Session;
    if (s.InputLast - s.InputPos >= 7) {
      // Eight bytes are there (InputPos + 8 <= InputLast + 1 <= 2048): load
      // them little-endian and keep the whole bytes that fit in 64 bits.
      const uint64_t word = Load64(s.InputBuffer + s.InputPos);
      const uint32_t take = (63 - count_) >> 3;
      bits_ |= word << count_;
      count_ += take * 8;
      bits_ &= (uint64_t{1} << count_) - 1;
      s.InputPos = static_cast<int16_t>(s.InputPos + take);
      return;
    }
    // The last bytes of the buffer: byte by byte, as NeedBits.
    while (count_ < n) {
      if (s.InputPos > s.InputLast) FillInput();
      bits_ |= static_cast<uint64_t>(s.InputBuffer[s.InputPos++]) << count_;
      count_ += 8;
    }
  }

  // More than 23 bits are held only after a several-byte load from the
  // current buffer (the byte-wise path stops below 16 + 8), and the bytes to
  // return are the top ones of that load, so they are still in the buffer
  // just before InputPos. Those above 23 bits go back: (count - 16) / 8 of
  // them, which leaves 16..23 bits.
  void Sync() {
    constexpr uint32_t KeptBits = 23;
    const uint32_t wholeBytes = count_ > KeptBits ? (count_ - 16) >> 3 : 0;
    GiveBackInput(bits_, count_, wholeBytes);
  }

  uint64_t bits_;   // bit 0 is the next bit of the stream
  uint32_t count_;  // valid bits in bits_ (0..63)
};

}  // namespace unzip::legacy
