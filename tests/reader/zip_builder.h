// zip_builder.h: writes small ZIP archives byte by byte, so that a test can
// shape every field of the central directory, including wrong ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zipbuilder {

// One entry. The local header and data are written for realism; the reader
// under test only looks at the central directory.
struct Record {
  std::string name;
  std::string extra;
  std::string comment;
  uint8_t host = 0;              // "version made by" host system byte
  uint32_t externalAttributes = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTime = 0x52CF6DBD;  // 2021-06-15 13:45:58
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::string data;              // written after the local header
};

// How the archive around the directory is laid out.
struct Layout {
  std::string prefix;            // bytes in front of the first local header
  std::string archiveComment;
  std::string trailer;           // bytes after the end record and comment
  bool absoluteOffsets = true;   // offsets count the prefix
};

// Where the builder put things, for expectations.
struct Built {
  std::string bytes;
  std::vector<uint32_t> localOffsets;  // as stored in the directory
  std::vector<uint32_t> recordOffsets; // file positions of the records
  uint32_t directoryOffset = 0;        // file position of the directory
  uint32_t endRecord = 0;              // file position of the end record
};

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void Patch32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)));
}
inline void Patch16(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 2; ++i) s[at + i] = static_cast<char>((v >> (8 * i)));
}

// One central directory record.
inline std::string DirectoryRecord(const Record& r, uint32_t localOffset) {
  std::string s("PK\x01\x02", 4);
  s.push_back(20);                        // version made by: 2.0
  s.push_back(static_cast<char>(r.host));
  Put16(s, 20);                           // version needed
  Put16(s, r.flags);
  Put16(s, r.method);
  Put32(s, r.dosTime);                    // time, then date
  Put32(s, r.crc);
  Put32(s, r.compressedSize);
  Put32(s, r.uncompressedSize);
  Put16(s, static_cast<uint32_t>(r.name.size()));
  Put16(s, static_cast<uint32_t>(r.extra.size()));
  Put16(s, static_cast<uint32_t>(r.comment.size()));
  Put16(s, 0);                            // disk number start
  Put16(s, 0);                            // internal attributes
  Put32(s, r.externalAttributes);
  Put32(s, localOffset);
  return s + r.name + r.extra + r.comment;
}

// The 22-byte end record.
inline std::string EndRecord(uint16_t entries, uint32_t directorySize,
                             uint32_t directoryOffset, uint16_t commentSize) {
  std::string s("PK\x05\x06", 4);
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, entries);
  Put16(s, entries);
  Put32(s, directorySize);
  Put32(s, directoryOffset);
  Put16(s, commentSize);
  return s;
}

inline Built Build(const std::vector<Record>& records,
                   const Layout& layout = Layout()) {
  Built b;
  b.bytes = layout.prefix;
  const uint32_t base =
      layout.absoluteOffsets ? 0 : static_cast<uint32_t>(layout.prefix.size());
  for (const Record& r : records) {
    b.localOffsets.push_back(static_cast<uint32_t>(b.bytes.size()) - base);
    std::string h("PK\x03\x04", 4);
    Put16(h, 20);
    Put16(h, r.flags);
    Put16(h, r.method);
    Put32(h, r.dosTime);
    Put32(h, r.crc);
    Put32(h, r.compressedSize);
    Put32(h, r.uncompressedSize);
    Put16(h, static_cast<uint32_t>(r.name.size()));
    Put16(h, 0);
    b.bytes += h + r.name + r.data;
  }
  b.directoryOffset = static_cast<uint32_t>(b.bytes.size());
  for (size_t i = 0; i < records.size(); ++i) {
    b.recordOffsets.push_back(static_cast<uint32_t>(b.bytes.size()));
    b.bytes += DirectoryRecord(records[i], b.localOffsets[i]);
  }
  b.endRecord = static_cast<uint32_t>(b.bytes.size());
  b.bytes += EndRecord(static_cast<uint16_t>(records.size()),
                       b.endRecord - b.directoryOffset,
                       b.directoryOffset - base,
                       static_cast<uint16_t>(layout.archiveComment.size()));
  b.bytes += layout.archiveComment + layout.trailer;
  return b;
}

}  // namespace zipbuilder
