// unshrink.cpp: decoder of shrunk entries: LZW codes of 9 to 13 bits, grown
// on the compressor's command, with a partial clear that frees leaf codes.
//
// The decoder allocates nothing: its tables, its string stack and its output
// staging all live inside the driver's 32768-byte window.
#include <algorithm>
#include <cstring>

#include "unzip/decoders.h"
#include "unzip/legacy_bits.h"

namespace unzip {
namespace {

using packdefs::ResultAborted;
using packdefs::ResultBadArchive;
using packdefs::ResultOk;
using packdefs::ResultReadError;
using packdefs::ResultUnsupported;
using packdefs::ResultWriteError;

// Codes 0..255 stand for bytes, 256 is the control code, 257..8192 form the
// table. A 13-bit code names at most 8191, so code 8192 can be defined but
// never read, and no defined code can have a prefix of 8192 or more.
constexpr int32_t ControlCode = 256;
constexpr int32_t FirstTableCode = 257;
constexpr int32_t LastTableCode = 8192;
constexpr int32_t LargestCodeRead = 8191;
constexpr int32_t TableCodes = LastTableCode - FirstTableCode + 1;  // 7936
// Ends the free list; as FreeCodeHead it means that no code is free.
constexpr int32_t NoFreeCode = LastTableCode + 1;

constexpr uint8_t FirstCodeSize = 9;
constexpr uint8_t LargestCodeSize = 13;

// Sub-codes that follow the control code.
constexpr uint32_t SubCodeGrow = 1;   // the code size grows by one bit
constexpr uint32_t SubCodeClear = 2;  // partial clear of the leaf codes

// The window is cut into four areas that fill it exactly:
//   StageArea    767 bytes        decoded bytes waiting to be written
//   ParentCode   7936 signed      per table code: its prefix code when the
//                16-bit entries   code is defined, -(next free code) when free
//   SuffixByte   7936 bytes       per table code: the last byte of its string
//   StringStack  8193 bytes       a string being expanded, filled from the
//                                 top slot (8192) downwards
// ParentCode starts at the odd offset 767, so its entries are moved with
// memcpy, never as 16-bit words (misaligned access faults on some targets).
constexpr int32_t StageSize = 767;
constexpr int32_t ParentOffset = StageSize;
constexpr int32_t SuffixOffset = ParentOffset + 2 * TableCodes;
constexpr int32_t StackOffset = SuffixOffset + TableCodes;
constexpr int32_t StackSlots = 8193;
constexpr int32_t StackTop = StackSlots - 1;  // the slot of the first push
static_assert(SuffixOffset == 16639 && StackOffset == 24575);
static_assert(StackOffset + StackSlots == WindowSize);

// The clear marks every table code by setting bit 15 of its entry; a code
// found as a prefix loses the mark again. An entry that still has either of
// the top two bits set afterwards is a leaf (a marked code) or a free link.
constexpr uint16_t LeafMark = 0x8000;
constexpr uint16_t LeafOrFree = 0xC000;

// Working state of one call.
int16_t FreeCodeHead;  // code defined next; NoFreeCode when none is free
int16_t StagePos;      // bytes waiting in StageArea (0..766 between calls)

inline uint8_t* ParentSlot(int32_t code) {
  return Session.Window + ParentOffset + 2 * (code - FirstTableCode);
}

inline int16_t ParentOf(int32_t code) {
  int16_t parent;
  std::memcpy(&parent, ParentSlot(code), sizeof parent);
  return parent;
}

inline void SetParent(int32_t code, int32_t parent) {
  const int16_t value = static_cast<int16_t>(parent);
  std::memcpy(ParentSlot(code), &value, sizeof value);
}

inline uint8_t& SuffixOf(int32_t code) {
  return Session.Window[SuffixOffset + code - FirstTableCode];
}

// Hands StageArea to FlushOutput once it holds 767 bytes. The position goes
// back to 0 whatever the write did; false when the write failed.
bool PutStagedByte(uint8_t byte) {
  Session.Window[StagePos++] = byte;
  if (StagePos < StageSize) return true;
  StagePos = 0;
  return FlushOutput(StageSize);
}

// The same for a run of bytes: copies as much as fits before each flush.
// The run never lies in StageArea (it comes from the string stack).
bool PutStagedBytes(const uint8_t* bytes, int32_t count) {
  while (count > 0) {
    const int32_t room = StageSize - StagePos;
    const int32_t n = std::min(room, count);
    std::memcpy(Session.Window + StagePos, bytes, static_cast<size_t>(n));
    StagePos = static_cast<int16_t>(StagePos + n);
    bytes += n;
    count -= n;
    if (StagePos == StageSize) {
      StagePos = 0;
      if (!FlushOutput(StageSize)) return false;
    }
  }
  return true;
}

bool FlushStaged() { return FlushOutput(static_cast<uint16_t>(StagePos)); }

// Frees every table code below FreeCodeHead that is no other code's prefix.
// Codes from FreeCodeHead upwards are neither freed nor looked at. Only
// prefixes inside 257..hi are unmarked: a prefix outside that range is a
// byte, or comes from corrupt data, and must not index the table.
void ClearLeafCodes() {
  const int32_t hi = FreeCodeHead - 1;
  for (int32_t c = FirstTableCode; c <= hi; ++c)
    SetParent(c, static_cast<uint16_t>(ParentOf(c)) | LeafMark);
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    const int32_t p = static_cast<uint16_t>(ParentOf(c)) & ~LeafMark;
    if (p > ControlCode && p <= hi)
      SetParent(p, static_cast<uint16_t>(ParentOf(p)) & ~LeafMark);
  }
  // Free the leaves, lowest first, and chain the last one to the codes that
  // were free before, so the list stays in ascending order.
  int32_t last = 0;
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    if ((static_cast<uint16_t>(ParentOf(c)) & LeafOrFree) == 0) continue;
    if (last == 0)
      FreeCodeHead = static_cast<int16_t>(c);
    else
      SetParent(last, -c);
    last = c;
  }
  if (last != 0) SetParent(last, -(hi + 1));
}

}  // namespace

UnzipResult Unshrink() {
  UnzipSession& s = Session;
  // The end of a shrunk stream is found only by counting its bits.
  if (s.CompressedSize == UnknownSize) return ResultUnsupported;
  legacy::StartInput();
  s.WindowPos = 0;
  // An empty file has no first code to read: whatever follows is not ours.
  if (s.UncompressedSize == 0) return ResultOk;

  std::memset(s.Window, 0, WindowSize);
  for (int32_t c = FirstTableCode; c <= LastTableCode; ++c)
    SetParent(c, -(c + 1));
  FreeCodeHead = FirstTableCode;
  StagePos = 0;
  uint8_t* const stack = s.Window + StackOffset;

  uint8_t codeSize = FirstCodeSize;
  int32_t previous = static_cast<int32_t>(legacy::TakeBits(codeSize));
  uint8_t lastFirst = static_cast<uint8_t>(previous);
  if (!PutStagedByte(lastFirst)) return ResultWriteError;
  // Counted in 64 bits: a compressed size near 2^31 must not wrap.
  int64_t bitsLeft = static_cast<int64_t>(s.CompressedSize) * 8 - codeSize;

  while (!s.AbortRequested && !s.InputExhausted && codeSize <= bitsLeft) {
    const int32_t code = static_cast<int32_t>(legacy::TakeBits(codeSize));
    bitsLeft -= codeSize;
    // A read that met the end of the file got stale bytes: decode nothing
    // from them.
    if (s.InputExhausted) break;

    if (code == ControlCode) {
      // A control code among the last bits has no sub-code to read: the
      // bits after it belong to whatever follows the entry.
      if (codeSize > bitsLeft) break;
      const uint32_t sub = legacy::TakeBits(codeSize);
      bitsLeft -= codeSize;
      if (s.InputExhausted) break;
      if (sub == SubCodeGrow) {
        if (codeSize == LargestCodeSize) return ResultBadArchive;
        ++codeSize;
      } else if (sub == SubCodeClear) {
        ClearLeafCodes();
      } else {
        return ResultBadArchive;
      }
      continue;  // defines nothing; the previous code stays
    }

    if (code < ControlCode) {
      lastFirst = static_cast<uint8_t>(code);
      if (!PutStagedByte(lastFirst)) return ResultWriteError;
    } else {
      // Expand the string onto the stack, last byte first. A code read
      // while still free is the previous string plus its own first byte.
      int32_t top = StackTop;
      int32_t walk = code;
      if (ParentOf(code) < 0) {
        stack[top--] = lastFirst;
        walk = previous;
      }
      while (walk > ControlCode) {
        const int32_t parent = ParentOf(walk);
        // A free code inside a chain (its link is negative), a prefix
        // beyond the readable codes, or a chain longer than the stack (a
        // cycle) only come from corrupt data.
        if (static_cast<uint32_t>(parent) > LargestCodeRead || top < 0)
          return ResultBadArchive;
        stack[top--] = SuffixOf(walk);
        walk = parent;
      }
      lastFirst = static_cast<uint8_t>(walk);
      if (!PutStagedByte(lastFirst) ||
          !PutStagedBytes(stack + top + 1, StackTop - top))
        return ResultWriteError;
    }

    // Define the next free code as the previous string plus this string's
    // first byte.
    if (FreeCodeHead != NoFreeCode) {
      const int32_t k = FreeCodeHead;
      const int32_t next = -ParentOf(k);
      // The free list runs upwards through the table and ends at 8193; a
      // link anywhere else is damage that would index outside the table.
      if (next <= k || next > NoFreeCode) return ResultBadArchive;
      SetParent(k, previous);
      SuffixOf(k) = lastFirst;
      FreeCodeHead = static_cast<int16_t>(next);
    }
    previous = code;
  }

  if (s.AbortRequested) return ResultAborted;
  if (!FlushStaged()) return ResultWriteError;
  if (s.InputExhausted) return ResultReadError;
  return ResultOk;
}

}  // namespace unzip
