// zip_builder.h: the one writer of test archives: every record of a ZIP
// archive written byte by byte from the engine's own offsets and
// signatures, every field under the test's control (wrong ones included),
// and the small encoders the suites build their inputs with.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "unzip/zip_format.h"

namespace ziptest {

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

inline void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

inline void Patch16(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 2; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

inline void Patch32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

// CRC-32 of ZIP, bit by bit, independent of the engine's.
inline uint32_t Crc32(const std::string& data) {
  return testsupport::ReferenceCrc32(data);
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

enum class Descriptor { None, Signed, Unsigned };

// One entry: the fields its local header and central record give, each
// written as it stands, and what Build writes around them. A hand-made
// archive writes the records one by one (LocalHeader, CentralRecord) and
// may make any field lie; Build writes whole archives.
struct Entry {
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
  uint32_t offset = 0;    // central only: where the local header stands
  // For Build: the data as stored behind the local header, which carries
  // the CRC and sizes unless zeroLocalSizes; a descriptor (if any) carries
  // them after the data, and afterData follows it raw.
  std::string data;
  bool zeroLocalSizes = false;
  Descriptor descriptor = Descriptor::None;
  std::string afterData;
};

// A stored entry with honest CRC and sizes.
inline Entry Stored(const std::string& name, const std::string& content) {
  Entry e;
  e.name = name;
  e.data = content;
  e.crc = Crc32(content);
  e.compressed = e.uncompressed = static_cast<uint32_t>(content.size());
  return e;
}

// A deflated entry (stored blocks) with honest CRC and sizes.
inline Entry Deflated(const std::string& name, const std::string& content) {
  Entry e = Stored(name, content);
  e.method = 8;
  e.data = StoredDeflate(content);
  e.compressed = static_cast<uint32_t>(e.data.size());
  return e;
}

// A folder entry: the name ends with '/' and there is no data.
inline Entry Folder(const std::string& name) { return Stored(name, ""); }

// The 30-byte local header, its name and its extra field.
inline std::string LocalHeader(const Entry& e) {
  std::string out;
  Put32(out, unzip::local_header::Signature);
  Put16(out, 20);  // version needed: 2.0
  Put16(out, e.flags);
  Put16(out, e.method);
  Put32(out, e.dosTime);  // time, then date
  Put32(out, e.crc);
  Put32(out, e.compressed);
  Put32(out, e.uncompressed);
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, static_cast<uint32_t>(e.localExtra.size()));
  return out + e.name + e.localExtra;
}

// The 46-byte central record, its name, extra field and comment.
inline std::string CentralRecord(const Entry& e) {
  std::string out;
  Put32(out, unzip::central_record::Signature);
  out += static_cast<char>(20);  // version made by: 2.0
  out += static_cast<char>(e.host);
  Put16(out, 20);  // version needed
  Put16(out, e.flags);
  Put16(out, e.method);
  Put32(out, e.dosTime);
  Put32(out, e.crc);
  Put32(out, e.compressed);
  Put32(out, e.uncompressed);
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, static_cast<uint32_t>(e.centralExtra.size()));
  Put16(out, static_cast<uint32_t>(e.comment.size()));
  Put16(out, 0);  // disk number start
  Put16(out, 0);  // internal attributes
  Put32(out, e.external);
  Put32(out, e.offset);
  return out + e.name + e.centralExtra + e.comment;
}

// The 22-byte end record; the archive comment, if any, follows it.
inline std::string EndRecord(uint16_t entries, uint32_t directorySize,
                             uint32_t directoryOffset,
                             uint16_t commentSize = 0) {
  std::string out;
  Put32(out, unzip::end_record::Signature);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the directory's disk
  Put16(out, entries);
  Put16(out, entries);
  Put32(out, directorySize);
  Put32(out, directoryOffset);
  Put16(out, commentSize);
  return out;
}

// The 56-byte Zip64 end record.
inline std::string Zip64EndRecord(uint64_t entries, uint64_t directorySize,
                                  uint64_t directoryOffset) {
  std::string out;
  Put32(out, unzip::zip64_end::Signature);
  Put64(out, unzip::zip64_end::Size - 12);  // the record's size after this
  Put16(out, 45);                           // version made by: 4.5
  Put16(out, 45);                           // version needed
  Put32(out, 0);                            // this disk
  Put32(out, 0);                            // the directory's disk
  Put64(out, entries);
  Put64(out, entries);
  Put64(out, directorySize);
  Put64(out, directoryOffset);
  return out;
}

// The 20-byte Zip64 locator, pointing at the Zip64 end record.
inline std::string Zip64Locator(uint64_t recordOffset) {
  std::string out;
  Put32(out, unzip::zip64_locator::Signature);
  Put32(out, 0);  // the record's disk
  Put64(out, recordOffset);
  Put32(out, 1);  // disks in all
  return out;
}

// How the archive around the entries is laid out.
struct Layout {
  std::string prefix;  // bytes in front of the first local header
  std::string archiveComment;
  std::string trailer;          // bytes after the end record and comment
  bool absoluteOffsets = true;  // offsets count the prefix
};

// Where Build put things, for expectations.
struct Built {
  std::string bytes;
  std::vector<uint32_t> localOffsets;   // as stored in the directory
  std::vector<uint32_t> recordOffsets;  // file positions of the records
  uint32_t directoryOffset = 0;         // file position of the directory
  uint32_t endRecord = 0;               // file position of the end record
};

// Writes each entry's local header (its sizes zeroed when asked), data,
// descriptor and afterData, then the central directory, which always
// carries the entries' fields as given, and the end record.
inline Built Build(const std::vector<Entry>& entries,
                   const Layout& layout = Layout()) {
  Built b;
  b.bytes = layout.prefix;
  const uint32_t base =
      layout.absoluteOffsets ? 0 : static_cast<uint32_t>(layout.prefix.size());
  for (const Entry& e : entries) {
    b.localOffsets.push_back(static_cast<uint32_t>(b.bytes.size()) - base);
    Entry local = e;
    if (e.zeroLocalSizes) local.crc = local.compressed = local.uncompressed = 0;
    b.bytes += LocalHeader(local) + e.data;
    if (e.descriptor != Descriptor::None) {
      if (e.descriptor == Descriptor::Signed)
        Put32(b.bytes, unzip::data_descriptor::Signature);
      Put32(b.bytes, e.crc);
      Put32(b.bytes, e.compressed);
      Put32(b.bytes, e.uncompressed);
    }
    b.bytes += e.afterData;
  }
  b.directoryOffset = static_cast<uint32_t>(b.bytes.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    b.recordOffsets.push_back(static_cast<uint32_t>(b.bytes.size()));
    Entry central = entries[i];
    central.offset = b.localOffsets[i];
    b.bytes += CentralRecord(central);
  }
  b.endRecord = static_cast<uint32_t>(b.bytes.size());
  b.bytes +=
      EndRecord(static_cast<uint16_t>(entries.size()),
                b.endRecord - b.directoryOffset, b.directoryOffset - base,
                static_cast<uint16_t>(layout.archiveComment.size()));
  b.bytes += layout.archiveComment + layout.trailer;
  return b;
}

// The archive's bytes alone; offsets receives each local header's position.
inline std::string BuildZip(const std::vector<Entry>& entries,
                            std::vector<uint32_t>* offsets = nullptr) {
  Built b = Build(entries);
  if (offsets != nullptr)
    offsets->insert(offsets->end(), b.localOffsets.begin(),
                    b.localOffsets.end());
  return std::move(b.bytes);
}

}  // namespace ziptest
