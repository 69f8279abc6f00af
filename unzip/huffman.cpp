// huffman.cpp: builds and frees the chained decoding tables of prefix codes.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "unzip/huffman.h"

#include <new>

namespace unzip {

namespace {

int g_failAllocationCountdown = 0;

// One table of `size` slots behind its header. Only the header is set
// here: the build writes every slot (the free patterns of an incomplete
// code get OpInvalid slots), so zeroing them first would be wasted work.
HuffmanEntry* AllocateTable(uint32_t size) {
  if (g_failAllocationCountdown > 0 && --g_failAllocationCountdown == 0)
    return nullptr;
  HuffmanEntry* header = new (std::nothrow) HuffmanEntry[size + 1];
  if (header != nullptr)
    *header = HuffmanEntry{0, 0, static_cast<uint16_t>(size), nullptr};
  return header;
}

// Number of codes of each length 0..16; index 0 counts the symbols without
// a code.
using LengthCounts = uint32_t[MaxCodeBits + 1];

// Counts the codes of each length. False for a length above 16.
bool CountLengths(const uint16_t* lengths, uint16_t count,
                  LengthCounts codesOfLength) {
  for (uint32_t s = 0; s < count; ++s) {
    if (lengths[s] > MaxCodeBits) return false;
    ++codesOfLength[lengths[s]];
  }
  return true;
}

// The number of bit patterns of the longest length that no code uses, or
// -1 when the codes need more patterns than there are (over-subscribed).
// Each length's codes take their patterns; what is left doubles at the next
// length.
int32_t CountFreePatterns(const LengthCounts codesOfLength, uint32_t minLen,
                          uint32_t maxLen) {
  int32_t freePatterns = 1 << minLen;
  for (uint32_t len = minLen; len < maxLen; ++len) {
    freePatterns -= static_cast<int32_t>(codesOfLength[len]);
    if (freePatterns < 0) return -1;
    freePatterns <<= 1;
  }
  freePatterns -= static_cast<int32_t>(codesOfLength[maxLen]);
  return freePatterns < 0 ? -1 : freePatterns;
}

// The symbols that have a code, by length and then by symbol: the order in
// which canonical codes are handed out.
void SortSymbols(const uint16_t* lengths, uint16_t count,
                 const LengthCounts codesOfLength, uint32_t maxLen,
                 uint16_t* symbolsInCodeOrder) {
  // Where the next symbol of each length goes.
  uint32_t nextOfLength[MaxCodeBits + 2] = {};
  for (uint32_t len = 1; len < maxLen; ++len)
    nextOfLength[len + 1] = nextOfLength[len] + codesOfLength[len];
  for (uint32_t s = 0; s < count; ++s)
    if (lengths[s] != 0)
      symbolsInCodeOrder[nextOfLength[lengths[s]]++] = static_cast<uint16_t>(s);
}

// Places the canonical codes, shortest first, into a chain of tables.
//
// The code is kept bit-reversed, so its first bit is bit 0 as in the bit
// buffer, and is advanced from its first bit. The tables open along the
// current code form a stack of levels: level 0 is the root; each deeper
// level is a sub-table reached through a link in the level above. Per level
// the builder keeps the table's index bits, the table, and the code bits
// that led to it; bitsAbove_ is the number of code bits that the levels
// above the current table consume.
class TablePlacer {
 public:
  TablePlacer(const uint16_t* symbolsInCodeOrder, uint32_t listed,
              uint16_t simpleCount, const uint16_t* baseTable,
              const uint16_t* extraTable, const LengthCounts codesOfLength,
              uint32_t maxLen, uint32_t eob)
      : symbols_(symbolsInCodeOrder),
        listed_(listed),
        simpleCount_(simpleCount),
        baseTable_(baseTable),
        extraTable_(extraTable),
        codesOfLength_(codesOfLength),
        maxLen_(maxLen),
        eob_(eob) {}

  // Opens the root, which comes first in the chain and is always rootBits
  // wide. False when it cannot be allocated.
  bool OpenRoot(uint32_t rootBits) {
    lastHeader_ = AllocateTable(1u << rootBits);
    if (lastHeader_ == nullptr) return false;
    rootBits_ = rootBits;
    levelBits_[0] = rootBits;
    levelTable_[0] = lastHeader_ + 1;
    return true;
  }

  HuffmanTable Root() const { return levelTable_[0]; }

  // Codes no longer than the root: each fills every root slot whose low
  // bits are the code, and no sub-table is opened or closed meanwhile.
  // Returns the first length still to place.
  BuildResult PlaceRootCodes(uint32_t minLen, uint32_t* nextLength) {
    const uint32_t rootSize = 1u << rootBits_;
    HuffmanEntry* const root = levelTable_[0];
    uint32_t length = minLen;
    for (; length <= rootBits_; ++length) {
      const uint32_t step = 1u << length;
      for (uint32_t left = codesOfLength_[length]; left > 0; --left) {
        HuffmanEntry slot;
        if (!MakeSlot(length, &slot)) return BuildBadLengths;
        for (uint32_t i = code_; i < rootSize; i += step) root[i] = slot;
        AdvanceCode(length);
      }
    }
    *nextLength = length;
    return BuildComplete;
  }

  // Codes longer than the root, each in the sub-table that its bits beyond
  // the levels above lead to.
  BuildResult PlaceLongCodes(uint32_t firstLength) {
    for (uint32_t length = firstLength; length <= maxLen_; ++length) {
      for (uint32_t left = codesOfLength_[length]; left > 0; --left) {
        while (length > bitsAbove_ + levelBits_[level_])
          if (!OpenSubTable(length, left)) return BuildNoMemory;
        HuffmanEntry slot;
        if (!MakeSlot(length - bitsAbove_, &slot)) return BuildBadLengths;
        FillCurrentTable(length, slot);
        AdvanceCode(length);
        CloseFinishedTables();
      }
    }
    return BuildComplete;
  }

 private:
  // The contents of the next code's slot: the next listed symbol, or
  // OpInvalid once they are all placed. False for a symbol that needs the
  // base and extra tables when they were not given.
  bool MakeSlot(uint32_t bits, HuffmanEntry* slot) {
    slot->Bits = static_cast<uint8_t>(bits);
    slot->Value = 0;
    slot->Next = nullptr;
    if (nextSymbol_ >= listed_) {
      slot->Op = OpInvalid;
      return true;
    }
    const uint32_t s = symbols_[nextSymbol_++];
    if (s < simpleCount_) {
      slot->Op = s < 256 ? OpLiteral : OpEndOfBlock;
      slot->Value = static_cast<uint16_t>(s);
      return true;
    }
    if (baseTable_ == nullptr || extraTable_ == nullptr) return false;
    slot->Op = static_cast<uint8_t>(extraTable_[s - simpleCount_] & 0xFF);
    slot->Value = baseTable_[s - simpleCount_];
    return true;
  }

  // Next code in canonical order: add one at the code's last bit, which in
  // the reversed code is bit length - 1, carrying toward bit 0.
  void AdvanceCode(uint32_t length) {
    uint32_t bit = 1u << (length - 1);
    while (code_ & bit) {
      code_ ^= bit;
      bit >>= 1;
    }
    code_ ^= bit;
  }

  // Index bits of a sub-table that starts with a code of `length`, with
  // `codesLeft` codes of that length still to place (this one included).
  // Just wide enough for this code, unless that leaves patterns over: then
  // wider, as long as the longer codes that follow fill the patterns a
  // wider table adds, but never wider than the root nor past the longest
  // code. A table never extends past the end of the end-of-block code, so
  // that code always ends a table level.
  uint32_t SubTableBits(uint32_t length, uint32_t codesLeft) const {
    const uint32_t widest =
        maxLen_ - bitsAbove_ < rootBits_ ? maxLen_ - bitsAbove_ : rootBits_;
    uint32_t bits = length - bitsAbove_;
    uint32_t patternsOver = 1u << bits;
    if (patternsOver > codesLeft + 1) {
      patternsOver -= codesLeft + 1;
      ++bits;
      for (uint32_t next = length + 1; bits < widest && next <= maxLen_;
           ++next) {
        patternsOver <<= 1;
        if (codesOfLength_[next] >= patternsOver) break;
        patternsOver -= codesOfLength_[next];
        ++bits;
      }
    }
    if (bitsAbove_ + bits > eob_ && bitsAbove_ < eob_) bits = eob_ - bitsAbove_;
    return bits;
  }

  // Opens one level deeper: allocates the sub-table, chains it after the
  // table allocated last, and links it from the current table at the
  // pattern of the code bits that lead to it. False when it cannot be
  // allocated.
  bool OpenSubTable(uint32_t length, uint32_t codesLeft) {
    bitsAbove_ += levelBits_[level_];
    ++level_;
    const uint32_t bits = SubTableBits(length, codesLeft);
    levelBits_[level_] = bits;
    HuffmanEntry* header = AllocateTable(1u << bits);
    if (header == nullptr) return false;
    lastHeader_->Next = header + 1;
    lastHeader_ = header;
    levelTable_[level_] = header + 1;
    levelCode_[level_] = code_;
    const uint32_t parentBits = levelBits_[level_ - 1];
    const uint32_t index =
        (code_ & ((1u << bitsAbove_) - 1)) >> (bitsAbove_ - parentBits);
    HuffmanEntry& link = levelTable_[level_ - 1][index];
    link.Op = static_cast<uint8_t>(OpLinkBase + bits);
    link.Bits = static_cast<uint8_t>(parentBits);
    link.Value = 0;
    link.Next = levelTable_[level_];
    return true;
  }

  // The code's slot in the current table, repeated for every value of the
  // index bits that lie beyond the code's end. length - bitsAbove_ is at
  // most the table's index bits here, so every index stays below its size.
  void FillCurrentTable(uint32_t length, const HuffmanEntry& slot) {
    const uint32_t size = 1u << levelBits_[level_];
    const uint32_t step = 1u << (length - bitsAbove_);
    HuffmanEntry* const table = levelTable_[level_];
    for (uint32_t i = code_ >> bitsAbove_; i < size; i += step) table[i] = slot;
  }

  // Leaves the tables whose patterns are all placed: the code no longer
  // starts with the bits that led to them.
  void CloseFinishedTables() {
    while (level_ > 0 &&
           (code_ & ((1u << bitsAbove_) - 1)) != levelCode_[level_]) {
      --level_;
      bitsAbove_ -= levelBits_[level_];
    }
  }

  // The code set.
  const uint16_t* const symbols_;
  const uint32_t listed_;
  const uint16_t simpleCount_;
  const uint16_t* const baseTable_;
  const uint16_t* const extraTable_;
  const uint32_t* const codesOfLength_;
  const uint32_t maxLen_;
  const uint32_t eob_;

  // Where the placing stands.
  uint32_t rootBits_ = 0;
  uint32_t code_ = 0;        // the next code, bit-reversed
  uint32_t nextSymbol_ = 0;  // its entry in symbols_
  int level_ = 0;            // the current table's level
  uint32_t bitsAbove_ = 0;   // code bits the levels above it consume
  uint32_t levelBits_[MaxCodeBits + 1] = {};        // index bits
  HuffmanEntry* levelTable_[MaxCodeBits + 1] = {};  // the table
  uint32_t levelCode_[MaxCodeBits + 1] = {};        // bits leading there
  HuffmanEntry* lastHeader_ = nullptr;  // header of the last allocation
};

}  // namespace

void FailTableAllocation(int nth) { g_failAllocationCountdown = nth; }

void FreeHuffmanTable(HuffmanTable table) {
  while (table != nullptr) {
    HuffmanEntry* header = table - 1;
    HuffmanTable following = header->Next;
    delete[] header;
    table = following;
  }
}

BuildResult BuildHuffmanTable(const uint16_t* lengths, uint16_t count,
                              uint16_t simpleCount, const uint16_t* baseTable,
                              const uint16_t* extraTable, HuffmanTable* table,
                              int32_t* rootBits) {
  *table = nullptr;
  LengthCounts codesOfLength = {};
  if (count > MaxSymbols || !CountLengths(lengths, count, codesOfLength)) {
    *rootBits = 0;
    return BuildBadLengths;
  }
  const uint32_t listed = count - codesOfLength[0];
  if (listed == 0) {
    *rootBits = 0;
    return BuildComplete;
  }
  uint32_t minLen = 1;
  while (codesOfLength[minLen] == 0) ++minLen;
  uint32_t maxLen = MaxCodeBits;
  while (codesOfLength[maxLen] == 0) --maxLen;

  // Only codes that are all 16 bits long would need a 16-bit root, whose
  // 65536 slots the header cannot count. Such a set has at most 288 of the
  // 65536 patterns in use, which no caller accepts: refuse it outright.
  if (minLen == MaxCodeBits) {
    *rootBits = 0;
    return BuildBadLengths;
  }

  int32_t root = *rootBits;
  if (root < static_cast<int32_t>(minLen)) root = static_cast<int32_t>(minLen);
  if (root > static_cast<int32_t>(maxLen)) root = static_cast<int32_t>(maxLen);
  *rootBits = root;

  // The patterns left over at the longest length become codes without a
  // symbol (OpInvalid slots).
  const int32_t freePatterns = CountFreePatterns(codesOfLength, minLen, maxLen);
  if (freePatterns < 0) return BuildBadLengths;
  codesOfLength[maxLen] += static_cast<uint32_t>(freePatterns);

  uint16_t symbolsInCodeOrder[MaxSymbols];
  SortSymbols(lengths, count, codesOfLength, maxLen, symbolsInCodeOrder);

  // A sub-table never extends past the end of the end-of-block code, so
  // that code always ends a table level.
  const uint32_t eob = count > 256 ? lengths[256] : MaxCodeBits;
  TablePlacer placer(symbolsInCodeOrder, listed, simpleCount, baseTable,
                     extraTable, codesOfLength, maxLen, eob);
  if (!placer.OpenRoot(static_cast<uint32_t>(root))) return BuildNoMemory;
  uint32_t nextLength = 0;
  BuildResult placed = placer.PlaceRootCodes(minLen, &nextLength);
  if (placed == BuildComplete) placed = placer.PlaceLongCodes(nextLength);
  if (placed != BuildComplete) {
    FreeHuffmanTable(placer.Root());
    return placed;
  }
  *table = placer.Root();
  return freePatterns != 0 && maxLen != 1 ? BuildIncomplete : BuildComplete;
}

}  // namespace unzip
