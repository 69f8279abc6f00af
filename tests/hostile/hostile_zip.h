// hostile_zip.h: archives assembled header by header, where every field,
// every offset and every count may lie, for the hostile-archive tests.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/zip_records.h"

namespace hostile {

using zipsupport::Put16;
using zipsupport::Put32;

// The fields of a local header or a central record, and where the local
// header lies for a central record.
struct Header : zipsupport::Record {
  Header() { external = 0x20; }
  uint32_t offset = 0;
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

inline std::string Local(const Header& h) { return zipsupport::LocalHeader(h); }

inline std::string Central(const Header& h) {
  return zipsupport::CentralRecord(h, h.offset);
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
