// session.h: the engine's one shared state and its stream services.
//
// There is exactly one extraction at a time, so the state is a single
// module-level record. The driver fills in the entry's sizes and flags; each
// decoder reads its input only through FillInput/ReadByte/NeedBits/DumpBits
// and writes its output only through FlushOutput (a full run through
// FlushRun), which keeps the CRC-32.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "archive/packdefs.h"
#include "platform/platform.h"

namespace unzip {

using packdefs::UnzipResult;

inline constexpr int32_t InputBufferSize = 2048;
inline constexpr int32_t WindowSize = 32768;

// Sizes of an entry whose sizes follow its data: large enough that the input
// limit never stops a decoder early, and 100 below the largest int32_t.
inline constexpr int32_t UnknownSize = 2147483547;

// Above this many bytes read, the percent is computed in floating point so
// BytesRead * 100 cannot leave 32 bits.
inline constexpr int32_t ProgressIntegerLimit = 1000000;

// InputLimit and OutputLimit of an entry given no bounds.
inline constexpr int64_t NoLimit = INT64_MAX;

struct UnzipSession {
  platform::FileHandle ArchiveFile = platform::InvalidFile;  // being read
  platform::FileHandle OutputFile = platform::InvalidFile;   // being written
  uint8_t InputBuffer[InputBufferSize] = {};  // raw bytes of the archive
  int16_t InputPos = 0;                       // next byte to hand out (0..2048)
  int32_t InputLast = -1;                     // last valid byte; -1 means empty
  bool InputExhausted = false;                // input ran out or a read failed
  uint32_t BitBuffer = 0;  // bit 0 is the next bit of the stream
  uint8_t BitCount = 0;    // valid bits in BitBuffer (at most 23)
  // The entry's WindowSize bytes of decoder memory, allocated by the driver:
  // the sliding window of the dictionary decoders (explode, unreduce) and
  // the chunk a stored copy reads into. Unshrink, which keeps no history,
  // lays its code tables over the same bytes; inflate keeps its history in a
  // larger buffer of its own. Nothing else is ever pointed to by it.
  uint8_t* Window = nullptr;
  uint16_t WindowPos = 0;  // next byte to write in the decoder's output run
  // The entry's sizes and the count read: 64 bits for entries whose Zip64
  // field goes past 2 GB; a 32-bit local size is taken as signed (so one
  // of 2 GB or more is negative and reads nothing).
  int64_t CompressedSize = 0;    // the entry's compressed size
  int64_t BytesRead = 0;         // bytes read from ArchiveFile so far
  int64_t UncompressedSize = 0;  // the entry's uncompressed size
  uint32_t Crc = 0;              // running CRC-32 register
  uint16_t GeneralFlags = 0;     // general-purpose flags of the local header
  // Full platform width, so real window handles are never cut.
  platform::WindowHandle ProgressWindow = 0;  // 0 = no progress window
  int16_t ProgressId = 0;       // command id, or abort key without window
  int16_t LastPercent = 0;      // percent value last reported
  bool AbortRequested = false;  // the receiver or the abort key said stop
  uint32_t LastPumpTick = 0;    // tick count at the last PumpMessages
  bool Busy = false;            // an extraction is running
  // Bounds from the archive's central directory when the caller gave them
  // (ExpectEntry), else NoLimit: the entry may read no more than InputLimit
  // bytes of data and write no more than OutputLimit bytes.
  int64_t InputLimit = NoLimit;
  int64_t OutputLimit = NoLimit;
  int64_t BytesWritten = 0;    // bytes handed to FlushOutput so far
  bool LimitExceeded = false;  // the entry ran past one of its bounds
};

// The one session of the process.
extern UnzipSession Session;

// BitMask[k] = 2^k - 1: after NeedBits(k) the next k bits of the stream are
// BitBuffer & BitMask[k].
inline constexpr uint16_t BitMask[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Adds count bytes to the running CRC-32 register (no preset, no inversion).
void UpdateCrc(const uint8_t* data, int32_t count);

// Dispatches the thread's pending messages; stamps LastPumpTick.
void PumpMessages();

// Reports the percent read when it changed; may set or clear AbortRequested.
void ReportProgress();

// Refills InputBuffer (2048 bytes) or marks the input exhausted.
void FillInput();

// The three services below run once per code or byte in the decoders' plain
// loops, so they are defined here, where every decoder can inline them; only
// the refill is a call.

// Byte-aligned read of the next input byte.
inline uint8_t ReadByte() {
  if (Session.InputPos > Session.InputLast) FillInput();
  return Session.InputBuffer[Session.InputPos++];
}

// Ensures at least n (0..16) bits are in BitBuffer.
inline void NeedBits(uint8_t n) {
  while (Session.BitCount < n) {
    if (Session.InputPos > Session.InputLast) FillInput();
    Session.BitBuffer |=
        static_cast<uint32_t>(Session.InputBuffer[Session.InputPos++])
        << Session.BitCount;
    Session.BitCount = static_cast<uint8_t>(Session.BitCount + 8);
  }
}

// Drops n bits (at most BitCount).
inline void DumpBits(uint8_t n) {
  Session.BitBuffer >>= n;
  Session.BitCount = static_cast<uint8_t>(Session.BitCount - n);
}

// Empties the input buffer and the bit reader, so the next read refills
// from the archive's current position. Every decoder starts this way, and
// the driver ends the reader so after reading past a decoder's last bit.
inline void ResetInput() {
  Session.InputPos = 0;
  Session.InputLast = -1;
  Session.BitBuffer = 0;
  Session.BitCount = 0;
}

// Whole input bytes fetched from the archive but not yet used by the
// decoder: those left in the input buffer and in the bit buffer.
inline int64_t UnusedInputBytes() {
  return static_cast<int64_t>(Session.InputLast) + 1 - Session.InputPos +
         Session.BitCount / 8;
}

// The one way back from a decoder's own bit accumulator to the session's
// reader. The decoder holds `count` bits in `bits` (bit 0 next, nothing
// above `count`), of which the top `wholeBytes` bytes are the last it took
// from the input buffer, just before InputPos: they go back to the buffer,
// and the rest becomes BitBuffer/BitCount, as NeedBits would have left
// them. The caller picks wholeBytes so that at most 32 bits remain and
// every byte given back is still in the buffer.
inline void GiveBackInput(uint64_t bits, uint32_t count, uint32_t wholeBytes) {
  count -= wholeBytes * 8;
  Session.InputPos = static_cast<int16_t>(Session.InputPos - wholeBytes);
  Session.BitBuffer =
      static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
  Session.BitCount = static_cast<uint8_t>(count);
}

// Writes bytes[0..n) to OutputFile and adds them to the CRC; true when all
// n bytes were written.
bool FlushOutput(const uint8_t* bytes, uint16_t n);

// Writes the full run run[0..size) and starts the next one. A decoder
// standing at `pos` may have run past `size` with bytes stored beyond the
// run's end: those move to `next`, where the next run begins (nothing moves
// when they are already there). Returns the position in the next run
// (pos - size), or RunWriteFailed when the write failed: the decoder then
// stops.
inline constexpr int32_t RunWriteFailed = -1;
int32_t FlushRun(const uint8_t* run, int32_t size, int32_t pos, uint8_t* next);

}  // namespace unzip
