// inflate.cpp: the deflate decoder (stored, fixed and dynamic blocks) and
// the copy of stored entries.
//
// Every block is decoded by a plain loop that goes through the session's
// stream services one call at a time. Coded data also has a fast loop that
// keeps the bit reader in locals and takes bytes straight from the input
// buffer; it runs only where neither loop could refill the buffer or reach
// the end of the window, so both make the same refills, flushes and checks
// at the same points of the stream, and give the same results.
#include <cstring>

#include "unzip/decoders.h"
#include "unzip/huffman.h"
#include "unzip/inflate.h"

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

// ---- The window -----------------------------------------------------------

// Copies n bytes from src to dst in increasing order, each byte read after
// the ones before it were written: where dst is ahead of src by less than
// n, the last (dst - src) bytes repeat. Reads and writes only the n bytes
// of each range: bytes just past the target may still be read by a later
// match (they are the window's older data), so nothing is written there.
inline void CopyForward(uint8_t* dst, const uint8_t* src, uint32_t n) {
  if (src >= dst || static_cast<uint32_t>(dst - src) >= n) {
    // No byte is read after being written: a plain move. Short moves, the
    // common case, load both ends before storing them.
    if (n <= 16) {
      if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
      } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
      } else if (n == 3) {
        const uint8_t a = src[0], b = src[1], c = src[2];
        dst[0] = a;
        dst[1] = b;
        dst[2] = c;
      } else {
        for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];  // 0 to 2 bytes
      }
      return;
    }
    std::memmove(dst, src, n);
    return;
  }
  const uint32_t distance = static_cast<uint32_t>(dst - src);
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

// Appends `length` bytes copied from `distance` bytes back, as whole pieces
// where the source lies behind the target and byte by byte where it
// overlaps or wraps, flushing each time the window fills.
bool CopyMatch(uint32_t length, uint16_t from) {
  uint8_t* const window = Session.Window;
  while (length > 0) {
    from &= WindowSize - 1;
    const uint32_t pos = Session.WindowPos;
    uint32_t piece = WindowSize - (from > pos ? from : pos);
    if (piece > length) piece = length;
    length -= piece;
    CopyForward(window + pos, window + from, piece);
    Session.WindowPos = static_cast<uint16_t>(pos + piece);
    from = static_cast<uint16_t>(from + piece);
    if (Session.WindowPos == WindowSize) {
      if (!FlushOutput(WindowSize)) return false;
      Session.WindowPos = 0;
    }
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

// ---- The fast loop ----------------------------------------------------------

// The most input one symbol pair can take: a 15-bit length code with 5 extra
// bits and a 15-bit distance code with 13. A look-up never indexes past the
// longest code of its table, so with this many bits counted in the local
// bit buffer a whole pair decodes without a refill.
constexpr uint32_t MaxCodeLength = 15;
constexpr uint32_t PairBits = 15 + 5 + 15 + 13;

// A refill counts at least this many bits.
constexpr uint32_t FastRefillBits = 56;
static_assert(PairBits <= FastRefillBits);

// Bytes the fast loop needs in the input buffer before each refill: it
// loads eight at a time.
constexpr int32_t FastInputBytes = 8;

// Room the fast loop needs in the window per refill: the literals one
// refill can hold (a literal code is at least one bit) and one match, so
// the window never fills (and never needs a flush) inside the loop.
constexpr uint32_t FastWindowRoom = FastRefillBits + MaxMatch + 1;

enum class FastExit { Slow, EndOfBlock, BadData };

// Eight input bytes as one little-endian word.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The fast loop's distance look-up: one 32-bit slot per pattern of the next
// PackedDistanceBits bits, derived from the block's distance HuffmanTable
// by walking it for that pattern. A slot holds the whole code's length
// (bits 0-4), the extra bits to read (bits 8-15) and the base distance
// (bits 16-31); 0 means the code is longer than the pattern, or the pattern
// is free, and the HuffmanTable itself is walked. The root the table is
// built with (6 bits) leaves most distance codes of real data in
// sub-tables; this saves the link walk for codes up to 9 bits.
constexpr uint32_t PackedDistanceBits = 9;
uint32_t g_packedDistances[1u << PackedDistanceBits];
constexpr int32_t PackFrom = 16384;  // compressed bytes of the entry

void PackDistances(HuffmanTable distances, int32_t distanceBits) {
  // A root wider than the pattern cannot be indexed by it.
  if (distances == nullptr || distanceBits > int32_t{PackedDistanceBits}) {
    std::memset(g_packedDistances, 0, sizeof g_packedDistances);
    return;
  }
  for (uint32_t pattern = 0; pattern < (1u << PackedDistanceBits); ++pattern) {
    uint32_t packed = 0;
    const HuffmanEntry* slot = &distances[pattern & BitMask[distanceBits]];
    uint32_t used = 0;
    while (slot->Op > OpLinkBase && slot->Op != OpInvalid) {
      const uint32_t indexBits = slot->Op - OpLinkBase;
      used += slot->Bits;
      if (used + indexBits > PackedDistanceBits) break;
      slot = &slot->Next[(pattern >> used) & BitMask[indexBits]];
    }
    if (slot->Op <= OpLinkBase) {
      const uint32_t length = used + slot->Bits;
      if (length > 0 && length <= PackedDistanceBits)
        packed = static_cast<uint32_t>(slot->Value) << 16 |
                 static_cast<uint32_t>(slot->Op) << 8 | length;
    }
    g_packedDistances[pattern] = packed;
  }
}

// Decodes symbols while the input buffer holds eight more bytes and the
// window has room for a match. No refill, flush, progress report or flag
// change can happen in here, so leaving for the plain loop at any symbol
// boundary is exact. On leaving, the whole bytes still unread in the local
// bit buffer go back to the input buffer, as far as they came from it, so
// the session's bit reader holds what the plain loop would hold, give or
// take whole bytes it had not fetched yet.
FastExit DecodeFast(HuffmanTable literals, int32_t literalBits,
                    HuffmanTable distances, int32_t distanceBits,
                    bool packedDistances) {
  uint8_t* const window = Session.Window;
  const uint8_t* const input = Session.InputBuffer;
  const int32_t inputEnd = Session.InputLast + 1;  // one past the last byte
  int32_t pos = Session.InputPos;
  const int32_t startPos = pos;
  uint64_t bits = Session.BitBuffer;
  uint32_t count = Session.BitCount;
  uint32_t out = Session.WindowPos;
  const uint64_t literalMask = BitMask[literalBits];
  const uint64_t distanceMask = BitMask[distanceBits];
  FastExit exit = FastExit::Slow;

  while (pos + FastInputBytes <= inputEnd &&
         out + FastWindowRoom <= WindowSize) {
    // Refill to at least 56 bits. Whole bytes only are counted; the bits
    // loaded above `count` are ignored (and cleared on the way out).
    bits |= Load64(input + pos) << count;
    pos += static_cast<int32_t>((63 - count) >> 3);
    count |= FastRefillBits;

    const HuffmanEntry* slot = &literals[bits & literalMask];
    // Runs of literals, the common case, without a refill while a whole
    // code is still counted.
    while (slot->Op == OpLiteral) {
      bits >>= slot->Bits;
      count -= slot->Bits;
      window[out++] = static_cast<uint8_t>(slot->Value);
      if (count < MaxCodeLength) break;
      slot = &literals[bits & literalMask];
    }
    if (slot->Op == OpLiteral) continue;  // a run cut short: refill
    // A length and its distance must decode without leaving the loop in
    // between. A refill keeps the low bits, so the slot stays valid.
    if (count < PairBits) {
      if (pos + FastInputBytes > inputEnd) break;
      bits |= Load64(input + pos) << count;
      pos += static_cast<int32_t>((63 - count) >> 3);
      count |= FastRefillBits;
    }

    while (slot->Op > OpLinkBase) {
      if (slot->Op == OpInvalid) {
        exit = FastExit::BadData;
        goto done;
      }
      bits >>= slot->Bits;
      count -= slot->Bits;
      slot = &slot->Next[bits & BitMask[slot->Op - OpLinkBase]];
    }
    bits >>= slot->Bits;
    count -= slot->Bits;
    if (slot->Op == OpLiteral) {
      window[out++] = static_cast<uint8_t>(slot->Value);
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

    if (distances == nullptr) {
      exit = FastExit::BadData;
      break;
    }
    const uint32_t packed =
        packedDistances
            ? g_packedDistances[bits & ((1u << PackedDistanceBits) - 1)]
            : 0;
    uint32_t distance;
    if (packed != 0) {
      const uint32_t codeBits = packed & 0xFF;
      const uint32_t extra = (packed >> 8) & 0xFF;
      bits >>= codeBits;
      count -= codeBits;
      distance = (packed >> 16) + static_cast<uint32_t>(bits & BitMask[extra]);
      bits >>= extra;
      count -= extra;
    } else {
      slot = &distances[bits & distanceMask];
      while (slot->Op > OpLinkBase) {
        if (slot->Op == OpInvalid) {
          exit = FastExit::BadData;
          goto done;
        }
        bits >>= slot->Bits;
        count -= slot->Bits;
        slot = &slot->Next[bits & BitMask[slot->Op - OpLinkBase]];
      }
      bits >>= slot->Bits;
      count -= slot->Bits;
      distance = slot->Value + static_cast<uint32_t>(bits & BitMask[slot->Op]);
      bits >>= slot->Op;
      count -= slot->Op;
    }

    // The target never reaches the window's end here; the source may start
    // behind the window's start and wrap to its end.
    const uint32_t from = (out - distance) & (WindowSize - 1);
    if (distance <= out || from + length <= WindowSize) {
      CopyForward(window + out, window + from, length);
    } else {
      const uint32_t first = WindowSize - from;
      CopyForward(window + out, window + from, first);
      CopyForward(window + out + first, window, length - first);
    }
    out += length;
  }
done:
  // Hand back the unread whole bytes that came from this buffer.
  uint32_t giveBack = count >> 3;
  if (giveBack > static_cast<uint32_t>(pos - startPos))
    giveBack = static_cast<uint32_t>(pos - startPos);
  pos -= static_cast<int32_t>(giveBack);
  count -= giveBack << 3;
  Session.InputPos = static_cast<int16_t>(pos);
  Session.BitBuffer =
      static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
  Session.BitCount = static_cast<uint8_t>(count);
  Session.WindowPos = static_cast<uint16_t>(out);
  return exit;
}

// ---- Blocks -----------------------------------------------------------------

UnzipResult DecodeCodedData(HuffmanTable literals, int32_t literalBits,
                            HuffmanTable distances, int32_t distanceBits) {
  // Packing costs about as much as a few hundred matches: worth it for
  // the blocks of a large entry, not for the many small files of a
  // package.
  const bool packed = g_fastLoop && Session.CompressedSize >= PackFrom;
  if (packed) PackDistances(distances, distanceBits);
  for (;;) {
    if (Session.AbortRequested) return packdefs::ResultAborted;
    if (Session.InputExhausted) return packdefs::ResultReadError;

    if (g_fastLoop) {
      switch (
          DecodeFast(literals, literalBits, distances, distanceBits, packed)) {
        case FastExit::EndOfBlock: return packdefs::ResultOk;
        case FastExit::BadData: return packdefs::ResultBadArchive;
        case FastExit::Slow: break;
      }
    }

    // One symbol the plain way: near the end of the input buffer or of the
    // window.
    const HuffmanEntry* slot = ReadCode(literals, literalBits);
    if (slot == nullptr) return packdefs::ResultBadArchive;
    if (slot->Op == OpLiteral) {
      Session.Window[Session.WindowPos++] = static_cast<uint8_t>(slot->Value);
      if (Session.WindowPos == WindowSize) {
        if (!FlushOutput(WindowSize)) return packdefs::ResultWriteError;
        Session.WindowPos = 0;
      }
      continue;
    }
    if (slot->Op == OpEndOfBlock) return packdefs::ResultOk;
    const uint32_t length = (slot->Value + ReadExtra(slot->Op)) & 0xFFFF;
    // A block whose distance code is empty may hold literals only.
    if (distances == nullptr) return packdefs::ResultBadArchive;
    slot = ReadCode(distances, distanceBits);
    if (slot == nullptr) return packdefs::ResultBadArchive;
    const uint16_t from = static_cast<uint16_t>(
        Session.WindowPos - slot->Value - ReadExtra(slot->Op));
    if (!CopyMatch(length, from)) return packdefs::ResultWriteError;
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
    if (Session.WindowPos == WindowSize) {
      if (!FlushOutput(WindowSize)) return packdefs::ResultWriteError;
      Session.WindowPos = 0;
    }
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
    int32_t n = Session.CompressedSize - Session.BytesRead;
    if (n > WindowSize) n = WindowSize;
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
