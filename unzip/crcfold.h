// crcfold.h: CRC-32 over long runs with the processor's carry-less multiply.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

namespace unzip {

// True when this processor has the carry-less multiply that CrcFold needs.
bool CrcFoldAvailable();

// The CRC register after `count` bytes (a multiple of 64, at least 64),
// starting from `crc`: the same value as the byte-at-a-time table gives.
// Only call it when CrcFoldAvailable() said yes.
uint32_t CrcFold(uint32_t crc, const uint8_t* data, int32_t count);

}  // namespace unzip
