// unshrink.cpp: decoder of shrunk entries: LZW codes of 9 to 13 bits, grown
// on the compressor's command, with a partial clear that frees leaf codes.
//
// The decoder allocates nothing: its tables and its string stack live inside
// the driver's 32768-byte window; its output buffer and a table of string
// lengths are static, 57 KiB in all.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unzip/decoders.h"
#include "unzip/legacy_bits.h"
#include "unzip/unshrink.h"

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
//   StageArea    767 bytes        kept free (the output waits in a larger
//                                 buffer of the decoder's own, see below)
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

// An entry with either of the top two bits set is a free link, never a
// defined code's prefix.
constexpr uint16_t LeafOrFree = 0xC000;

inline uint8_t* ParentSlot(int32_t code) {
  return Session.Window + ParentOffset + ptrdiff_t{2} * (code - FirstTableCode);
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

// Decoded bytes wait in a buffer of the decoder's own before they are
// written, rather than in the window's 767-byte StageArea: one write per
// 32768 bytes instead of one per 767 (a write per 767 bytes cost more than a
// tenth of the decoding time). The bytes, their order and the CRC are the
// same; a failed write still ends the entry with ResultWriteError, and an
// abort still leaves the bytes waiting unwritten. The slack behind the
// 32768 bytes takes the longest string the stack can hold, so a string is
// always written whole before the flush.
constexpr int32_t OutputRun = WindowSize;
constexpr int32_t OutputSlack = StackSlots + 1;  // the stack and its byte
uint8_t g_output[OutputRun + OutputSlack];

// Hands output[0..n) to FlushOutput, which writes from the window: the
// window pointer names the output buffer for the length of the call.
bool WriteOutput(int32_t n) {
  uint8_t* const window = Session.Window;
  Session.Window = g_output;
  const bool ok = FlushOutput(static_cast<uint16_t>(n));
  Session.Window = window;
  return ok;
}

// Writes a full run once the buffer holds 32768 bytes or more, and moves
// what lies beyond it to the front. The position goes back whatever the
// write did; false when the write failed.
ORV_LEGACY_INLINE bool FlushIfFull(int32_t& outPos) {
  if (outPos < OutputRun) return true;
  const bool ok = WriteOutput(OutputRun);
  outPos -= OutputRun;
  std::memmove(g_output, g_output + OutputRun, static_cast<size_t>(outPos));
  return ok;
}

bool FlushStaged(int32_t outPos) { return WriteOutput(outPos); }

// Per table code, the length of its string as it was when the code was
// defined. A partial clear can free a prefix and the code be defined anew,
// which changes the strings built on it, so a length is only a guess that
// the walk checks: it is taken only when the chain ends on a byte after
// exactly that many steps.
uint16_t g_stringLength[LastTableCode + 1];

// Frees every table code below the free-list head that is no other code's
// prefix, and returns the new head. Codes from the head upwards are neither
// freed nor looked at. Only prefixes inside 257..hi are counted: a prefix
// outside that range is a byte, or comes from corrupt data, and must not
// index the table.
//
// The marks are kept in a byte array rather than in bit 15 of ParentCode:
// the table ends the same (every code below the head is defined, with a
// prefix below 8192, so the bits the marks would borrow are always clear),
// and three passes over bytes cost far less than over odd-aligned words.
int32_t ClearLeafCodes(int32_t freeCodeHead) {
  static uint8_t isPrefix[LastTableCode + 1];
  const int32_t hi = freeCodeHead - 1;
  if (hi < FirstTableCode) return freeCodeHead;
  std::memset(isPrefix + FirstTableCode, 0,
              static_cast<size_t>(hi - FirstTableCode) + 1);
  // Both passes go without branches: which codes are prefixes and which
  // are leaves is close to random, and mispredicted branches cost more than
  // the rest of the clear. A prefix outside 257..hi marks slot 0, which is
  // never read.
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    const int32_t p = static_cast<uint16_t>(ParentOf(c));
    isPrefix[p > ControlCode && p <= hi ? p : 0] = 1;
  }
  // Free the leaves, lowest first, and chain the last one to the codes that
  // were free before, so the list stays in ascending order. A code whose
  // entry has bit 14 or 15 set is not defined and counts as a leaf, as it
  // would with the marks in the entries. Every code writes a link: a leaf
  // into the last leaf's entry (or, for the first, into `head`), any other
  // code into `scratch`.
  // The choices are made with masks: compilers turn a conditional choice
  // of a store's target back into a branch.
  int16_t head = 0;
  int16_t scratch = 0;
  const uintptr_t scratchSlot = reinterpret_cast<uintptr_t>(&scratch);
  uintptr_t lastSlot = reinterpret_cast<uintptr_t>(&head);
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    uint8_t* const slot = ParentSlot(c);
    uint16_t entry;
    std::memcpy(&entry, slot, sizeof entry);
    const uintptr_t leaf = static_cast<uintptr_t>(isPrefix[c] ^ 1) |
                           static_cast<uintptr_t>((entry & LeafOrFree) != 0);
    const uintptr_t mask = 0 - leaf;  // all ones for a leaf
    const int16_t link = static_cast<int16_t>(-c);
    const uintptr_t target = (lastSlot & mask) | (scratchSlot & ~mask);
    std::memcpy(reinterpret_cast<uint8_t*>(target), &link, sizeof link);
    lastSlot = (reinterpret_cast<uintptr_t>(slot) & mask) | (lastSlot & ~mask);
  }
  if (head == 0) return freeCodeHead;  // no leaf: nothing was freed
  const int16_t end = static_cast<int16_t>(-(hi + 1));
  std::memcpy(reinterpret_cast<uint8_t*>(lastSlot), &end, sizeof end);
  return -head;
}

// The same clear with its marks in bit 15 of the entries themselves: the
// plain reference the faster one above is tested against. Every table code
// is marked; a code found as a prefix loses its mark again; an entry that
// still has either of the top two bits set is a leaf or a free link.
int32_t ClearLeafCodesMarked(int32_t freeCodeHead) {
  constexpr uint16_t LeafMark = 0x8000;
  const int32_t hi = freeCodeHead - 1;
  for (int32_t c = FirstTableCode; c <= hi; ++c)
    SetParent(c, static_cast<uint16_t>(ParentOf(c)) | LeafMark);
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    const int32_t p = static_cast<uint16_t>(ParentOf(c)) & ~LeafMark;
    if (p > ControlCode && p <= hi)
      SetParent(p, static_cast<uint16_t>(ParentOf(p)) & ~LeafMark);
  }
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

bool g_fastPaths = true;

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

void SetUnshrinkFastPaths(bool enabled) { g_fastPaths = enabled; }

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
  int32_t outPos = 0;                     // bytes waiting in the output buffer
  uint8_t* const out = g_output;
  uint8_t* const stack = s.Window + StackOffset;
  // Both tables indexed by code directly, for the walk.
  const uint8_t* const parents =
      s.Window + ParentOffset - ptrdiff_t{2} * FirstTableCode;
  const uint8_t* const suffixes = s.Window + SuffixOffset - FirstTableCode;
  uint16_t* const lengths = g_stringLength;
  const bool fast = g_fastPaths;
  legacy::BitReader in;

  uint8_t codeSize = FirstCodeSize;
  int32_t previous = static_cast<int32_t>(in.Take(codeSize));
  uint8_t lastFirst = static_cast<uint8_t>(previous);
  out[outPos++] = lastFirst;
  uint32_t previousLength = 1;  // of the previous code's string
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
        freeCodeHead = fast ? ClearLeafCodes(freeCodeHead)
                            : ClearLeafCodesMarked(freeCodeHead);
      } else {
        return ResultBadArchive;
      }
      continue;  // defines nothing; the previous code stays
    }

    uint32_t stringLength;  // of the string just output
    if (code < ControlCode) {
      lastFirst = static_cast<uint8_t>(code);
      out[outPos++] = lastFirst;
      stringLength = 1;
    } else {
      int16_t head;
      std::memcpy(&head, parents + ptrdiff_t{2} * code, sizeof head);
      const uint32_t guess = lengths[code];
      // A defined code whose recorded length still holds: its string is
      // written straight into place, last byte first, one step per byte.
      bool done = false;
      if (fast && head >= 0 && guess >= 2 &&
          guess <= static_cast<uint32_t>(OutputSlack)) {
        uint8_t* to = out + outPos + guess - 1;
        int32_t walk = code;
        uint32_t steps = guess - 1;
        for (;;) {
          *to-- = suffixes[walk];
          int16_t parent;
          std::memcpy(&parent, parents + ptrdiff_t{2} * walk, sizeof parent);
          walk = parent;
          if (--steps == 0) break;
          // Ended early on a byte, or a link no sound chain holds.
          if (static_cast<uint32_t>(walk - FirstTableCode) >
              static_cast<uint32_t>(LargestCodeRead - FirstTableCode))
            break;
        }
        if (steps == 0 && static_cast<uint32_t>(walk) <= ControlCode) {
          lastFirst = static_cast<uint8_t>(walk);
          *to = lastFirst;
          outPos += static_cast<int32_t>(guess);
          stringLength = guess;
          done = true;
        }
      }
      if (!done) {
        // Expand the string onto the stack, last byte first (`sp` is the
        // slot of the next push). A code read while still free is the
        // previous string plus its own first byte.
        uint8_t* const empty = stack + StackTop;
        uint8_t* sp = empty;
        int32_t walk = code;
        if (head < 0) {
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
        const int32_t pushed = static_cast<int32_t>(empty - sp);
        out[outPos] = lastFirst;
        std::memcpy(out + outPos + 1, sp + 1, static_cast<size_t>(pushed));
        outPos += 1 + pushed;
        stringLength = static_cast<uint32_t>(1 + pushed);
      }
    }
    produced += stringLength;
    if (!FlushIfFull(outPos)) return ResultWriteError;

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
      lengths[k] = static_cast<uint16_t>(previousLength + 1);
      freeCodeHead = next;
    }
    previous = code;
    previousLength = stringLength;
  }

  if (s.AbortRequested) return ResultAborted;
  if (!FlushStaged(outPos)) return ResultWriteError;
  if (s.InputExhausted) return ResultReadError;
  return ResultOk;
}

}  // namespace unzip
