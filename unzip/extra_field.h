// extra_field.h: the blocks of a ZIP extra field, found by their id. Each
// block is a 16-bit id, a 16-bit length, then that many bytes of data.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "unzip/zip_format.h"

namespace unzip {

// Well-known block ids.
inline constexpr uint16_t ExtraZip64 = 0x0001;         // 64-bit sizes, offset
inline constexpr uint16_t ExtraNtfs = 0x000A;          // NTFS times (UTC)
inline constexpr uint16_t ExtraExtendedTime = 0x5455;  // Unix times (UTC)
inline constexpr uint16_t ExtraUnixOld = 0x5855;       // old Unix times, ids

struct ExtraBlock {
  const uint8_t* data = nullptr;
  uint16_t size = 0;
};

// Finds the first block with the id among length bytes of extra field. A
// block whose stated length runs past the field ends the search: the bytes
// from there on have no trustworthy shape, and a reader that went on would
// read past what the archive gave.
inline bool FindExtraBlock(const uint8_t* extra, uint32_t length, uint16_t id,
                           ExtraBlock* block) {
  uint32_t at = 0;
  while (length - at >= 4 && at < length) {
    const uint16_t blockId = Le16(extra + at);
    const uint16_t size = Le16(extra + at + 2);
    if (size > length - at - 4) return false;
    if (blockId == id) {
      block->data = extra + at + 4;
      block->size = size;
      return true;
    }
    at += 4u + size;
  }
  return false;
}

}  // namespace unzip
