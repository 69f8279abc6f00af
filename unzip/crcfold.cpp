// crcfold.cpp: CRC-32 over long runs with the processor's carry-less
// multiply, folding 64 bytes per step.
//
// The bytes are a polynomial over GF(2) whose first bit (bit 0 of the first
// byte) is the highest power, and the CRC register after them (from 0) is
// that polynomial times x^32, reduced modulo the CRC polynomial P, with its
// bits reversed. Two messages that are equal modulo P thus give the same
// register. A 16-byte block A followed by more data is worth A * x^128
// there; folding replaces A by a 16-byte value congruent to A * x^128 modulo
// P and XORs it into the next block, until a single block stands for the
// whole run: the register is then the table CRC of that block from 0. A
// register other than 0 at the start is the same as 0 with the register
// XORed into the first four bytes.
//
// In a 128-bit lane the block's first byte is the low byte, so bit k holds
// the coefficient of x^(127 - k): the low half H holds x^127..x^64 and the
// high half L x^63..x^0, and A * x^N = H * x^(N + 64) + L * x^N. A carry-less
// product of two such bit-reversed 64-bit halves comes out bit-reversed in
// 127 bits, which reads as the true product times x; hence the constants
// below are the powers of x modulo P one degree lower than the shifts they
// stand for.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "unzip/crcfold.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ORV_CRC_FOLD 1
#include <immintrin.h>
#endif

#include <cstring>

#include "unzip/crc_tables.h"

namespace unzip {

namespace {

// x^n modulo P (P = x^32 + 0x04C11DB7 in the usual bit order), n >= 0.
constexpr uint32_t PowerOfXModP(uint32_t n) {
  uint64_t r = 1;
  for (uint32_t i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= 0x104C11DB7ull;
  }
  return static_cast<uint32_t>(r);
}

// A polynomial of degree below 32 as a bit-reversed 64-bit lane half:
// degree d goes to bit 63 - d.
constexpr uint64_t Reflect64(uint32_t poly) {
  uint64_t out = 0;
  for (int d = 0; d < 32; ++d)
    if (poly & (1u << d)) out |= uint64_t{1} << (63 - d);
  return out;
}

// Constants to fold a lane forward by N bits: (for H, for L).
constexpr uint64_t FoldHigh(uint32_t n) {
  return Reflect64(PowerOfXModP(n + 63));
}
constexpr uint64_t FoldLow(uint32_t n) {
  return Reflect64(PowerOfXModP(n - 1));
}

constexpr uint64_t Fold512High = FoldHigh(512);
constexpr uint64_t Fold512Low = FoldLow(512);
constexpr uint64_t Fold128High = FoldHigh(128);
constexpr uint64_t Fold128Low = FoldLow(128);

// x^32 reduced is the polynomial itself without its top term.
static_assert(PowerOfXModP(32) == 0x04C11DB7u);

// The byte table, register 0: enough for the one block left at the end.
constexpr const uint32_t (&ByteTable)[256] = CrcTables.t[0];

#ifdef ORV_CRC_FOLD

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane,
                                                           __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00),
                       _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldRuns(uint32_t crc,
                                                         const uint8_t* data,
                                                         int32_t count) {
  // _mm_set_epi32 takes the highest 32 bits first; this keeps the constants
  // whole on 32-bit targets too.
  const __m128i k512 = _mm_set_epi32(
      static_cast<int>(Fold512Low >> 32), static_cast<int>(Fold512Low),
      static_cast<int>(Fold512High >> 32), static_cast<int>(Fold512High));
  const __m128i k128 = _mm_set_epi32(
      static_cast<int>(Fold128Low >> 32), static_cast<int>(Fold128Low),
      static_cast<int>(Fold128High >> 32), static_cast<int>(Fold128High));

  __m128i x0 =
      _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  count -= 64;
  while (count >= 64) {
    x0 = _mm_xor_si128(Fold(x0, k512), Load(data));
    x1 = _mm_xor_si128(Fold(x1, k512), Load(data + 16));
    x2 = _mm_xor_si128(Fold(x2, k512), Load(data + 32));
    x3 = _mm_xor_si128(Fold(x3, k512), Load(data + 48));
    data += 64;
    count -= 64;
  }
  __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
  x = _mm_xor_si128(Fold(x, k128), x2);
  x = _mm_xor_si128(Fold(x, k128), x3);

  uint8_t block[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), x);
  uint32_t r = 0;
  for (uint8_t b : block) r = ByteTable[(r ^ b) & 0xFF] ^ (r >> 8);
  return r;
}

#endif

}  // namespace

bool CrcFoldAvailable() {
#ifdef ORV_CRC_FOLD
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  }();
  return available;
#else
  return false;
#endif
}

uint32_t CrcFold(uint32_t crc, const uint8_t* data, int32_t count) {
#ifdef ORV_CRC_FOLD
  return FoldRuns(crc, data, count);
#else
  (void)data;
  (void)count;
  return crc;
#endif
}

}  // namespace unzip
