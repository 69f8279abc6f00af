// hostile_zip.h: archives assembled header by header, where every field,
// every offset and every count may lie, for the hostile-archive tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/zip_records.h"

namespace hostile {

using zipsupport::Put16;
using zipsupport::Put32;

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
  h.crc = testsupport::ReferenceCrc32(content);
  h.compressed = h.uncompressed = static_cast<uint32_t>(content.size());
  return h;
}

inline zipsupport::Record AsRecord(const Header& h) {
  zipsupport::Record r;
  r.name = h.name;
  r.flags = h.flags;
  r.method = h.method;
  r.dosTime = h.dosTime;
  r.crc = h.crc;
  r.compressed = h.compressed;
  r.uncompressed = h.uncompressed;
  r.localExtra = r.centralExtra = h.extra;
  r.host = h.host;
  r.external = h.external;
  return r;
}

inline std::string Local(const Header& h) {
  return zipsupport::LocalHeader(AsRecord(h));
}

inline std::string Central(const Header& h) {
  return zipsupport::CentralRecord(AsRecord(h), h.offset);
}

using zipsupport::EndRecord;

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
