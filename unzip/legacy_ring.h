// legacy_ring.h: the output ring of the sliding-dictionary decoders
// (imploded entries over the whole window, reduced ones over its first half).
//
// Decoded bytes go into the ring at `pos`; a full ring is written with one
// FlushRun and decoding starts again at its first byte, so the bytes of
// the previous pass stay behind for matches to copy from.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "unzip/legacy_bits.h"
#include "unzip/session.h"

namespace unzip::legacy {

template <int32_t RingSize>
struct Ring {
  static_assert(RingSize > 0 && (RingSize & (RingSize - 1)) == 0 &&
                    RingSize <= WindowSize,
                "a ring is a power of two inside the window");

  uint8_t* bytes;         // the window
  int32_t pos = 0;        // next byte to write, 0..RingSize
  bool firstPass = true;  // not flushed yet: nothing lies before byte 0

  // Writes the ring once it is full; false when the write failed.
  bool FlushIfFull() {
    if (pos < RingSize) return true;
    // A full ring holds nothing past its end: the next pass starts at 0.
    pos = FlushRun(bytes, RingSize, pos, bytes);
    if (pos == RunWriteFailed) return false;
    firstPass = false;
    return true;
  }

  ORV_ALWAYS_INLINE bool Put(uint8_t byte) {
    bytes[pos++] = byte;
    return FlushIfFull();
  }

  // Copies `length` bytes from `distance` back (1..RingSize), in chunks that
  // end where the ring ends. During the first pass a source at or after the
  // write position lies before the start of the output and reads as zeros.
  ORV_ALWAYS_INLINE bool CopyMatch(int32_t distance, int32_t length) {
    const int32_t back = pos - distance;
    if (back >= 0 && pos + length + 8 <= RingSize) {
      // The common case, neither end wrapping: source and destination both
      // in this pass's output. The copy goes in steps of 8 bytes and may
      // write up to 7 bytes past the match, into ring bytes of an older pass
      // that lie farther back than any distance (the rings are four times
      // the farthest distance) and are written again before they are read
      // or flushed.
      uint8_t* to = bytes + pos;
      const uint8_t* from = bytes + back;
      if (distance >= 8) {
        // Each step reads only bytes already in place, even when the
        // match overlaps itself.
        for (int32_t i = 0; i < length; i += 8)
          std::memcpy(to + i, from + i, 8);
      } else if (distance == 1) {
        std::memset(to, *from, static_cast<size_t>(length));
      } else {
        for (int32_t i = 0; i < length; ++i) to[i] = from[i];
      }
      pos += length;
      return true;  // pos stays below RingSize: nothing to flush
    }
    return CopyWrapping(distance, length);
  }

 private:
  // The general case: the match crosses the ring's end, or reaches before
  // the start of the output.
  bool CopyWrapping(int32_t distance, int32_t length) {
    int32_t source = (pos - distance) & (RingSize - 1);
    while (length > 0) {
      const int32_t chunk = std::min(RingSize - std::max(source, pos), length);
      uint8_t* to = bytes + pos;
      const uint8_t* from = bytes + source;
      if (firstPass && pos <= source) {
        std::memset(to, 0, static_cast<size_t>(chunk));
      } else if (pos - source >= chunk || pos < source) {
        // Apart, or the source ahead of the destination: a forward copy
        // reads every source byte before it is overwritten.
        std::memmove(to, from, static_cast<size_t>(chunk));
      } else {
        // The source is closer than the chunk: the copy repeats the bytes
        // it has just written, one at a time.
        for (int32_t i = 0; i < chunk; ++i) to[i] = from[i];
      }
      source = (source + chunk) & (RingSize - 1);
      pos += chunk;
      length -= chunk;
      if (!FlushIfFull()) return false;
    }
    return true;
  }
};

}  // namespace unzip::legacy
