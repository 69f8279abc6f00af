// hostile_zip.h: archives assembled header by header, where every field,
// every offset and every count may lie, for the hostile-archive tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The fields of a local header or a central record. Central records take
// every field; a local header ignores offset and the attribute fields.
struct Header {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTime = 0x2C6A5B2Au;  // 2002-03-10 11:25:20
  uint32_t crc = 0;
  uint32_t compressed = 0;
  uint32_t uncompressed = 0;
  std::string extra;
  uint32_t offset = 0;       // central only: the local header's position
  uint8_t host = 0;          // central only: 0 MS-DOS
  uint32_t external = 0x20;  // central only
};

// A header describing stored content, sizes and CRC filled in.
inline Header StoredHeader(const std::string& name,
                           const std::string& content) {
  Header h;
  h.name = name;
  h.crc = Crc32(content);
  h.compressed = h.uncompressed = static_cast<uint32_t>(content.size());
  return h;
}

inline std::string Local(const Header& h) {
  std::string out;
  Put32(out, 0x04034B50);
  Put16(out, 20);
  Put16(out, h.flags);
  Put16(out, h.method);
  Put32(out, h.dosTime);
  Put32(out, h.crc);
  Put32(out, h.compressed);
  Put32(out, h.uncompressed);
  Put16(out, static_cast<uint32_t>(h.name.size()));
  Put16(out, static_cast<uint32_t>(h.extra.size()));
  return out + h.name + h.extra;
}

inline std::string Central(const Header& h) {
  std::string out;
  Put32(out, 0x02014B50);
  out += static_cast<char>(20);
  out += static_cast<char>(h.host);
  Put16(out, 20);
  Put16(out, h.flags);
  Put16(out, h.method);
  Put32(out, h.dosTime);
  Put32(out, h.crc);
  Put32(out, h.compressed);
  Put32(out, h.uncompressed);
  Put16(out, static_cast<uint32_t>(h.name.size()));
  Put16(out, static_cast<uint32_t>(h.extra.size()));
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, h.external);
  Put32(out, h.offset);
  return out + h.name + h.extra;
}

inline std::string EndRecord(uint16_t entries, uint32_t directorySize,
                             uint32_t directoryOffset) {
  std::string out;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, entries);
  Put16(out, entries);
  Put32(out, directorySize);
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

// An archive of stored entries, each written once with a matching central
// record: the common case the hostile ones are varied from.
struct Item {
  std::string name;
  std::string content;
};

inline std::string StoredArchive(const std::vector<Item>& items) {
  std::string body, directory;
  for (const Item& item : items) {
    Header h = StoredHeader(item.name, item.content);
    h.offset = static_cast<uint32_t>(body.size());
    body += Local(h) + item.content;
    directory += Central(h);
  }
  return body + directory +
         EndRecord(static_cast<uint16_t>(items.size()),
                   static_cast<uint32_t>(directory.size()),
                   static_cast<uint32_t>(body.size()));
}

}  // namespace hostile
