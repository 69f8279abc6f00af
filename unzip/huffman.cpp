// huffman.cpp: builds and frees the chained decoding tables of prefix codes.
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
  if (count > MaxSymbols) {
    *rootBits = 0;
    return BuildBadLengths;
  }

  // A sub-table never extends past the end of the end-of-block code, so
  // that code always ends a table level.
  const uint32_t eob = count > 256 ? lengths[256] : MaxCodeBits;

  // Codes per length.
  uint32_t c[MaxCodeBits + 1] = {};
  for (uint32_t s = 0; s < count; ++s) {
    if (lengths[s] > MaxCodeBits) {
      *rootBits = 0;
      return BuildBadLengths;
    }
    ++c[lengths[s]];
  }
  const uint32_t listed = count - c[0];
  if (listed == 0) {
    *rootBits = 0;
    return BuildComplete;
  }
  uint32_t minLen = 1;
  while (c[minLen] == 0) ++minLen;
  uint32_t maxLen = MaxCodeBits;
  while (c[maxLen] == 0) --maxLen;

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

  // Free patterns: over-subscription fails; the patterns left over at the
  // longest length become codes without a symbol (OpInvalid slots).
  int32_t y = 1 << minLen;
  for (uint32_t len = minLen; len < maxLen; ++len) {
    y -= static_cast<int32_t>(c[len]);
    if (y < 0) return BuildBadLengths;
    y <<= 1;
  }
  y -= static_cast<int32_t>(c[maxLen]);
  if (y < 0) return BuildBadLengths;
  c[maxLen] += static_cast<uint32_t>(y);

  // Symbols with codes, by length and then by symbol.
  uint16_t v[MaxSymbols];
  uint32_t x[MaxCodeBits + 2] = {};
  for (uint32_t k = 1; k < maxLen; ++k) x[k + 1] = x[k] + c[k];
  for (uint32_t s = 0; s < count; ++s)
    if (lengths[s] != 0) v[x[lengths[s]]++] = static_cast<uint16_t>(s);

  // Place the codes in canonical order. The code is kept bit-reversed, so
  // its first bit is bit 0 as in the bit buffer. Per open level h: the
  // index bits l[h], the table u[h] and the code bits that led to it
  // (levelCode[h]); w is the number of code bits the levels above the
  // current table consume.
  uint32_t l[MaxCodeBits + 1] = {};
  HuffmanEntry* u[MaxCodeBits + 1] = {};
  uint32_t levelCode[MaxCodeBits + 1] = {};
  uint32_t w = 0;
  uint32_t code = 0;
  uint32_t nextSymbol = 0;

  // The contents of the next code's slot: the next listed symbol, or
  // OpInvalid once they are all placed. False for a symbol that needs the
  // base and extra tables when they were not given.
  auto makeSlot = [&](uint32_t bits, HuffmanEntry* slot) {
    slot->Bits = static_cast<uint8_t>(bits);
    slot->Value = 0;
    slot->Next = nullptr;
    if (nextSymbol >= listed) {
      slot->Op = OpInvalid;
      return true;
    }
    const uint32_t s = v[nextSymbol++];
    if (s < simpleCount) {
      slot->Op = s < 256 ? OpLiteral : OpEndOfBlock;
      slot->Value = static_cast<uint16_t>(s);
      return true;
    }
    if (baseTable == nullptr || extraTable == nullptr) return false;
    slot->Op = static_cast<uint8_t>(extraTable[s - simpleCount] & 0xFF);
    slot->Value = baseTable[s - simpleCount];
    return true;
  };

  // Next code in canonical order, incremented from its first bit.
  auto advance = [&](uint32_t k) {
    uint32_t b = 1u << (k - 1);
    while (code & b) {
      code ^= b;
      b >>= 1;
    }
    code ^= b;
  };

  // The root comes first in the chain and is always rootBits wide, so it is
  // opened before any code is placed.
  HuffmanEntry* lastHeader = AllocateTable(1u << root);
  if (lastHeader == nullptr) return BuildNoMemory;
  *table = lastHeader + 1;
  int h = 0;
  l[0] = static_cast<uint32_t>(root);
  u[0] = *table;

  // Codes no longer than the root: each fills every root slot whose low
  // bits are the code, and no sub-table is opened or closed meanwhile.
  const uint32_t rootSize = 1u << root;
  uint32_t k = minLen;
  for (; k <= static_cast<uint32_t>(root); ++k) {
    const uint32_t step = 1u << k;
    HuffmanEntry* const slots = u[0];
    for (uint32_t a = c[k]; a > 0; --a) {
      HuffmanEntry slot;
      if (!makeSlot(k, &slot)) {
        FreeHuffmanTable(*table);
        *table = nullptr;
        return BuildBadLengths;
      }
      for (uint32_t i = code; i < rootSize; i += step) slots[i] = slot;
      advance(k);
    }
  }

  for (; k <= maxLen; ++k) {
    for (uint32_t a = c[k]; a > 0; --a) {
      // Open sub-tables until the current one reaches this code's end.
      while (k > w + l[h]) {
        w += l[h];
        ++h;
        const uint32_t z = maxLen - w < static_cast<uint32_t>(root)
                               ? maxLen - w
                               : static_cast<uint32_t>(root);
        uint32_t j = k - w;
        uint32_t f = 1u << j;
        if (f > a + 1) {
          // Fewer codes of this length than patterns: try a wider table
          // that also holds the following, longer codes.
          f -= a + 1;
          ++j;
          for (uint32_t next = k + 1; j < z && next <= maxLen; ++next) {
            f <<= 1;
            if (c[next] >= f) break;
            f -= c[next];
            ++j;
          }
        }
        if (w + j > eob && w < eob) j = eob - w;
        const uint32_t size = 1u << j;
        l[h] = j;
        HuffmanEntry* header = AllocateTable(size);
        if (header == nullptr) {
          FreeHuffmanTable(*table);
          *table = nullptr;
          return BuildNoMemory;
        }
        lastHeader->Next = header + 1;
        lastHeader = header;
        u[h] = header + 1;
        levelCode[h] = code;
        const uint32_t index = (code & ((1u << w) - 1)) >> (w - l[h - 1]);
        HuffmanEntry& link = u[h - 1][index];
        link.Op = static_cast<uint8_t>(OpLinkBase + j);
        link.Bits = static_cast<uint8_t>(l[h - 1]);
        link.Value = 0;
        link.Next = u[h];
      }

      HuffmanEntry slot;
      if (!makeSlot(k - w, &slot)) {
        FreeHuffmanTable(*table);
        *table = nullptr;
        return BuildBadLengths;
      }

      // The code's slot, repeated for every value of the index bits that
      // lie beyond the code's end. k - w <= l[h] holds here, so every
      // index stays below the table's size.
      const uint32_t size = 1u << l[h];
      for (uint32_t i = code >> w; i < size; i += 1u << (k - w))
        u[h][i] = slot;

      advance(k);

      // Leave the tables whose patterns are all placed.
      while (h > 0 && (code & ((1u << w) - 1)) != levelCode[h]) {
        --h;
        w -= l[h];
      }
    }
  }
  return y != 0 && maxLen != 1 ? BuildIncomplete : BuildComplete;
}

}  // namespace unzip
