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
#include "unzip/deflate_tables.h"
#include "unzip/huffman.h"
#include "unzip/inflate.h"
#include "unzip/zip_format.h"

namespace unzip {

namespace {

bool g_fastLoop = true;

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
// of history a match may reach back into, then room for two 32768-byte runs
// (RunsPerBuffer). g_run names the run being filled, at WindowPos, and the
// 32768 bytes just before it are always the output that came before, or
// zero before the start of the entry, as in a fresh window. That zero
// history is written only when a match first reaches into it, which sound
// data never does: clearing it for each of many small entries would cost
// more than decoding them.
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
constexpr int32_t OutputBufferSize =
    HistorySize + RunsPerBuffer * WindowSize + FastOverflow;
alignas(64) uint8_t g_output[OutputBufferSize];
uint8_t* const g_runsStart = g_output + HistorySize;
uint8_t* const g_runsEnd =
    g_output + HistorySize + ptrdiff_t{RunsPerBuffer} * WindowSize;

// The run being filled: the first run when an entry starts.
uint8_t* g_run = g_runsStart;

// Below this, the history still holds another entry's bytes.
const uint8_t* g_historyStart = g_output;

// Called for a match that reads from `source`: zeroes the history the entry
// has not written yet when the match reaches into it.
inline void ReachHistory(const uint8_t* source) {
  if (source >= g_historyStart) return;
  std::memset(g_output, 0, static_cast<size_t>(g_historyStart - g_output));
  g_historyStart = g_output;
}

// Starts an entry on the first run, behind a history that is still
// another entry's.
void StartOutput() {
  g_run = g_runsStart;
  g_historyStart = g_runsStart;
  Session.WindowPos = 0;
}

// Writes the full run and moves on to the next, with the bytes the fast
// loop stored past the run's end (WindowPos - 32768 of them) at its start;
// false when the write failed. After the last run, the one just filled
// becomes the history in front of the first.
bool NextRun() {
  uint8_t* next = g_run + WindowSize;
  if (next == g_runsEnd) {
    std::memcpy(g_output, g_run, WindowSize);
    next = g_runsStart;
    g_historyStart = g_output;
  }
  const int32_t pos = FlushRun(g_run, WindowSize, Session.WindowPos, next);
  if (pos == RunWriteFailed) return false;
  Session.WindowPos = static_cast<uint16_t>(pos);
  g_run = next;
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
    uint8_t* const target = g_run + Session.WindowPos;
    ReachHistory(target - distance);
    CopyForward(target, target - distance, piece);
    length -= piece;
    Session.WindowPos = static_cast<uint16_t>(Session.WindowPos + piece);
    if (Session.WindowPos == WindowSize && !NextRun()) return false;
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
static_assert(PackedBitsMask + 1 == 64, "a shift of the 64-bit accumulator");
// The fields of a slot never overlap: the bits taken (code and extras)
// stay within bits 0-5, the code's length in bits 8-15 stays below the two
// flags, the flags below the value field, and every base fits its 16 bits.
static_assert(LiteralPackBits + 5 <= PackedBitsMask);
static_assert(DistancePackBits + 13 <= PackedBitsMask);
static_assert((LiteralPackBits << 8) < PackedWalk &&
              (DistancePackBits << 8) < PackedWalk);
static_assert((PackedLiteral | PackedWalk) < (1u << 16));
static_assert(MaxMatch < (1u << 16) && DistanceBase[29] < (1u << 16));
// A distance slot holds its base in bits 16-31, never 0: 0 means walk.
static_assert(DistanceBase[0] != 0 && DistanceWalk == 0);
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
//
// DecodeFast keeps the bit reader in two locals, `bits` (64 bits, bit 0 the
// next bit of the stream) and `count` (how many of them are counted), reads
// input straight from the session's input buffer through `in`, and writes
// output straight into the run through `out`. One pass of its loop decodes
// up to three literals, or up to two literals and a length with its
// distance, and then copies the match.
//
// What a pass may read. A refill loads the eight bytes at `in` in one go
// and counts the whole bytes that fit beside the `count` bits already held:
// (63 - count) / 8 of them, which leaves count at 56..63, that is
// FastRefillBits plus the count's own low three bits; `in` moves past the
// bytes counted, never by more than 7. A pass refills at its top, and a
// second time before its distance at most, so from where it starts it
// reads no byte past in + 7 + 8 - 1 = in + 14. A pass starts only while
// FastInputBytes (16) bytes are left in the buffer (in <= inputLimit), so
// every byte it loads is one the buffer holds: the fast loop never reads
// past InputLast, and never calls FillInput.
//
// The bits loaded above `count` are the stream's own next bits (or zeros
// where the shift pushed them out of the word): ORing the same bytes in
// again at the next refill leaves them as they are, so they need no
// clearing until the loop hands its state back (HandBack masks them off).
// A slot is looked up only in counted bits: at least LiteralPackBits are
// counted wherever the loop looks a literal/length slot up, and at least
// DistancePackBits where it looks a distance slot up (static_asserts below).
//
// What a pass may write. It starts only while the run has a byte free
// (out <= outLimit) and stores at most FastPassStores bytes from there:
// three literals, or a literal or two and one match of MaxMatch bytes with
// the CopySlack bytes the copy may store past the match's end. The run is
// followed by the next run (or the overflow area after the last), so those
// stores stay inside g_output, and nothing past `out` is ever read again
// before it is written.
//
// Leaving. No refill, flush, progress report or flag change can happen in
// here, so leaving for the plain loop at any symbol boundary is exact: the
// caller writes the run if the pass filled it, and the plain loop goes on
// from HandBack's state, which is what NeedBits would hold, give or take
// whole bytes still in the input buffer.

// The width of the local bit accumulator, and what a refill counts at
// least: whole bytes only, so up to seven bits of the word stay uncounted.
constexpr uint32_t AccumulatorBits = 64;
constexpr uint32_t FastRefillBits = AccumulatorBits - 8;  // 56

// The refill's count is count + 8 * ((63 - count) / 8): the bytes that fit
// are added, and the count's low three bits (a byte's partial use) stay.
// With FastRefillBits a multiple of 8 whose bits 3..5 are all set, that sum
// is count | FastRefillBits for every count below 64, one instruction fewer.
constexpr bool RefillCountIsAnOr() {
  for (uint32_t count = 0; count < AccumulatorBits; ++count)
    if ((count | FastRefillBits) !=
        count + 8 * ((AccumulatorBits - 1 - count) / 8))
      return false;
  return true;
}
static_assert(RefillCountIsAnOr());

// Bits a pass may take after its top refill, each step followed by the
// look-up of the next slot, which must find its bits counted: up to three
// packed literals (LiteralPackBits at most each) and the next literal
// slot; or up to two, a length code walked with its extra bits and the
// distance slot; or up to two and a literal walked in the table (up to the
// longest code) and the next literal slot. The distance itself (up to
// 15 + 13 bits) and the literal slot after it get a refill of their own
// whenever fewer bits are left.
constexpr uint32_t LongestDeflateCode = 15;
constexpr uint32_t LiteralsPerRefill = 3;
constexpr uint32_t MaxLengthBits = LongestDeflateCode + 5;
constexpr uint32_t MaxDistanceBits = LongestDeflateCode + 13;
static_assert(LiteralsPerRefill * LiteralPackBits + LiteralPackBits <=
              FastRefillBits);
static_assert((LiteralsPerRefill - 1) * LiteralPackBits + MaxLengthBits +
                  DistancePackBits <=
              FastRefillBits);
static_assert((LiteralsPerRefill - 1) * LiteralPackBits + LongestDeflateCode +
                  LiteralPackBits <=
              FastRefillBits);
static_assert(MaxDistanceBits + LiteralPackBits <= FastRefillBits);

// Bytes the fast loop needs in the input buffer at the top of a pass: the
// two refills of a pass read no further than 7 + 8 bytes ahead.
constexpr int32_t FastInputBytes = 16;
static_assert(7 + 8 <= FastInputBytes);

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

// A length's or distance's value once WalkCode has found its slot: the
// base plus the extra bits that follow the code, which are dropped. The
// caller has counted them with the code.
inline uint32_t TakeBaseAndExtra(const HuffmanEntry* slot, uint64_t& bits,
                                 uint32_t& count) {
  const uint32_t value =
      slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op]);
  bits >>= slot->Op;
  count -= slot->Op;
  return value;
}

// Leaving a fast loop that read from inputStart to in and wrote up to out:
// the unread whole bytes that came from this buffer go back to it, and the
// session's bit reader and window position take the loop's. Whole bytes
// held from before the loop (at most 23 bits' worth) stay in BitBuffer:
// they may have come from an earlier fill of the buffer.
inline void HandBack(const uint8_t* inputStart, const uint8_t* in,
                     uint64_t bits, uint32_t count, const uint8_t* out) {
  uint32_t wholeBytes = count >> 3;
  const uint32_t taken = static_cast<uint32_t>(in - inputStart);
  if (wholeBytes > taken) wholeBytes = taken;
  Session.InputPos = static_cast<int16_t>(in - Session.InputBuffer);
  GiveBackInput(bits, count, wholeBytes);
  Session.WindowPos = static_cast<uint16_t>(out - g_run);
}

// Decodes symbols while the input buffer holds FastInputBytes more bytes
// and the run has room for a pass: see the block at the head of this
// section for what a pass reads and writes.
FastExit DecodeFast(HuffmanTable literals, int32_t literalBits,
                    HuffmanTable distances, int32_t distanceBits) {
  uint8_t* const run = g_run;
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

  // Loads eight bytes and counts the whole ones that fit: `in` moves past
  // those (0..7 of them) and count goes to 56..63 (RefillCountIsAnOr). The
  // bits loaded above the count are the stream's next bits, loaded again by
  // the next refill (and masked off by HandBack).
  auto refill = [&] {
    bits |= Load64(in) << count;
    in += (AccumulatorBits - 1 - count) >> 3;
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
      // Base and extra bits of a length never pass MaxMatch, so the sum is
      // already the 16-bit length the plain loop computes.
      length = TakeBaseAndExtra(slot, bits, count);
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
      distance = TakeBaseAndExtra(slot, bits, count);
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

// The most bits the plain loop asks its reader for while it reads one code
// is LongestDeflateCode, since no table reaches past it and the roots are
// narrower; where fewer are left in the buffer, it refills there. The most
// for one symbol: a length and its distance with all their extra bits.
constexpr uint32_t MaxSymbolBits = MaxLengthBits + MaxDistanceBits;
static_assert(MaxSymbolBits <= AccumulatorBits - 8,
              "the tail loop holds a whole symbol after topping up");

// Decodes symbols over the last bytes of the input buffer, where the fast
// loop stops (fewer than FastInputBytes left). It reads no word: it tops
// the accumulator up one byte at a time and never past the buffer's last
// byte, so every bit it holds is the stream's, and it never calls
// FillInput. It decodes a symbol only while it holds all the bits the plain
// loop could ask for on the way, so that the plain loop, going on after it,
// refills at the same symbol: a length and its distance while the bits for
// the longest pair are held (MaxSymbolBits), and a literal while the bits
// for the longest code are. Its writes are the fast loop's: a pass starts
// while the run has a byte free and stores at most FastPassStores bytes.
// Kept apart from the fast loop: in the same function it slowed it down.
[[gnu::noinline]] FastExit DecodeTail(HuffmanTable literals,
                                      int32_t literalBits,
                                      HuffmanTable distances,
                                      int32_t distanceBits) {
  uint8_t* const run = g_run;
  uint8_t* out = run + Session.WindowPos;
  uint8_t* const outLimit = run + (WindowSize - 1);
  const uint8_t* const inputBase = Session.InputBuffer;
  const uint8_t* const inputStart = inputBase + Session.InputPos;
  const uint8_t* const inputEnd = inputBase + Session.InputLast + 1;
  const uint8_t* in = inputStart;
  // The session's bits are followed by zeros, so bytes can be ORed in above.
  uint64_t bits = Session.BitBuffer;
  uint32_t count = Session.BitCount;
  FastExit exit = FastExit::Slow;

  while (out <= outLimit) {
    // Top up while another whole byte fits in the accumulator.
    while (count <= AccumulatorBits - 8 && in < inputEnd) {
      bits |= uint64_t{*in++} << count;
      count += 8;
    }
    // The buffer is used up: the plain loop may have to refill here.
    if (count < LongestDeflateCode) break;

    // A literal whose code the packed table holds: one look-up.
    const uint32_t entry = g_packedLiterals[bits & BitMask[LiteralPackBits]];
    if (entry & PackedLiteral) {
      const uint32_t used = entry & PackedBitsMask;
      bits >>= used;
      count -= used;
      *out++ = static_cast<uint8_t>(entry >> 16);
      continue;
    }

    // Anything else is walked in the tables, once a whole symbol is held.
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
    // A length, as the fast loop reads it (16 bits, never masked).
    const uint32_t length = TakeBaseAndExtra(slot, bits, count);
    // Its distance; a block whose distance code is empty may hold literals
    // only.
    slot = distances == nullptr
               ? nullptr
               : WalkCode(distances, BitMask[distanceBits], bits, count);
    if (slot == nullptr) {
      exit = FastExit::BadData;
      break;
    }
    const uint32_t distance = TakeBaseAndExtra(slot, bits, count);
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
  if (Session.WindowPos >= WindowSize && !NextRun()) {
    *result = ResultWriteError;
    return true;
  }
  switch (exit) {
    case FastExit::EndOfBlock: *result = ResultOk; return true;
    case FastExit::BadData: *result = ResultBadArchive; return true;
    case FastExit::Slow: break;
  }
  return false;
}

UnzipResult DecodeCodedData(HuffmanTable literals, int32_t literalBits,
                            HuffmanTable distances, int32_t distanceBits) {
  const bool fast =
      g_fastLoop && PackTables(literals, literalBits, distances, distanceBits);
  for (;;) {
    if (Session.AbortRequested) return ResultAborted;
    if (Session.InputExhausted) return ResultReadError;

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
    if (slot == nullptr) return ResultBadArchive;
    if (slot->Op == OpLiteral) {
      g_run[Session.WindowPos++] = static_cast<uint8_t>(slot->Value);
      if (Session.WindowPos == WindowSize && !NextRun())
        return ResultWriteError;
      continue;
    }
    if (slot->Op == OpEndOfBlock) return ResultOk;
    // A 16-bit length: base and extra bits never pass MaxMatch.
    const uint32_t length = slot->Value + ReadExtra(slot->Op);
    // A block whose distance code is empty may hold literals only.
    if (distances == nullptr) return ResultBadArchive;
    slot = ReadCode(distances, distanceBits);
    if (slot == nullptr) return ResultBadArchive;
    const uint32_t distance = slot->Value + ReadExtra(slot->Op);
    if (!CopyMatch(length, distance)) return ResultWriteError;
  }
}

UnzipResult DecodeStoredBlock() {
  DumpBits(Session.BitCount & 7);
  NeedBits(16);
  uint32_t n = Session.BitBuffer & 0xFFFF;
  DumpBits(16);
  NeedBits(16);
  if (n != (~Session.BitBuffer & 0xFFFF)) return ResultBadArchive;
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
      std::memcpy(g_run + Session.WindowPos,
                  Session.InputBuffer + Session.InputPos, run);
      Session.InputPos = static_cast<int16_t>(Session.InputPos + run);
      Session.WindowPos = static_cast<uint16_t>(Session.WindowPos + run);
      n -= run;
    } else {
      // A byte left in the bit buffer, or a refill.
      --n;
      NeedBits(8);
      g_run[Session.WindowPos++] = static_cast<uint8_t>(Session.BitBuffer);
      DumpBits(8);
    }
    if (Session.WindowPos == WindowSize && !NextRun()) return ResultWriteError;
  }
  if (Session.AbortRequested) return ResultAborted;
  if (Session.InputExhausted) return ResultReadError;
  return ResultOk;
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
  // Running out of memory for this one table is a read error, while the
  // same failure for any other table of a block (the fixed distances below,
  // every table of a dynamic block) is a bad archive. Both are the results
  // this engine gives by design, and the tests hold them: keep them apart.
  if (built == BuildNoMemory) return ResultReadError;
  if (built != BuildComplete) return ResultBadArchive;

  for (int s = 0; s < 30; ++s) lengths[s] = 5;
  OwnedTable distances;
  int32_t distanceBits = FixedDistanceRootBits;
  const BuildResult builtDistances =
      BuildHuffmanTable(lengths, 30, 0, DistanceBase, DistanceExtraBits,
                        &distances.table, &distanceBits);
  if (builtDistances != BuildComplete && builtDistances != BuildIncomplete)
    return ResultBadArchive;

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
      return ResultBadArchive;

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
      if (slot.Op == OpInvalid) return ResultBadArchive;
      DumpBits(slot.Bits);
      const uint32_t symbol = slot.Value;
      uint32_t repeat;
      uint16_t value;
      // A repeat that runs past the lengths the block declared is a CRC
      // error for codes 16 and 17 and a bad archive for code 18. The
      // difference is by design, and the tests hold it: do not make them
      // agree.
      if (symbol < 16) {
        lengths[i++] = static_cast<uint16_t>(symbol);
        last = static_cast<uint16_t>(symbol);
        continue;
      } else if (symbol == 16) {
        repeat = 3 + ReadExtra(2);
        if (i + repeat > total) return ResultCrcError;
        value = last;
      } else if (symbol == 17) {
        repeat = 3 + ReadExtra(3);
        if (i + repeat > total) return ResultCrcError;
        value = 0;
        last = 0;
      } else {
        repeat = 11 + ReadExtra(7);
        if (i + repeat > total) return ResultBadArchive;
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
    return ResultBadArchive;

  OwnedTable distances;
  int32_t distanceBits = DistanceRootBits;
  const BuildResult builtDistances = BuildHuffmanTable(
      lengths + nl, static_cast<uint16_t>(nd), 0, DistanceBase,
      DistanceExtraBits, &distances.table, &distanceBits);
  if (builtDistances != BuildComplete && builtDistances != BuildIncomplete)
    return ResultBadArchive;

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
    default: return ResultBadArchive;
  }
}

}  // namespace

void SetInflateFastLoop(bool enabled) { g_fastLoop = enabled; }

UnzipResult Inflate() {
  ResetInput();
  StartOutput();
  int32_t lastBlock = 0;
  do {
    const UnzipResult result = DecodeBlock(&lastBlock);
    if (result != ResultOk) return result;
  } while (lastBlock == 0);
  return FlushOutput(g_run, Session.WindowPos) ? ResultOk : ResultWriteError;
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
      return ResultBadArchive;
    }
    uint32_t got = 0;
    const uint32_t error = platform::ReadBytes(
        Session.ArchiveFile, Session.Window, static_cast<uint32_t>(n), &got);
    if (error != platform::ErrorSuccess || got < static_cast<uint32_t>(n))
      return ResultReadError;
    if (!FlushOutput(Session.Window, static_cast<uint16_t>(n)))
      return ResultWriteError;
    Session.BytesRead += n;
    PumpMessages();
    ReportProgress();
  }
  return Session.AbortRequested ? ResultAborted : ResultOk;
}

}  // namespace unzip
