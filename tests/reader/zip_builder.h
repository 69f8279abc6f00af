// zip_builder.h: writes small ZIP archives byte by byte, so that a test can
// shape every field of the central directory, including wrong ones.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/zip_records.h"

namespace zipbuilder {

// One entry. The local header and data are written for realism; the reader
// under test only looks at the central directory.
struct Record {
  std::string name;
  std::string extra;
  std::string comment;
  uint8_t host = 0;  // "version made by" host system byte
  uint32_t externalAttributes = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTime = 0x52CF6DBD;  // 2021-06-15 13:45:58
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::string data;  // written after the local header
};

// How the archive around the directory is laid out.
struct Layout {
  std::string prefix;  // bytes in front of the first local header
  std::string archiveComment;
  std::string trailer;          // bytes after the end record and comment
  bool absoluteOffsets = true;  // offsets count the prefix
};

// Where the builder put things, for expectations.
struct Built {
  std::string bytes;
  std::vector<uint32_t> localOffsets;   // as stored in the directory
  std::vector<uint32_t> recordOffsets;  // file positions of the records
  uint32_t directoryOffset = 0;         // file position of the directory
  uint32_t endRecord = 0;               // file position of the end record
};

using zipsupport::EndRecord;
using zipsupport::Patch16;
using zipsupport::Patch32;
using zipsupport::Put16;
using zipsupport::Put32;

// The fields of a record as the shared writer takes them: the extra field
// goes to the central record only, the local header gets none.
inline zipsupport::Record AsRecord(const Record& r) {
  zipsupport::Record z;
  z.name = r.name;
  z.flags = r.flags;
  z.method = r.method;
  z.dosTime = r.dosTime;
  z.crc = r.crc;
  z.compressed = r.compressedSize;
  z.uncompressed = r.uncompressedSize;
  z.centralExtra = r.extra;
  z.comment = r.comment;
  z.host = r.host;
  z.external = r.externalAttributes;
  return z;
}

// One central directory record.
inline std::string DirectoryRecord(const Record& r, uint32_t localOffset) {
  return zipsupport::CentralRecord(AsRecord(r), localOffset);
}

inline Built Build(const std::vector<Record>& records,
                   const Layout& layout = Layout()) {
  Built b;
  b.bytes = layout.prefix;
  const uint32_t base =
      layout.absoluteOffsets ? 0 : static_cast<uint32_t>(layout.prefix.size());
  for (const Record& r : records) {
    b.localOffsets.push_back(static_cast<uint32_t>(b.bytes.size()) - base);
    b.bytes += zipsupport::LocalHeader(AsRecord(r)) + r.data;
  }
  b.directoryOffset = static_cast<uint32_t>(b.bytes.size());
  for (size_t i = 0; i < records.size(); ++i) {
    b.recordOffsets.push_back(static_cast<uint32_t>(b.bytes.size()));
    b.bytes += DirectoryRecord(records[i], b.localOffsets[i]);
  }
  b.endRecord = static_cast<uint32_t>(b.bytes.size());
  b.bytes +=
      EndRecord(static_cast<uint16_t>(records.size()),
                b.endRecord - b.directoryOffset, b.directoryOffset - base,
                static_cast<uint16_t>(layout.archiveComment.size()));
  b.bytes += layout.archiveComment + layout.trailer;
  return b;
}

}  // namespace zipbuilder
