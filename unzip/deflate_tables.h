// deflate_tables.h: the base values and extra-bit counts of deflate's
// length and distance symbols, as the table builder takes them.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "unzip/huffman.h"

namespace unzip {

// Base lengths and extra-bit counts of length symbols 257..287. The table
// builder takes an extra-bit count as the slot's Op, so the two symbols
// deflate never uses get OpInvalid there, and decoding them is refused.
inline constexpr uint16_t LengthBase[31] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
// clang-format off
inline constexpr uint16_t LengthExtraBits[31] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OpInvalid, OpInvalid};
// clang-format on                                    // 286, 287

// Base distances and extra-bit counts of distance symbols 0..29, and two
// invalid slots for symbols 30 and 31: a dynamic block may give those
// symbols lengths (it can declare 32 distance codes), and they must then
// fail where they are decoded instead of reading past the tables.
inline constexpr int DistanceSymbols = 32;
inline constexpr uint16_t DistanceBase[DistanceSymbols] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
// clang-format off
inline constexpr uint16_t DistanceExtraBits[DistanceSymbols] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, OpInvalid, OpInvalid};
// clang-format on                                            // 30, 31

// A real extra-bit count must read as a symbol with extras, below the Op
// values that mean end of block, literal or link; the unused slots must be
// exactly OpInvalid.
constexpr bool ExtraBitsAreOps(const uint16_t* extra, int count, int used) {
  for (int i = 0; i < count; ++i)
    if (i < used ? extra[i] >= OpEndOfBlock : extra[i] != OpInvalid)
      return false;
  return true;
}
static_assert(ExtraBitsAreOps(LengthExtraBits, 31, 29));
static_assert(ExtraBitsAreOps(DistanceExtraBits, DistanceSymbols, 30));

}  // namespace unzip
