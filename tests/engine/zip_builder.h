// zip_builder.h: small ZIP archives built byte by byte for the engine tests,
// with every header field under the test's control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace ziptest {

// CRC-32 of ZIP, bit by bit, independent of the engine's.
inline uint32_t Crc32(const std::string& data) {
  return testsupport::ReferenceCrc32(data);
}

// A deflate stream made of stored blocks only (at most 65535 bytes each),
// the last one flagged final. An empty input gives one empty final block.
inline std::string StoredDeflate(const std::string& content) {
  std::string out;
  size_t at = 0;
  do {
    const size_t n = content.size() - at > 65535 ? 65535 : content.size() - at;
    const bool last = at + n == content.size();
    out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00, padding
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

// Deterministic bytes that do not repeat with a short period.
inline std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 23);
  }
  return out;
}

enum class Descriptor { None, Signed, Unsigned };

// One entry as it will be written. The local header carries crc and the
// sizes unless zeroLocalSizes; a descriptor (if any) carries them after the
// data. The central directory always carries the true values.
struct Entry {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  std::string data;            // the entry's data as stored (compressed)
  uint32_t crc = 0;            // CRC-32 of the uncompressed content
  uint32_t uncompressed = 0;   // size of the uncompressed content
  uint32_t dosTime = 0x2C6A5B2Au;  // 2002-03-10 11:25:20
  bool zeroLocalSizes = false;
  Descriptor descriptor = Descriptor::None;
  std::string extra;           // local extra field
  std::string afterData;       // raw bytes placed after the descriptor
};

inline Entry Stored(const std::string& name, const std::string& content) {
  Entry e;
  e.name = name;
  e.method = 0;
  e.data = content;
  e.crc = Crc32(content);
  e.uncompressed = static_cast<uint32_t>(content.size());
  return e;
}

inline Entry Deflated(const std::string& name, const std::string& content) {
  Entry e = Stored(name, content);
  e.method = 8;
  e.data = StoredDeflate(content);
  return e;
}

// A folder entry: the name ends with '/' and there is no data.
inline Entry Folder(const std::string& name) { return Stored(name, ""); }

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Writes the entries, their central directory and the end record. offsets
// receives each local header's position.
inline std::string BuildZip(const std::vector<Entry>& entries,
                            std::vector<uint32_t>* offsets = nullptr) {
  std::string out;
  std::string directory;
  for (const Entry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    if (offsets) offsets->push_back(offset);
    const uint32_t compressed = static_cast<uint32_t>(e.data.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put32(out, e.dosTime);
    Put32(out, e.zeroLocalSizes ? 0 : e.crc);
    Put32(out, e.zeroLocalSizes ? 0 : compressed);
    Put32(out, e.zeroLocalSizes ? 0 : e.uncompressed);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(e.extra.size()));
    out += e.name;
    out += e.extra;
    out += e.data;
    if (e.descriptor != Descriptor::None) {
      if (e.descriptor == Descriptor::Signed) Put32(out, 0x08074B50);
      Put32(out, e.crc);
      Put32(out, compressed);
      Put32(out, e.uncompressed);
    }
    out += e.afterData;

    Put32(directory, 0x02014B50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, e.flags);
    Put16(directory, e.method);
    Put32(directory, e.dosTime);
    Put32(directory, e.crc);
    Put32(directory, compressed);
    Put32(directory, e.uncompressed);
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += e.name;
  }
  const uint32_t directoryAt = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directoryAt);
  Put16(out, 0);
  return out;
}

}  // namespace ziptest
