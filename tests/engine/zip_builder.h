// zip_builder.h: small ZIP archives built byte by byte for the engine tests,
// with every header field under the test's control.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/zip_records.h"

namespace ziptest {

// CRC-32 of ZIP, bit by bit, independent of the engine's.
inline uint32_t Crc32(const std::string& data) {
  return testsupport::ReferenceCrc32(data);
}

using zipsupport::Put16;
using zipsupport::Put32;
using zipsupport::StoredDeflate;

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
  std::string data;                // the entry's data as stored (compressed)
  uint32_t crc = 0;                // CRC-32 of the uncompressed content
  uint32_t uncompressed = 0;       // size of the uncompressed content
  uint32_t dosTime = 0x2C6A5B2Au;  // 2002-03-10 11:25:20
  bool zeroLocalSizes = false;
  Descriptor descriptor = Descriptor::None;
  std::string extra;      // local extra field
  std::string afterData;  // raw bytes placed after the descriptor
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

// Writes the entries, their central directory and the end record. offsets
// receives each local header's position.
inline std::string BuildZip(const std::vector<Entry>& entries,
                            std::vector<uint32_t>* offsets = nullptr) {
  std::string out;
  std::string directory;
  for (const Entry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    if (offsets) offsets->push_back(offset);
    zipsupport::Record r;
    r.name = e.name;
    r.flags = e.flags;
    r.method = e.method;
    r.dosTime = e.dosTime;
    r.crc = e.crc;
    r.compressed = static_cast<uint32_t>(e.data.size());
    r.uncompressed = e.uncompressed;
    r.localExtra = e.extra;
    zipsupport::Record local = r;
    if (e.zeroLocalSizes) local.crc = local.compressed = local.uncompressed = 0;
    out += zipsupport::LocalHeader(local);
    out += e.data;
    if (e.descriptor != Descriptor::None) {
      if (e.descriptor == Descriptor::Signed) Put32(out, 0x08074B50);
      Put32(out, r.crc);
      Put32(out, r.compressed);
      Put32(out, r.uncompressed);
    }
    out += e.afterData;
    directory += zipsupport::CentralRecord(r, offset);
  }
  const uint32_t directoryAt = static_cast<uint32_t>(out.size());
  out += directory;
  out += zipsupport::EndRecord(static_cast<uint16_t>(entries.size()),
                               static_cast<uint32_t>(directory.size()),
                               directoryAt);
  return out;
}

}  // namespace ziptest
