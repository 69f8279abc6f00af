// unshrink.cpp: decoder of shrunk entries: LZW codes of 9 to 13 bits, grown
// on the compressor's command, with a partial clear that frees leaf codes.
//
// The decoder allocates nothing: its tables, its string stack and its output
// staging all live inside the driver's 32768-byte window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

inline uint8_t* ParentSlot(int32_t code) {
  return Session.Window + ParentOffset +
         ptrdiff_t{2} * (code - FirstTableCode);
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

// The working state (the head of the free list and the staging position)
// lives in Unshrink's locals, where the compiler can keep it in registers:
// as module-level variables they were reloaded after every byte stored.

// Stores a byte at StageArea[stagePos] and hands StageArea to FlushOutput
// once it holds 767 bytes. The position goes back to 0 whatever the write
// did; false when the write failed.
ORV_LEGACY_INLINE bool PutStagedByte(int32_t& stagePos, uint8_t byte) {
  Session.Window[stagePos++] = byte;
  if (stagePos < StageSize) return true;
  stagePos = 0;
  return FlushOutput(StageSize);
}

// The same for a run of bytes: copies as much as fits before each flush.
// The run never lies in StageArea (it comes from the string stack).
ORV_LEGACY_INLINE bool PutStagedBytes(int32_t& stagePos, const uint8_t* bytes,
                                      int32_t count) {
  if (count < StageSize - stagePos) {
    // Most strings are short: no flush, and no library call for a few
    // bytes.
    uint8_t* to = Session.Window + stagePos;
    for (int32_t i = 0; i < count; ++i) to[i] = bytes[i];
    stagePos += count;
    return true;
  }
  while (count > 0) {
    const int32_t n = std::min(StageSize - stagePos, count);
    std::memcpy(Session.Window + stagePos, bytes, static_cast<size_t>(n));
    stagePos += n;
    bytes += n;
    count -= n;
    if (stagePos == StageSize) {
      stagePos = 0;
      if (!FlushOutput(StageSize)) return false;
    }
  }
  return true;
}

bool FlushStaged(int32_t stagePos) {
  return FlushOutput(static_cast<uint16_t>(stagePos));
}

// Frees every table code below the free-list head that is no other code's
// prefix, and returns the new head. Codes from the head upwards are neither
// freed nor looked at. Only prefixes inside 257..hi are unmarked: a prefix
// outside that range is a byte, or comes from corrupt data, and must not
// index the table.
int32_t ClearLeafCodes(int32_t freeCodeHead) {
  const int32_t hi = freeCodeHead - 1;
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
      freeCodeHead = c;
    else
      SetParent(last, -c);
    last = c;
  }
  if (last != 0) SetParent(last, -(hi + 1));
  return freeCodeHead;
}

// ParentCode as it starts every entry: every code free and linked to the
// next one. Built once and copied, which costs far less than the 7936
// stores for the many small files of a typical archive.
const uint8_t* InitialParents() {
  static uint8_t image[size_t{2} * TableCodes];
  static bool built = false;
  if (!built) {
    for (int32_t c = FirstTableCode; c <= LastTableCode; ++c) {
      const int16_t link = static_cast<int16_t>(-(c + 1));
      std::memcpy(image + ptrdiff_t{2} * (c - FirstTableCode), &link,
                  sizeof link);
    }
    built = true;
  }
  return image;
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

  // The whole window zero, but ParentCode with its free list.
  std::memset(s.Window, 0, ParentOffset);
  std::memcpy(s.Window + ParentOffset, InitialParents(),
              size_t{2} * TableCodes);
  std::memset(s.Window + SuffixOffset, 0, WindowSize - SuffixOffset);
  int32_t freeCodeHead = FirstTableCode;  // the code defined next, or 8193
  int32_t stagePos = 0;  // bytes waiting in StageArea
  uint8_t* const stack = s.Window + StackOffset;
  // Both tables indexed by code directly, for the walk.
  const uint8_t* const parents =
      s.Window + ParentOffset - ptrdiff_t{2} * FirstTableCode;
  const uint8_t* const suffixes = s.Window + SuffixOffset - FirstTableCode;
  legacy::BitReader in;

  uint8_t codeSize = FirstCodeSize;
  int32_t previous = static_cast<int32_t>(in.Take(codeSize));
  uint8_t lastFirst = static_cast<uint8_t>(previous);
  if (!PutStagedByte(stagePos, lastFirst)) return ResultWriteError;
  // Counted in 64 bits: a compressed size near 2^31 must not wrap.
  int64_t bitsLeft = static_cast<int64_t>(s.CompressedSize) * 8 - codeSize;
  // Sound data ends with exactly the declared size. Damaged data can name
  // strings thousands of bytes long with every code, so decoding also stops
  // once that size is reached and the CRC check judges what was produced,
  // as for the other methods. (A size of 2^31 or more reads as negative and
  // sets no limit.)
  const int64_t limit = s.UncompressedSize > 0 ? s.UncompressedSize : INT64_MAX;
  int64_t produced = 1;

  while (!s.AbortRequested && !s.InputExhausted && codeSize <= bitsLeft &&
         produced < limit) {
    const int32_t code = static_cast<int32_t>(in.Take(codeSize));
    bitsLeft -= codeSize;
    // A read that met the end of the file got stale bytes: decode nothing
    // from them.
    if (s.InputExhausted) break;

    if (code == ControlCode) {
      // A control code among the last bits has no sub-code to read: the
      // bits after it belong to whatever follows the entry.
      if (codeSize > bitsLeft) break;
      const uint32_t sub = in.Take(codeSize);
      bitsLeft -= codeSize;
      if (s.InputExhausted) break;
      if (sub == SubCodeGrow) {
        if (codeSize == LargestCodeSize) return ResultBadArchive;
        ++codeSize;
      } else if (sub == SubCodeClear) {
        freeCodeHead = ClearLeafCodes(freeCodeHead);
      } else {
        return ResultBadArchive;
      }
      continue;  // defines nothing; the previous code stays
    }

    if (code < ControlCode) {
      lastFirst = static_cast<uint8_t>(code);
      if (!PutStagedByte(stagePos, lastFirst)) return ResultWriteError;
      ++produced;
    } else {
      // Expand the string onto the stack, last byte first (`sp` is the
      // slot of the next push). A code read while still free is the
      // previous string plus its own first byte.
      uint8_t* const empty = stack + StackTop;
      uint8_t* sp = empty;
      int32_t walk = code;
      if (ParentOf(code) < 0) {
        *sp-- = lastFirst;
        walk = previous;
      }
      while (walk > ControlCode) {
        int16_t parent;
        std::memcpy(&parent, parents + ptrdiff_t{2} * walk, sizeof parent);
        // A free code inside a chain (its link is negative), a prefix
        // beyond the readable codes, or a chain longer than the stack (a
        // cycle) only come from corrupt data.
        if (static_cast<uint32_t>(parent) > LargestCodeRead || sp < stack)
          return ResultBadArchive;
        *sp-- = suffixes[walk];
        walk = parent;
      }
      lastFirst = static_cast<uint8_t>(walk);
      if (!PutStagedByte(stagePos, lastFirst) ||
          !PutStagedBytes(stagePos, sp + 1, static_cast<int32_t>(empty - sp)))
        return ResultWriteError;
      produced += 1 + (empty - sp);
    }

    // Define the next free code as the previous string plus this string's
    // first byte.
    if (freeCodeHead != NoFreeCode) {
      const int32_t k = freeCodeHead;
      const int32_t next = -ParentOf(k);
      // The free list runs upwards through the table and ends at 8193; a
      // link anywhere else is damage that would index outside the table.
      if (next <= k || next > NoFreeCode) return ResultBadArchive;
      SetParent(k, previous);
      SuffixOf(k) = lastFirst;
      freeCodeHead = next;
    }
    previous = code;
  }

  if (s.AbortRequested) return ResultAborted;
  if (!FlushStaged(stagePos)) return ResultWriteError;
  if (s.InputExhausted) return ResultReadError;
  return ResultOk;
}

}  // namespace unzip
