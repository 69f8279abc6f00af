// crc_tables.h: the CRC-32 look-up tables, built once at compile time for
// the byte-at-a-time, sixteen-at-a-time and folded CRC routines alike.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

namespace unzip {

// CRC-32 of ZIP: reflected, polynomial 0xEDB88320. CrcTables.t[0] is the
// classic byte table (entry i is i shifted through eight reflected steps).
// CrcTables.t[k][i] is the register after byte i followed by k zero bytes,
// so sixteen input bytes can be folded in with sixteen independent look-ups
// and the result is the same as sixteen byte steps of the classic table.
// (16 KiB of tables; measured about 30% faster than eight slices here.)
inline constexpr int CrcSlices = 16;

struct CrcTableSet {
  uint32_t t[CrcSlices][256];  // [bytes that follow][byte] -> register
};

constexpr CrcTableSet MakeCrcTables() {
  CrcTableSet set{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    set.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < CrcSlices; ++k) {
      const uint32_t prev = set.t[k - 1][i];
      set.t[k][i] = set.t[0][prev & 0xFF] ^ (prev >> 8);
    }
  }
  return set;
}

// One definition for the whole program (an inline variable).
inline constexpr CrcTableSet CrcTables = MakeCrcTables();
static_assert(CrcTables.t[0][1] == 0x77073096u);
static_assert(CrcTables.t[0][255] == 0x2D02EF8Du);

}  // namespace unzip
