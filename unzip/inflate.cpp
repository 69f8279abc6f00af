// inflate.cpp: the deflate decoder (stored, fixed and dynamic blocks) and
// the copy of stored entries.
//
// Every block is decoded by a plain loop that goes through the session's
// stream services one call at a time. Coded data also has a fast loop that
// keeps the bit reader in locals and takes bytes straight from the input
// buffer, and a tail loop for the buffer's last bytes, where the fast one
// stops. They run only where the plain loop could not refill the buffer,
// and a run they fill is written as soon as they return, before anything
// that could read the archive or report progress, so all make the same
// refills, writes and checks at the same points of the stream, and give
// the same results.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstddef>
#include <cstring>

#include "unzip/decoders.h"
#include "unzip/huffman.h"
#include "unzip/inflate.h"
#include "unzip/zip_format.h"

namespace unzip {

namespace {

bool g_fastLoop = true;

// Base lengths and extra-bit counts of length symbols 257..287. The two
// symbols deflate never uses get an extra-bit count of OpInvalid, so
// decoding them is refused.
constexpr uint16_t LengthBase[31] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t LengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0,  1, 1, 1,
                                          1, 2, 2, 2, 2, 3, 3, 3,  3, 4, 4,
                                          4, 4, 5, 5, 5, 5, 0, 99, 99};

// Base distances and extra-bit counts of distance symbols 0..29, and two
// invalid slots for symbols 30 and 31: a dynamic block may give those
// symbols lengths (it can declare 32 distance codes), and they must then
// fail where they are decoded instead of reading past the tables.
constexpr int DistanceSymbols = 32;
constexpr uint16_t DistanceBase[DistanceSymbols] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr uint16_t DistanceExtraBits[DistanceSymbols] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};

// The order in which a dynamic block sends the code-length code's lengths.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr int32_t LiteralRootBits = 9;
constexpr int32_t DistanceRootBits = 6;
constexpr int32_t FixedLiteralRootBits = 7;
constexpr int32_t FixedDistanceRootBits = 5;
constexpr int32_t CodeLengthRootBits = 7;

// Literal/length lengths up to 288, then distance lengths up to 32.
constexpr int MaxLengths = 320;
static_assert(MaxLengths == 288 + DistanceSymbols);
static_assert(257 + 31 == 288, "five bits of literal/length count");
static_assert(1 + 31 == DistanceSymbols, "five bits of distance count");

constexpr uint32_t MaxMatch = 258;
static_assert(LengthBase[27] + 31 == MaxMatch, "longest length with extras");
static_assert(DistanceBase[29] + 8191 == WindowSize, "farthest distance");

// ---- The output buffer ------------------------------------------------------

// Decoded bytes go into a buffer of the decoder's own: first the 32768 bytes
// of history a match may reach back into, then room for several 32768-byte
// runs. Session.Window names the run being filled, so FlushOutput writes it
// as it stands, and the 32768 bytes just before it are always the output
// that came before, or zero before the start of the entry, as in a fresh
// window. That zero history is written only when a match first reaches into
// it, which sound data never does: clearing it for each of many small
// entries would cost more than decoding them.
// A match is then one forward copy in one piece, whatever its distance, and
// the bytes past the output position hold nothing a match can still read,
// so the fast loop may store whole words beyond the end of a match. When the
// last run is full, the run just written moves to the front as history:
// one copy of 32768 bytes per RunsPerBuffer runs.
//
// The fast loop may also run past the end of the run into the next one (or,
// after the last, into an overflow area of its own), by less than a pass
// stores: the full run is then written before anything else happens, and
// the bytes past it start the next run. The writes, their sizes and their
// order are those of a decoder that flushes the moment the run fills,
// since nothing between the two can read the archive or report progress.
constexpr int32_t HistorySize = WindowSize;
constexpr int32_t RunsPerBuffer = 2;
constexpr int32_t FastOverflow = 512;  // more than a pass of the fast loop
alignas(64)
    uint8_t g_output[HistorySize + RunsPerBuffer * WindowSize + FastOverflow];
uint8_t* const g_runsEnd =
    g_output + HistorySize + ptrdiff_t{RunsPerBuffer} * WindowSize;

// Below this, the history still holds another entry's bytes.
const uint8_t* g_historyStart = g_output;

// Called for a match that reads from `source`: zeroes the history the entry
// has not written yet when the match reaches into it.
inline void ReachHistory(const uint8_t* source) {
  if (source >= g_historyStart) return;
  std::memset(g_output, 0, static_cast<size_t>(g_historyStart - g_output));
  g_historyStart = g_output;
}

// Points the session's window at the first run, behind the history, for
// the length of one Inflate call; puts the driver's window back after.
class OutputBuffer {
 public:
  OutputBuffer() : driverWindow_(Session.Window) {
    Session.Window = g_output + HistorySize;
    g_historyStart = Session.Window;
  }
  ~OutputBuffer() { Session.Window = driverWindow_; }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

 private:
  uint8_t* const driverWindow_;
};

// Writes the full run and moves on to the next, with the bytes the fast
// loop stored past the run's end (WindowPos - 32768 of them) at its start;
// false when the write failed.
bool FlushRun() {
  if (!FlushOutput(WindowSize)) return false;
  const uint32_t beyond = Session.WindowPos - uint32_t{WindowSize};
  Session.WindowPos = static_cast<uint16_t>(beyond);
  uint8_t* next = Session.Window + WindowSize;
  if (next == g_runsEnd) {
    std::memcpy(g_output, Session.Window, WindowSize);
    std::memcpy(g_output + HistorySize, g_runsEnd, beyond);
    next = g_output + HistorySize;
    g_historyStart = g_output;
  }
  Session.Window = next;
  return true;
}

// Copies n bytes from src to dst in increasing order, each byte read after
// the ones before it were written, src below dst: where dst is ahead of src
// by less than n, the last (dst - src) bytes repeat. Writes exactly n bytes.
inline void CopyForward(uint8_t* dst, const uint8_t* src, uint32_t n) {
  const uint32_t distance = static_cast<uint32_t>(dst - src);
  if (distance >= n) {
    std::memcpy(dst, src, n);
    return;
  }
  if (distance == 1) {
    std::memset(dst, *src, n);
    return;
  }
  if (distance >= 8) {
    // Eight bytes at a time from bytes already final, then one last eight
    // that may overlap the previous step: its source, distance >= 8 bytes
    // back, is final too.
    uint32_t done = 0;
    for (; done + 8 <= n; done += 8) std::memcpy(dst + done, src + done, 8);
    if (done < n) std::memcpy(dst + n - 8, src + n - 8, 8);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Appends `length` bytes copied from `distance` (1..32768) bytes back,
// flushing each time the run fills; the history behind the next run keeps
// the source in reach.
bool CopyMatch(uint32_t length, uint32_t distance) {
  while (length > 0) {
    uint32_t piece = WindowSize - Session.WindowPos;
    if (piece > length) piece = length;
    uint8_t* const target = Session.Window + Session.WindowPos;
    ReachHistory(target - distance);
    CopyForward(target, target - distance, piece);
    length -= piece;
    Session.WindowPos = static_cast<uint16_t>(Session.WindowPos + piece);
    if (Session.WindowPos == WindowSize && !FlushRun()) return false;
  }
  return true;
}

// ---- Reading a code ---------------------------------------------------------

// One symbol through the session's bit reader: the root look-up, then the
// links. nullptr for a pattern no code uses.
const HuffmanEntry* ReadCode(HuffmanTable table, int32_t rootBits) {
  NeedBits(static_cast<uint8_t>(rootBits));
  const HuffmanEntry* slot = &table[Session.BitBuffer & BitMask[rootBits]];
  while (slot->Op > OpLinkBase) {
    if (slot->Op == OpInvalid) return nullptr;
    DumpBits(slot->Bits);
    const uint8_t indexBits = static_cast<uint8_t>(slot->Op - OpLinkBase);
    NeedBits(indexBits);
    slot = &slot->Next[Session.BitBuffer & BitMask[indexBits]];
  }
  DumpBits(slot->Bits);
  return slot;
}

// Reads n (0..13) extra bits.
inline uint32_t ReadExtra(uint8_t n) {
  NeedBits(n);
  const uint32_t value = Session.BitBuffer & BitMask[n];
  DumpBits(n);
  return value;
}

// ---- Packed tables for the fast loop ----------------------------------------

// The fast loop looks a code up in one 32-bit slot per pattern of the next
// few bits, made from the block's HuffmanTable: a code no longer than the
// pattern, and what follows it, decode in one look-up and one shift. The
// HuffmanTable stays the reference: longer codes, the end of block and free
// patterns are walked in it.
//
// A literal/length slot is one of: PackedLiteral, with the code's length in
// bits 0-7 and the literal in bits 16-23; PackedWalk; or a length, with its
// base in bits 16-24, the code's length in bits 8-15 and the code's length plus
// its extra bits in bits 0-7. A distance slot: 0 to walk, or the base distance
// in bits 16-31 and the lengths as for a length.
constexpr uint32_t LiteralPackBits = 11;
constexpr uint32_t DistancePackBits = 10;
constexpr uint32_t PackedLiteral = 0x8000u;
constexpr uint32_t PackedWalk = 0x4000u;
constexpr uint32_t DistanceWalk = 0;
// The bits a slot takes, from bits 0-7 where only 0-5 are ever set: masked
// with 63, a shift by them needs no other step on a 64-bit machine.
constexpr uint32_t PackedBitsMask = 63;
uint32_t g_packedLiterals[1u << LiteralPackBits];
uint32_t g_packedDistances[1u << DistancePackBits];

// A symbol with a base and extra bits, reached after codeBits bits.
inline uint32_t PackBase(const HuffmanEntry& slot, uint32_t codeBits) {
  return static_cast<uint32_t>(slot.Value) << 16 | codeBits << 8 |
         (codeBits + slot.Op);
}

inline uint32_t PackLiteralSlot(const HuffmanEntry& slot, uint32_t codeBits) {
  if (slot.Op == OpLiteral)
    return PackedLiteral | static_cast<uint32_t>(slot.Value) << 16 | codeBits;
  if (slot.Op == OpEndOfBlock || slot.Op == OpInvalid) return PackedWalk;
  return PackBase(slot, codeBits);
}

inline uint32_t PackDistanceSlot(const HuffmanEntry& slot, uint32_t codeBits) {
  return slot.Op == OpInvalid ? DistanceWalk : PackBase(slot, codeBits);
}

// Fills packed[pattern] for every pattern of packBits bits by following the
// table's root and its first links, as far as the pattern reaches. The
// pattern's low rootBits bits index the root, so the root's slots, packed
// once, repeat along the table; only a link's slots differ between the
// repeats.
template <typename Pack>
void PackTable(HuffmanTable table, int32_t rootBits, uint32_t packBits,
               uint32_t* packed, uint32_t walk, Pack pack) {
  const uint32_t rootSize = 1u << rootBits;
  bool anyLink = false;
  for (uint32_t i = 0; i < rootSize; ++i) {
    const HuffmanEntry& slot = table[i];
    const bool link = slot.Op > OpLinkBase && slot.Op != OpInvalid;
    packed[i] = link ? walk : pack(slot, slot.Bits);
    anyLink = anyLink || link;
  }
  for (uint32_t start = rootSize; start < (1u << packBits); start += rootSize)
    std::memcpy(packed + start, packed, rootSize * sizeof *packed);
  if (!anyLink) return;
  for (uint32_t i = 0; i < rootSize; ++i) {
    const HuffmanEntry& slot = table[i];
    if (slot.Op <= OpLinkBase || slot.Op == OpInvalid) continue;
    const uint32_t indexMask = BitMask[slot.Op - OpLinkBase];
    for (uint32_t pattern = i; pattern < (1u << packBits);
         pattern += rootSize) {
      const HuffmanEntry& sub = slot.Next[(pattern >> slot.Bits) & indexMask];
      const uint32_t codeBits = uint32_t{slot.Bits} + sub.Bits;
      packed[pattern] = sub.Op <= OpLinkBase && codeBits <= packBits
                            ? pack(sub, codeBits)
                            : walk;
    }
  }
}

// Packs both tables; false when a root is wider than its pattern (the fast
// loop then stays off for the block).
bool PackTables(HuffmanTable literals, int32_t literalBits,
                HuffmanTable distances, int32_t distanceBits) {
  if (literalBits > int32_t{LiteralPackBits} ||
      distanceBits > int32_t{DistancePackBits})
    return false;
  PackTable(literals, literalBits, LiteralPackBits, g_packedLiterals,
            PackedWalk, [](const HuffmanEntry& slot, uint32_t codeBits) {
              return PackLiteralSlot(slot, codeBits);
            });
  if (distances == nullptr)
    std::memset(g_packedDistances, 0, sizeof g_packedDistances);
  else
    PackTable(distances, distanceBits, DistancePackBits, g_packedDistances,
              DistanceWalk, [](const HuffmanEntry& slot, uint32_t codeBits) {
                return PackDistanceSlot(slot, codeBits);
              });
  return true;
}

// ---- The fast loop ----------------------------------------------------------

// A refill counts at least this many bits.
constexpr uint32_t FastRefillBits = 56;

// Bits one pass of the loop may need after a refill: three packed literals
// (at most LiteralPackBits each) and then the
// longest length code with its extra bits (15 + 5), walked; a distance (15 +
// 13) gets a refill of its own when fewer bits are left.
constexpr uint32_t LiteralsPerRefill = 3;
constexpr uint32_t MaxLengthBits = 15 + 5;
constexpr uint32_t MaxDistanceBits = 15 + 13;
static_assert(LiteralsPerRefill * LiteralPackBits + MaxLengthBits <=
              FastRefillBits);
static_assert(MaxDistanceBits <= FastRefillBits);

// Bytes the fast loop needs in the input buffer at the top of a pass: two
// refills of eight bytes each.
constexpr int32_t FastInputBytes = 16;

// Bytes a match copy may store past its end (whole 16-byte words).
constexpr uint32_t CopySlack = 31;

// What a pass of the fast loop may store from where it starts: its
// literals, one match and the copy's slack. A pass starts while the run is
// not full, so it stores less than this past the run's end.
constexpr uint32_t FastPassStores = LiteralsPerRefill + MaxMatch + CopySlack;
static_assert(FastPassStores < FastOverflow);

enum class FastExit { Slow, EndOfBlock, BadData };

// Copies a match of `length` bytes from `distance` bytes back and may store
// up to CopySlack bytes past it. Each word is read from bytes already final.
inline void CopyWithSlack(uint8_t* dst, uint32_t distance, uint32_t length) {
  const uint8_t* src = dst - distance;
  uint8_t* const end = dst + length;
  if (distance >= 16) {
    // Most matches are short: 32 bytes without a test, then the rest.
    std::memcpy(dst, src, 16);
    std::memcpy(dst + 16, src + 16, 16);
    dst += 32;
    src += 32;
    while (dst < end) {
      std::memcpy(dst, src, 16);
      dst += 16;
      src += 16;
    }
    return;
  }
  if (distance == 1) {
    const uint64_t byte = *src * 0x0101010101010101ull;
    do {
      std::memcpy(dst, &byte, 8);
      std::memcpy(dst + 8, &byte, 8);
      dst += 16;
    } while (dst < end);
    return;
  }
  if (distance < 8) {
    // The output repeats every `distance` bytes, so also every `period`
    // bytes, the first multiple of it that is at least 8: once that many
    // are in place byte by byte, words follow.
    const uint32_t period = distance * ((8 + distance - 1) / distance);
    const uint32_t head = period < length ? period : length;
    for (uint32_t i = 0; i < head; ++i) dst[i] = src[i];
    dst += head;
    src = dst - period;
  }
  while (dst < end) {
    std::memcpy(dst, src, 8);
    dst += 8;
    src += 8;
  }
}

// Walks `table` for the code at the bottom of `bits` and drops the code's
// bits; nullptr for a pattern no code uses. The caller has counted enough
// bits for the longest code.
inline const HuffmanEntry* WalkCode(HuffmanTable table, uint64_t rootMask,
                                    uint64_t& bits, uint32_t& count) {
  const HuffmanEntry* slot = &table[bits & rootMask];
  while (slot->Op > OpLinkBase) {
    if (slot->Op == OpInvalid) return nullptr;
    bits >>= slot->Bits;
    count -= slot->Bits;
    slot = &slot->Next[bits & BitMask[slot->Op - OpLinkBase]];
  }
  bits >>= slot->Bits;
  count -= slot->Bits;
  return slot;
}

// Leaving a fast loop that read from inputStart to in and wrote up to out:
// the unread whole bytes that came from this buffer go back to it, and the
// session's bit reader and window position take the loop's.
inline void HandBack(const uint8_t* inputStart, const uint8_t* in,
                     uint64_t bits, uint32_t count, const uint8_t* out) {
  uint32_t giveBack = count >> 3;
  if (giveBack > static_cast<uint32_t>(in - inputStart))
    giveBack = static_cast<uint32_t>(in - inputStart);
  in -= giveBack;
  count -= giveBack << 3;
  Session.InputPos = static_cast<int16_t>(in - Session.InputBuffer);
  Session.BitBuffer =
      static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
  Session.BitCount = static_cast<uint8_t>(count);
  Session.WindowPos = static_cast<uint16_t>(out - Session.Window);
}

// Decodes symbols while the input buffer holds 16 more bytes and the run
// has room for a pass. No refill, flush, progress report or flag change can
// happen in here, so leaving for the plain loop at any symbol boundary is
// exact. On leaving, the whole bytes still unread in the local bit buffer go
// back to the input buffer, as far as they came from it, so the session's
// bit reader holds what the plain loop would hold, give or take whole bytes
// it had not fetched yet.
FastExit DecodeFast(HuffmanTable literals, int32_t literalBits,
                    HuffmanTable distances, int32_t distanceBits) {
  uint8_t* const run = Session.Window;
  uint8_t* out = run + Session.WindowPos;
  uint8_t* const outLimit = run + (WindowSize - 1);
  const uint8_t* const inputBase = Session.InputBuffer;
  const uint8_t* const inputStart = inputBase + Session.InputPos;
  const uint8_t* in = inputStart;
  // The last position a pass may start from; none when the buffer holds
  // too few bytes.
  const int32_t inputRoom = Session.InputLast + 1 - FastInputBytes;
  if (inputRoom < Session.InputPos) return FastExit::Slow;
  const uint8_t* const inputLimit = inputBase + inputRoom;
  uint64_t bits = Session.BitBuffer;
  uint32_t count = Session.BitCount;
  const uint64_t literalMask = BitMask[literalBits];
  const uint64_t distanceMask = BitMask[distanceBits];
  const uint32_t* const packedLiterals = g_packedLiterals;
  const uint32_t* const packedDistances = g_packedDistances;
  FastExit exit = FastExit::Slow;

  // Whole bytes only are counted; the bits loaded above `count` are the
  // stream's next bits, loaded again by the next refill (and cleared on the
  // way out).
  auto refill = [&] {
    bits |= Load64(in) << count;
    in += (63 - count) >> 3;
    count |= FastRefillBits;
  };
  auto drop = [&](uint32_t n) {
    bits >>= n;
    count -= n;
  };

  auto put = [&](uint32_t entry) {
    drop(entry & PackedBitsMask);
    *out++ = static_cast<uint8_t>(entry >> 16);
  };

  if (in > inputLimit || out > outLimit) return FastExit::Slow;
  // Each pass starts with the slot of its first code already looked up, so
  // that look-up does not wait for the pass's refill: the refill leaves the
  // low bits as they were, and at least LiteralPackBits of them are counted
  // wherever a slot is looked up.
  refill();
  uint32_t entry = packedLiterals[bits & BitMask[LiteralPackBits]];
  for (;;) {
    refill();
    // Whether literals came first in this pass: then the distance always
    // takes a refill, where counting would leave the branch to chance.
    bool afterLiterals = false;
    if (entry & PackedLiteral) {
      afterLiterals = true;
      put(entry);
      entry = packedLiterals[bits & BitMask[LiteralPackBits]];
      if (entry & PackedLiteral) {
        put(entry);
        entry = packedLiterals[bits & BitMask[LiteralPackBits]];
        if (entry & PackedLiteral) {
          put(entry);
          entry = packedLiterals[bits & BitMask[LiteralPackBits]];
          if (in > inputLimit || out > outLimit) break;
          continue;
        }
      }
    }

    uint32_t length;
    if (entry & PackedWalk) {
      const HuffmanEntry* slot = WalkCode(literals, literalMask, bits, count);
      if (slot == nullptr) {
        exit = FastExit::BadData;
        break;
      }
      if (slot->Op == OpLiteral) {
        *out++ = static_cast<uint8_t>(slot->Value);
        entry = packedLiterals[bits & BitMask[LiteralPackBits]];
        if (in > inputLimit || out > outLimit) break;
        continue;
      }
      if (slot->Op == OpEndOfBlock) {
        exit = FastExit::EndOfBlock;
        break;
      }
      length = (slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op])) &
               0xFFFF;
      drop(slot->Op);
    } else {
      const uint32_t saved = static_cast<uint32_t>(bits);
      const uint32_t used = entry & PackedBitsMask;
      drop(used);
      length = (entry >> 16) +
               ((saved & ((1u << used) - 1)) >> ((entry >> 8) & 0xFF));
    }

    // The distance slot too is looked up before the refill it may need.
    uint32_t packed = packedDistances[bits & BitMask[DistancePackBits]];
    if (afterLiterals || count < MaxDistanceBits + LiteralPackBits) refill();
    uint32_t distance;
    if (packed != DistanceWalk) {
      const uint32_t saved = static_cast<uint32_t>(bits);
      const uint32_t used = packed & PackedBitsMask;
      drop(used);
      distance = (packed >> 16) +
                 ((saved & ((1u << used) - 1)) >> ((packed >> 8) & 0xFF));
    } else {
      // A block whose distance code is empty may hold literals only.
      const HuffmanEntry* slot =
          distances == nullptr ? nullptr
                               : WalkCode(distances, distanceMask, bits, count);
      if (slot == nullptr) {
        exit = FastExit::BadData;
        break;
      }
      distance = slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op]);
      drop(slot->Op);
    }
    entry = packedLiterals[bits & BitMask[LiteralPackBits]];
    ReachHistory(out - distance);
    CopyWithSlack(out, distance, length);
    out += length;
    if (in > inputLimit || out > outLimit) break;
  }

  HandBack(inputStart, in, bits, count, out);
  return exit;
}

// The most bits the plain loop asks its reader for while it reads one code:
// the longest code, since no table reaches past it and the roots are
// narrower. Where fewer are left in the buffer, it refills there.
constexpr uint32_t LongestDeflateCode = 15;
// The most for one symbol: a length and its distance with all their extra
// bits.
constexpr uint32_t MaxSymbolBits =
    LongestDeflateCode + 5 + LongestDeflateCode + 13;

// Decodes symbols over the last bytes of the input buffer, where the fast
// loop stops: it loads bytes one at a time and never past the buffer's last
// byte, so every bit it holds is the stream's. It decodes a symbol only
// while it holds all the bits the plain loop could ask for on the way, so
// that the plain loop, going on after it, refills at the same symbol: a
// length and its distance while the bits for the longest are held, and
// after that a literal while the bits for the longest code are.
// Kept apart from the fast loop: in the same function it slowed it down.
[[gnu::noinline]] FastExit DecodeTail(HuffmanTable literals,
                                      int32_t literalBits,
                                      HuffmanTable distances,
                                      int32_t distanceBits) {
  uint8_t* const run = Session.Window;
  uint8_t* out = run + Session.WindowPos;
  uint8_t* const outLimit = run + (WindowSize - 1);
  const uint8_t* const inputBase = Session.InputBuffer;
  const uint8_t* const inputStart = inputBase + Session.InputPos;
  const uint8_t* const inputEnd = inputBase + Session.InputLast + 1;
  const uint8_t* in = inputStart;
  uint64_t bits = Session.BitBuffer;
  uint32_t count = Session.BitCount;
  FastExit exit = FastExit::Slow;

  while (out <= outLimit) {
    while (count <= 56 && in < inputEnd) {
      bits |= uint64_t{*in++} << count;
      count += 8;
    }
    if (count < LongestDeflateCode) break;
    const uint32_t entry = g_packedLiterals[bits & BitMask[LiteralPackBits]];
    if (entry & PackedLiteral) {
      const uint32_t used = entry & PackedBitsMask;
      bits >>= used;
      count -= used;
      *out++ = static_cast<uint8_t>(entry >> 16);
      continue;
    }
    if (count < MaxSymbolBits) break;
    const HuffmanEntry* slot =
        WalkCode(literals, BitMask[literalBits], bits, count);
    if (slot == nullptr) {
      exit = FastExit::BadData;
      break;
    }
    if (slot->Op == OpLiteral) {
      *out++ = static_cast<uint8_t>(slot->Value);
      continue;
    }
    if (slot->Op == OpEndOfBlock) {
      exit = FastExit::EndOfBlock;
      break;
    }
    const uint32_t length =
        (slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op])) &
        0xFFFF;
    bits >>= slot->Op;
    count -= slot->Op;
    slot = distances == nullptr
               ? nullptr
               : WalkCode(distances, BitMask[distanceBits], bits, count);
    if (slot == nullptr) {
      exit = FastExit::BadData;
      break;
    }
    const uint32_t distance =
        slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op]);
    bits >>= slot->Op;
    count -= slot->Op;
    ReachHistory(out - distance);
    CopyWithSlack(out, distance, length);
    out += length;
  }

  HandBack(inputStart, in, bits, count, out);
  return exit;
}

// ---- Blocks -----------------------------------------------------------------

// After a fast loop: writes the run it filled first, as it would have been
// written the moment it filled; true when decoding stops there, with its
// result.
bool StopsAfterFastLoop(FastExit exit, UnzipResult* result) {
  if (Session.WindowPos >= WindowSize && !FlushRun()) {
    *result = packdefs::ResultWriteError;
    return true;
  }
  switch (exit) {
    case FastExit::EndOfBlock: *result = packdefs::ResultOk; return true;
    case FastExit::BadData: *result = packdefs::ResultBadArchive; return true;
    case FastExit::Slow: break;
  }
  return false;
}

UnzipResult DecodeCodedData(HuffmanTable literals, int32_t literalBits,
                            HuffmanTable distances, int32_t distanceBits) {
  const bool fast =
      g_fastLoop && PackTables(literals, literalBits, distances, distanceBits);
  for (;;) {
    if (Session.AbortRequested) return packdefs::ResultAborted;
    if (Session.InputExhausted) return packdefs::ResultReadError;

    // The fast loop while the input buffer holds 16 bytes, then the tail
    // loop over the rest, then the plain way, which refills.
    if (fast && Session.InputLast + 1 - Session.InputPos >= FastInputBytes) {
      UnzipResult result;
      if (StopsAfterFastLoop(
              DecodeFast(literals, literalBits, distances, distanceBits),
              &result))
        return result;
      if (Session.InputLast + 1 - Session.InputPos >= FastInputBytes) continue;
      if (StopsAfterFastLoop(
              DecodeTail(literals, literalBits, distances, distanceBits),
              &result))
        return result;
    }

    // One symbol the plain way: near the end of the input buffer or of the
    // run.
    const HuffmanEntry* slot = ReadCode(literals, literalBits);
    if (slot == nullptr) return packdefs::ResultBadArchive;
    if (slot->Op == OpLiteral) {
      Session.Window[Session.WindowPos++] = static_cast<uint8_t>(slot->Value);
      if (Session.WindowPos == WindowSize && !FlushRun())
        return packdefs::ResultWriteError;
      continue;
    }
    if (slot->Op == OpEndOfBlock) return packdefs::ResultOk;
    const uint32_t length = (slot->Value + ReadExtra(slot->Op)) & 0xFFFF;
    // A block whose distance code is empty may hold literals only.
    if (distances == nullptr) return packdefs::ResultBadArchive;
    slot = ReadCode(distances, distanceBits);
    if (slot == nullptr) return packdefs::ResultBadArchive;
    const uint32_t distance = slot->Value + ReadExtra(slot->Op);
    if (!CopyMatch(length, distance)) return packdefs::ResultWriteError;
  }
}

UnzipResult DecodeStoredBlock() {
  DumpBits(Session.BitCount & 7);
  NeedBits(16);
  uint32_t n = Session.BitBuffer & 0xFFFF;
  DumpBits(16);
  NeedBits(16);
  if (n != (~Session.BitBuffer & 0xFFFF)) return packdefs::ResultBadArchive;
  DumpBits(16);

  while (n > 0 && !Session.AbortRequested && !Session.InputExhausted) {
    if (g_fastLoop && Session.BitCount == 0 &&
        Session.InputPos <= Session.InputLast) {
      // Byte-aligned with bytes in the buffer: take as many as the buffer,
      // the block and the window allow in one move. The flags cannot change
      // before the buffer is used up.
      uint32_t run =
          static_cast<uint32_t>(Session.InputLast - Session.InputPos + 1);
      if (run > n) run = n;
      const uint32_t room =
          static_cast<uint32_t>(WindowSize - Session.WindowPos);
      if (run > room) run = room;
      std::memcpy(Session.Window + Session.WindowPos,
                  Session.InputBuffer + Session.InputPos, run);
      Session.InputPos = static_cast<int16_t>(Session.InputPos + run);
      Session.WindowPos = static_cast<uint16_t>(Session.WindowPos + run);
      n -= run;
    } else {
      // A byte left in the bit buffer, or a refill.
      --n;
      NeedBits(8);
      Session.Window[Session.WindowPos++] =
          static_cast<uint8_t>(Session.BitBuffer);
      DumpBits(8);
    }
    if (Session.WindowPos == WindowSize && !FlushRun())
      return packdefs::ResultWriteError;
  }
  if (Session.AbortRequested) return packdefs::ResultAborted;
  if (Session.InputExhausted) return packdefs::ResultReadError;
  return packdefs::ResultOk;
}

UnzipResult DecodeFixedBlock() {
  uint16_t lengths[288];
  for (int s = 0; s < 288; ++s)
    lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  OwnedTable literals;
  int32_t literalBits = FixedLiteralRootBits;
  const BuildResult built =
      BuildHuffmanTable(lengths, 288, 257, LengthBase, LengthExtraBits,
                        &literals.table, &literalBits);
  if (built == BuildNoMemory) return packdefs::ResultReadError;
  if (built != BuildComplete) return packdefs::ResultBadArchive;

  for (int s = 0; s < 30; ++s) lengths[s] = 5;
  OwnedTable distances;
  int32_t distanceBits = FixedDistanceRootBits;
  const BuildResult builtDistances =
      BuildHuffmanTable(lengths, 30, 0, DistanceBase, DistanceExtraBits,
                        &distances.table, &distanceBits);
  if (builtDistances != BuildComplete && builtDistances != BuildIncomplete)
    return packdefs::ResultBadArchive;

  return DecodeCodedData(literals.table, literalBits, distances.table,
                         distanceBits);
}

UnzipResult DecodeDynamicBlock() {
  NeedBits(5);
  const uint32_t nl = 257 + (Session.BitBuffer & 31);
  DumpBits(5);
  NeedBits(5);
  const uint32_t nd = 1 + (Session.BitBuffer & 31);
  DumpBits(5);
  NeedBits(4);
  const uint32_t nb = 4 + (Session.BitBuffer & 15);
  DumpBits(4);

  uint16_t lengths[MaxLengths] = {};
  for (uint32_t j = 0; j < nb; ++j) {
    NeedBits(3);
    lengths[CodeLengthOrder[j]] = static_cast<uint16_t>(Session.BitBuffer & 7);
    DumpBits(3);
  }

  {
    OwnedTable codeLengths;
    int32_t codeLengthBits = CodeLengthRootBits;
    // Only a complete code is usable; an empty one (no table) is refused
    // here rather than looked up in.
    if (BuildHuffmanTable(lengths, 19, 19, nullptr, nullptr, &codeLengths.table,
                          &codeLengthBits) != BuildComplete ||
        codeLengths.table == nullptr)
      return packdefs::ResultBadArchive;

    // The code-length code is at most 7 bits long and its root table as
    // wide as its longest code, so one look-up always ends on a symbol.
    const uint32_t total = nl + nd;
    uint32_t i = 0;
    uint16_t last = 0;
    while (i < total) {
      NeedBits(static_cast<uint8_t>(codeLengthBits));
      const HuffmanEntry& slot =
          codeLengths.table[Session.BitBuffer & BitMask[codeLengthBits]];
      // The free pattern of a code with a single 1-bit code.
      if (slot.Op == OpInvalid) return packdefs::ResultBadArchive;
      DumpBits(slot.Bits);
      const uint32_t symbol = slot.Value;
      uint32_t repeat;
      uint16_t value;
      if (symbol < 16) {
        lengths[i++] = static_cast<uint16_t>(symbol);
        last = static_cast<uint16_t>(symbol);
        continue;
      } else if (symbol == 16) {
        repeat = 3 + ReadExtra(2);
        if (i + repeat > total) return packdefs::ResultCrcError;
        value = last;
      } else if (symbol == 17) {
        repeat = 3 + ReadExtra(3);
        if (i + repeat > total) return packdefs::ResultCrcError;
        value = 0;
        last = 0;
      } else {
        repeat = 11 + ReadExtra(7);
        if (i + repeat > total) return packdefs::ResultBadArchive;
        value = 0;
        last = 0;
      }
      while (repeat-- > 0) lengths[i++] = value;
    }
  }

  OwnedTable literals;
  int32_t literalBits = LiteralRootBits;
  // An empty literal/length code has not even an end of block: refused.
  if (BuildHuffmanTable(lengths, static_cast<uint16_t>(nl), 257, LengthBase,
                        LengthExtraBits, &literals.table,
                        &literalBits) != BuildComplete ||
      literals.table == nullptr)
    return packdefs::ResultBadArchive;

  OwnedTable distances;
  int32_t distanceBits = DistanceRootBits;
  const BuildResult builtDistances = BuildHuffmanTable(
      lengths + nl, static_cast<uint16_t>(nd), 0, DistanceBase,
      DistanceExtraBits, &distances.table, &distanceBits);
  if (builtDistances != BuildComplete && builtDistances != BuildIncomplete)
    return packdefs::ResultBadArchive;

  return DecodeCodedData(literals.table, literalBits, distances.table,
                         distanceBits);
}

UnzipResult DecodeBlock(int32_t* lastBlock) {
  NeedBits(1);
  *lastBlock = static_cast<int32_t>(Session.BitBuffer & 1);
  DumpBits(1);
  NeedBits(2);
  const uint32_t type = Session.BitBuffer & 3;
  DumpBits(2);
  switch (type) {
    case 0: return DecodeStoredBlock();
    case 1: return DecodeFixedBlock();
    case 2: return DecodeDynamicBlock();
    default: return packdefs::ResultBadArchive;
  }
}

}  // namespace

void SetInflateFastLoop(bool enabled) { g_fastLoop = enabled; }

UnzipResult Inflate() {
  const OutputBuffer buffer;
  Session.InputPos = 0;
  Session.InputLast = -1;
  Session.WindowPos = 0;
  Session.BitCount = 0;
  Session.BitBuffer = 0;
  int32_t lastBlock = 0;
  do {
    const UnzipResult result = DecodeBlock(&lastBlock);
    if (result != packdefs::ResultOk) return result;
  } while (lastBlock == 0);
  return FlushOutput(Session.WindowPos) ? packdefs::ResultOk
                                        : packdefs::ResultWriteError;
}

UnzipResult CopyStored() {
  while (Session.BytesRead < Session.CompressedSize &&
         !Session.AbortRequested) {
    const int64_t left = Session.CompressedSize - Session.BytesRead;
    const int32_t n =
        left > WindowSize ? WindowSize : static_cast<int32_t>(left);
    // Stored data longer than the central directory says is refused
    // before it is read.
    if (Session.BytesRead + int64_t{n} > Session.InputLimit) {
      Session.LimitExceeded = true;
      return packdefs::ResultBadArchive;
    }
    uint32_t got = 0;
    const uint32_t error = platform::ReadBytes(
        Session.ArchiveFile, Session.Window, static_cast<uint32_t>(n), &got);
    if (error != platform::ErrorSuccess || got < static_cast<uint32_t>(n))
      return packdefs::ResultReadError;
    if (!FlushOutput(static_cast<uint16_t>(n)))
      return packdefs::ResultWriteError;
    Session.BytesRead += n;
    PumpMessages();
    ReportProgress();
  }
  return Session.AbortRequested ? packdefs::ResultAborted : packdefs::ResultOk;
}

}  // namespace unzip
