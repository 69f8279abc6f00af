// unshrink.cpp: decoder of shrunk entries: LZW codes of 9 to 13 bits, grown
// on the compressor's command, with a partial clear that frees leaf codes.
//
// The decoder allocates nothing: its tables and its string stack are laid
// over the driver's 32768-byte window (ShrinkTables); its output buffer, a
// table of string lengths, the partial clear's marks and the image of a
// fresh free list are static, 81,413 bytes in all (StaticBytes).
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
//   stageArea    767 bytes        kept free (the output waits in a larger
//                                 buffer of the decoder's own, see below)
//   parentCode   7936 signed      per table code: its prefix code when the
//                16-bit entries   code is defined, -(next free code) when free
//   suffixByte   7936 bytes       per table code: the last byte of its string
//   stringStack  8193 bytes       a string being expanded, filled from the
//                                 top slot (8192) downwards
// parentCode starts at the odd offset 767, so its entries are moved with
// memcpy, never as 16-bit words (misaligned access faults on some targets).
constexpr int32_t StageSize = 767;
constexpr int32_t StackSlots = 8193;
constexpr int32_t StackTop = StackSlots - 1;  // the slot of the first push
struct ShrinkTables {
  uint8_t stageArea[StageSize];
  uint8_t parentCode[2 * TableCodes];
  uint8_t suffixByte[TableCodes];
  uint8_t stringStack[StackSlots];
};
static_assert(sizeof(ShrinkTables) == WindowSize, "the window, exactly");
static_assert(offsetof(ShrinkTables, parentCode) == StageSize &&
              offsetof(ShrinkTables, suffixByte) == 16639 &&
              offsetof(ShrinkTables, stringStack) == 24575);

// The tables, over the session's window: the one use unshrink, which keeps
// no history, has for it.
inline ShrinkTables& Tables() {
  return *reinterpret_cast<ShrinkTables*>(Session.Window);
}

// An entry with either of the top two bits set is a free link, never a
// defined code's prefix.
constexpr uint16_t LeafOrFree = 0xC000;

inline uint8_t* ParentSlot(int32_t code) {
  return Tables().parentCode + ptrdiff_t{2} * (code - FirstTableCode);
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
  return Tables().suffixByte[code - FirstTableCode];
}

// Decoded bytes wait in a buffer of the decoder's own before they are
// written, rather than in the window's 767-byte stageArea: one write per
// 32768 bytes instead of one per 767 (a write per 767 bytes cost more than a
// tenth of the decoding time). The bytes, their order and the CRC are the
// same; a failed write still ends the entry with ResultWriteError, and an
// abort still leaves the bytes waiting unwritten. The slack behind the
// 32768 bytes takes the longest string the stack can hold, so a string is
// always written whole before the flush.
constexpr int32_t OutputRun = WindowSize;
constexpr int32_t OutputSlack = StackSlots + 1;  // the stack and its byte
uint8_t g_output[OutputRun + OutputSlack];

// Writes a full run once the buffer holds 32768 bytes or more, and moves
// what lies beyond it to the front; false when the write failed.
ORV_ALWAYS_INLINE bool FlushIfFull(int32_t& outPos) {
  if (outPos < OutputRun) return true;
  outPos = FlushRun(g_output, OutputRun, outPos, g_output);
  return outPos != RunWriteFailed;
}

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
uint8_t g_isPrefix[LastTableCode + 1];  // the marks of ClearLeafCodes

int32_t ClearLeafCodes(int32_t freeCodeHead) {
  uint8_t* const isPrefix = g_isPrefix;
  const int32_t hi = freeCodeHead - 1;
  if (hi < FirstTableCode) return freeCodeHead;
  // The entries, indexed by code; taken once, since the stores below could
  // otherwise be taken to move the window.
  // (From the window's start, in front of the table, to stay inside it.)
  uint8_t* const parents = Session.Window + offsetof(ShrinkTables, parentCode) -
                           ptrdiff_t{2} * FirstTableCode;
  std::memset(isPrefix + FirstTableCode, 0,
              static_cast<size_t>(hi - FirstTableCode) + 1);
  // Both passes go without branches: which codes are prefixes and which
  // are leaves is close to random, and mispredicted branches cost more than
  // the rest of the clear. A prefix outside 257..hi marks slot 0, which is
  // never read.
  for (int32_t c = FirstTableCode; c <= hi; ++c) {
    uint16_t p;
    std::memcpy(&p, parents + ptrdiff_t{2} * c, sizeof p);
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
    uint8_t* const slot = parents + ptrdiff_t{2} * c;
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
uint8_t g_initialParents[size_t{2} * TableCodes];

const uint8_t* InitialParents() {
  uint8_t* const image = g_initialParents;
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

// The decoder's static memory, as the head of this file counts it.
constexpr size_t StaticBytes = sizeof g_output + sizeof g_stringLength +
                               sizeof g_isPrefix + sizeof g_initialParents;
static_assert(StaticBytes == 81413);

// What a control code asks for.
enum class ControlOutcome {
  Done,  // the code size grew or the leaf codes were cleared
  Stop,  // the sub-code lies past the entry's bits or its input
  Bad,   // growth past 13 bits, or a sub-code that means nothing
};

}  // namespace

void SetUnshrinkFastPaths(bool enabled) { g_fastPaths = enabled; }

// The steps of one code, each a lambda the compiler folds into the loop
// (they share its state): read a code (in the loop), a control code
// (control), the string of a code (outputString), either placed straight
// by its recorded length (expandFast) or walked onto the stack
// (expandByStack), and the next code defined (defineNextCode).
UnzipResult Unshrink() {
  UnzipSession& s = Session;
  // The end of a shrunk stream is found only by counting its bits.
  if (s.CompressedSize == UnknownSize) return ResultUnsupported;
  ResetInput();
  s.WindowPos = 0;
  // An empty file has no first code to read: whatever follows is not ours.
  if (s.UncompressedSize == 0) return ResultOk;

  // The whole window zero, but parentCode with its free list.
  ShrinkTables& tables = Tables();
  std::memset(tables.stageArea, 0, sizeof tables.stageArea);
  std::memcpy(tables.parentCode, InitialParents(), sizeof tables.parentCode);
  std::memset(tables.suffixByte, 0, sizeof tables.suffixByte);
  std::memset(tables.stringStack, 0, sizeof tables.stringStack);
  int32_t freeCodeHead = FirstTableCode;  // the code defined next, or 8193
  int32_t outPos = 0;                     // bytes waiting in the output buffer
  uint8_t* const out = g_output;
  uint8_t* const stack = tables.stringStack;
  // Both tables indexed by code directly, for the walk: the bases are
  // taken from the window's start, so that they stay inside the window
  // (the stage area lies in front of both tables).
  static_assert(offsetof(ShrinkTables, parentCode) >=
                    size_t{2} * FirstTableCode &&
                offsetof(ShrinkTables, suffixByte) >= FirstTableCode);
  const uint8_t* const parents = s.Window + offsetof(ShrinkTables, parentCode) -
                                 ptrdiff_t{2} * FirstTableCode;
  const uint8_t* const suffixes =
      s.Window + offsetof(ShrinkTables, suffixByte) - FirstTableCode;
  uint16_t* const lengths = g_stringLength;
  const bool fast = g_fastPaths;
  legacy::BitReader in;

  uint8_t codeSize = FirstCodeSize;
  int32_t previous = static_cast<int32_t>(in.Take(codeSize));
  uint8_t lastFirst = static_cast<uint8_t>(previous);  // of the last string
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

  // A table code's prefix entry: the prefix of a defined code, -(the next
  // free code) for a free one.
  auto parentOf = [&](int32_t code) ORV_ALWAYS_INLINE_LAMBDA -> int32_t {
    int16_t parent;
    std::memcpy(&parent, parents + ptrdiff_t{2} * code, sizeof parent);
    return parent;
  };

  // Control: the sub-code after code 256 grows the code size or clears the
  // leaf codes; it defines nothing. A control code among the last bits has
  // no sub-code to read: the bits after it belong to whatever follows the
  // entry.
  auto control = [&]() ORV_ALWAYS_INLINE_LAMBDA -> ControlOutcome {
    if (codeSize > bitsLeft) return ControlOutcome::Stop;
    const uint32_t sub = in.Take(codeSize);
    bitsLeft -= codeSize;
    if (s.InputExhausted) return ControlOutcome::Stop;
    if (sub == SubCodeGrow) {
      if (codeSize == LargestCodeSize) return ControlOutcome::Bad;
      ++codeSize;
    } else if (sub == SubCodeClear) {
      freeCodeHead = fast ? ClearLeafCodes(freeCodeHead)
                          : ClearLeafCodesMarked(freeCodeHead);
    } else {
      return ControlOutcome::Bad;
    }
    return ControlOutcome::Done;
  };

  // Expand fast: a defined code whose recorded length (`guess`, 2 or more)
  // still holds has its string written straight into place, last byte
  // first, one step per byte. False when the chain ends early on a byte, or
  // meets a link no sound chain holds: the stack then expands it, over
  // whatever this left past outPos.
  auto expandFast = [&](int32_t code, uint32_t guess)
                        ORV_ALWAYS_INLINE_LAMBDA -> bool {
    uint8_t* to = out + outPos + guess - 1;
    int32_t walk = code;
    uint32_t steps = guess - 1;
    for (;;) {
      *to-- = suffixes[walk];
      walk = parentOf(walk);
      if (--steps == 0) break;
      if (static_cast<uint32_t>(walk - FirstTableCode) >
          static_cast<uint32_t>(LargestCodeRead - FirstTableCode))
        break;
    }
    if (steps != 0 || static_cast<uint32_t>(walk) > ControlCode) return false;
    lastFirst = static_cast<uint8_t>(walk);
    *to = lastFirst;
    outPos += static_cast<int32_t>(guess);
    return true;
  };

  // Expand by stack: the string goes onto the stack, last byte first (`sp`
  // is the slot of the next push), then out in order. A code read while
  // still free is the previous string plus its own first byte. The
  // string's length, or 0 for a chain that only corrupt data makes: a free
  // code inside it (its link is negative), a prefix beyond the readable
  // codes, or more links than the stack holds (a cycle).
  auto expandByStack = [&](int32_t code, bool isFree)
                           ORV_ALWAYS_INLINE_LAMBDA -> uint32_t {
    uint8_t* const empty = stack + StackTop;
    uint8_t* sp = empty;
    int32_t walk = code;
    if (isFree) {
      *sp-- = lastFirst;
      walk = previous;
    }
    while (walk > ControlCode) {
      const int32_t parent = parentOf(walk);
      if (static_cast<uint32_t>(parent) > LargestCodeRead || sp < stack)
        return 0;
      *sp-- = suffixes[walk];
      walk = parent;
    }
    lastFirst = static_cast<uint8_t>(walk);
    const int32_t pushed = static_cast<int32_t>(empty - sp);
    out[outPos] = lastFirst;
    std::memcpy(out + outPos + 1, sp + 1, static_cast<size_t>(pushed));
    outPos += 1 + pushed;
    return static_cast<uint32_t>(1 + pushed);
  };

  // The string of a code that is no control code, into the output buffer:
  // a byte as itself, a table code expanded. Its length, or 0 for corrupt
  // data.
  auto outputString = [&](int32_t code) ORV_ALWAYS_INLINE_LAMBDA -> uint32_t {
    if (code < ControlCode) {
      lastFirst = static_cast<uint8_t>(code);
      out[outPos++] = lastFirst;
      return 1;
    }
    const int32_t head = parentOf(code);
    const uint32_t guess = lengths[code];
    if (fast && head >= 0 && guess >= 2 &&
        guess <= static_cast<uint32_t>(OutputSlack) && expandFast(code, guess))
      return guess;
    return expandByStack(code, head < 0);
  };

  // Define the next code: the next free code becomes the previous string
  // plus this string's first byte; none when every code is defined. False
  // when the free list is damaged.
  auto defineNextCode = [&]() ORV_ALWAYS_INLINE_LAMBDA -> bool {
    if (freeCodeHead == NoFreeCode) return true;
    const int32_t k = freeCodeHead;
    const int32_t next = -ParentOf(k);
    // The free list runs upwards through the table and ends at 8193; a
    // link anywhere else is damage that would index outside the table.
    if (next <= k || next > NoFreeCode) return false;
    SetParent(k, previous);
    SuffixOf(k) = lastFirst;
    lengths[k] = static_cast<uint16_t>(previousLength + 1);
    freeCodeHead = next;
    return true;
  };

  while (!s.AbortRequested && !s.InputExhausted && codeSize <= bitsLeft &&
         produced < limit) {
    // Read a code.
    const int32_t code = static_cast<int32_t>(in.Take(codeSize));
    bitsLeft -= codeSize;
    // A read that met the end of the file got stale bytes: decode nothing
    // from them.
    if (s.InputExhausted) break;

    if (code == ControlCode) {
      const ControlOutcome outcome = control();
      if (outcome == ControlOutcome::Bad) return ResultBadArchive;
      if (outcome == ControlOutcome::Stop) break;
      continue;  // the previous code stays
    }

    const uint32_t stringLength = outputString(code);
    if (stringLength == 0) return ResultBadArchive;
    produced += stringLength;
    if (!FlushIfFull(outPos)) return ResultWriteError;
    if (!defineNextCode()) return ResultBadArchive;
    previous = code;
    previousLength = stringLength;
  }

  if (s.AbortRequested) return ResultAborted;
  if (!FlushOutput(g_output, static_cast<uint16_t>(outPos)))
    return ResultWriteError;
  if (s.InputExhausted) return ResultReadError;
  return ResultOk;
}

}  // namespace unzip
