// zip_records.h: the records of a ZIP archive written byte by byte, every
// field under the test's control (wrong ones included), and the other
// small encoders the suites build their inputs with.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace zipsupport {

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

inline void Patch16(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 2; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

inline void Patch32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

// The fields of one entry as its local header and central record give
// them. Each record writes its own extra field.
struct Record {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTime = 0x2C6A5B2Au;  // 2002-03-10 11:25:20
  uint32_t crc = 0;
  uint32_t compressed = 0;
  uint32_t uncompressed = 0;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;    // central only
  uint8_t host = 0;       // central only: "version made by" host, 0 MS-DOS
  uint32_t external = 0;  // central only: external attributes
};

// The 30-byte local header, its name and its extra field.
inline std::string LocalHeader(const Record& r) {
  std::string out;
  Put32(out, 0x04034B50);
  Put16(out, 20);  // version needed: 2.0
  Put16(out, r.flags);
  Put16(out, r.method);
  Put32(out, r.dosTime);  // time, then date
  Put32(out, r.crc);
  Put32(out, r.compressed);
  Put32(out, r.uncompressed);
  Put16(out, static_cast<uint32_t>(r.name.size()));
  Put16(out, static_cast<uint32_t>(r.localExtra.size()));
  return out + r.name + r.localExtra;
}

// The 46-byte central record, its name, extra field and comment.
inline std::string CentralRecord(const Record& r, uint32_t localOffset) {
  std::string out;
  Put32(out, 0x02014B50);
  out += static_cast<char>(20);  // version made by: 2.0
  out += static_cast<char>(r.host);
  Put16(out, 20);  // version needed
  Put16(out, r.flags);
  Put16(out, r.method);
  Put32(out, r.dosTime);
  Put32(out, r.crc);
  Put32(out, r.compressed);
  Put32(out, r.uncompressed);
  Put16(out, static_cast<uint32_t>(r.name.size()));
  Put16(out, static_cast<uint32_t>(r.centralExtra.size()));
  Put16(out, static_cast<uint32_t>(r.comment.size()));
  Put16(out, 0);  // disk number start
  Put16(out, 0);  // internal attributes
  Put32(out, r.external);
  Put32(out, localOffset);
  return out + r.name + r.centralExtra + r.comment;
}

// The 22-byte end record; the archive comment, if any, follows it.
inline std::string EndRecord(uint16_t entries, uint32_t directorySize,
                             uint32_t directoryOffset,
                             uint16_t commentSize = 0) {
  std::string out;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, entries);
  Put16(out, entries);
  Put32(out, directorySize);
  Put32(out, directoryOffset);
  Put16(out, commentSize);
  return out;
}

// A deflate stream made of stored blocks only (at most 65535 bytes each),
// the last one flagged final: a valid stream without a compressor. An
// empty input gives one empty final block.
inline std::string StoredDeflate(const std::string& content) {
  std::string out;
  size_t at = 0;
  do {
    const size_t n = content.size() - at > 65535 ? 65535 : content.size() - at;
    const bool last = at + n == content.size();
    out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00, padding
    Put16(out, static_cast<uint32_t>(n));
    Put16(out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

}  // namespace zipsupport
