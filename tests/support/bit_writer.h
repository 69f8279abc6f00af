// bit_writer.h: bit streams and prefix codes written by hand, for the
// decoder tests to build their inputs from readable bit sequences.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Collects bits least significant first, the order in which deflate and
// the legacy methods pack them.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bitLength_) {
      if (bitLength_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1u)
        bytes_.back() =
            static_cast<char>(bytes_.back() | (1 << (bitLength_ % 8)));
    }
    return *this;
  }
  BitWriter& Byte(uint8_t value) { return Bits(value, 8); }
  // Each character as 8 bits, at whatever bit position the stream is.
  BitWriter& Text(const std::string& text) {
    for (unsigned char c : text) Byte(c);
    return *this;
  }
  // A prefix code goes out most significant bit first.
  BitWriter& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
    return *this;
  }
  // Fills up to the next byte boundary with `fill` bits.
  BitWriter& Align(uint32_t fill = 0) {
    while (bitLength_ % 8 != 0) Bits(fill, 1);
    return *this;
  }
  // Whole bytes from the next byte boundary on.
  BitWriter& Append(const std::string& bytes) {
    Align();
    bytes_ += bytes;
    bitLength_ += static_cast<int>(8 * bytes.size());
    return *this;
  }
  int BitLength() const { return bitLength_; }
  // The stream so far; the last byte is padded with zero bits.
  std::string Bytes() const { return bytes_; }
  std::string Finish() { return Align().bytes_; }

 private:
  std::string bytes_;
  int bitLength_ = 0;
};

// The canonical prefix code of a list of code lengths (0: no code): shorter
// codes first, then by symbol, as deflate and the imploded trees assign
// them. codes[s] is read most significant bit first.
template <typename Length>
std::vector<uint32_t> CanonicalCodes(const std::vector<Length>& lengths) {
  uint32_t count[33] = {};
  for (const Length len : lengths) ++count[static_cast<int>(len)];
  count[0] = 0;
  uint32_t next[33] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 32; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[static_cast<int>(lengths[s])]++;
  return codes;
}

}  // namespace testsupport
