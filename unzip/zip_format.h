// zip_format.h: the archive's records as stored (signatures, fixed sizes and
// field offsets) and the little-endian readers every parser of them uses.
//
// Every reader and writer of records in the project takes its numbers from
// here: the extraction (local header, data descriptor), the directory walk
// and the overlap check (central and end records), the command-line tool,
// the benchmark timers and the tests' archive builder. An offset is where
// the field starts in its record's fixed part; a record's variable parts
// (name, extra field, comment) follow that fixed part in this order.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <cstring>

// For the word load and the decoders' small steps, each on the path of
// every decoded item: the compiler must not turn them into calls. The
// lambda form goes between a lambda's parameters and its body.
#if defined(__GNUC__)
#define ORV_ALWAYS_INLINE inline __attribute__((always_inline))
#define ORV_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ORV_ALWAYS_INLINE inline
#define ORV_ALWAYS_INLINE_LAMBDA
#endif

namespace unzip {

// ZIP stores every number least significant byte first. Built from bytes,
// so neither the host's byte order nor the address's alignment matters;
// compilers turn each into one load.
inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4))
                                              << 32;
}

// Eight input bytes as one little-endian word, for the decoders' refills:
// one unaligned load on a little-endian host, plus a byte swap elsewhere.
ORV_ALWAYS_INLINE uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Every record starts with its 32-bit signature: "PK" and two digits.
inline bool HasSignature(const uint8_t* p, uint32_t signature) {
  return Le32(p) == signature;
}

// A 32-bit size or offset of this value says the Zip64 extra block holds
// the number; a 16-bit count of 0xFFFF says the Zip64 end record does.
inline constexpr uint32_t Zip64Marker = 0xFFFFFFFF;

// Local file header, in front of each entry's data.
namespace local_header {
inline constexpr uint32_t Signature = 0x04034B50;  // "PK\3\4"
inline constexpr uint32_t Size = 30;
inline constexpr uint32_t VersionNeeded = 4;
inline constexpr uint32_t Flags = 6;  // general-purpose flags
inline constexpr uint32_t Method = 8;
inline constexpr uint32_t Time = 10;  // DOS time, then DOS date
inline constexpr uint32_t Crc = 14;
inline constexpr uint32_t CompressedSize = 18;
inline constexpr uint32_t UncompressedSize = 22;
inline constexpr uint32_t NameLength = 26;
inline constexpr uint32_t ExtraLength = 28;
}  // namespace local_header

// The fixed part of a local header, decoded. The caller has checked that
// local_header::Size bytes are held and the signature is there.
struct LocalFields {
  uint16_t flags;
  uint16_t method;
  uint32_t dosTime;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t variableLength;  // name and extra field, between header and data
};

inline LocalFields ReadLocalFields(const uint8_t* h) {
  namespace at = local_header;
  return {Le16(h + at::Flags),
          Le16(h + at::Method),
          Le32(h + at::Time),
          Le32(h + at::Crc),
          Le32(h + at::CompressedSize),
          Le32(h + at::UncompressedSize),
          uint32_t{Le16(h + at::NameLength)} + Le16(h + at::ExtraLength)};
}

// Central directory record, one per entry; it repeats most of the local
// header and adds where that header is and what the maker's system says.
namespace central_record {
inline constexpr uint32_t Signature = 0x02014B50;  // "PK\1\2"
inline constexpr uint32_t Size = 46;
inline constexpr uint32_t VersionMadeBy = 4;
inline constexpr uint32_t HostSystem = 5;  // high byte of "version made by"
inline constexpr uint32_t VersionNeeded = 6;
inline constexpr uint32_t Flags = 8;
inline constexpr uint32_t Method = 10;
inline constexpr uint32_t Time = 12;  // DOS time, then DOS date
inline constexpr uint32_t Crc = 16;
inline constexpr uint32_t CompressedSize = 20;
inline constexpr uint32_t UncompressedSize = 24;
inline constexpr uint32_t NameLength = 28;
inline constexpr uint32_t ExtraLength = 30;
inline constexpr uint32_t CommentLength = 32;
inline constexpr uint32_t DiskStart = 34;
inline constexpr uint32_t InternalAttributes = 36;
inline constexpr uint32_t ExternalAttributes = 38;
inline constexpr uint32_t LocalHeaderOffset = 42;
}  // namespace central_record

// End of central directory record, then the archive comment.
namespace end_record {
inline constexpr uint32_t Signature = 0x06054B50;  // "PK\5\6"
inline constexpr uint32_t Size = 22;
inline constexpr uint32_t DiskNumber = 4;
inline constexpr uint32_t DirectoryDisk = 6;
inline constexpr uint32_t DiskEntries = 8;
inline constexpr uint32_t Entries = 10;  // total entries, 16 bits
inline constexpr uint32_t DirectorySize = 12;
inline constexpr uint32_t DirectoryOffset = 16;
inline constexpr uint32_t CommentLength = 20;
// The farthest an end record can stand from the end of the file: its
// fixed part and the longest comment.
inline constexpr uint32_t LongestTail = Size + 65535;
}  // namespace end_record

// Zip64 end of central directory locator, right in front of the end
// record: it points at the Zip64 end record.
namespace zip64_locator {
inline constexpr uint32_t Signature = 0x07064B50;  // "PK\6\7"
inline constexpr uint32_t Size = 20;
inline constexpr uint32_t RecordOffset = 8;  // 64 bits
}  // namespace zip64_locator

// Zip64 end of central directory record: the counts, size and offset of
// the directory in 64 bits.
namespace zip64_end {
inline constexpr uint32_t Signature = 0x06064B50;  // "PK\6\6"
inline constexpr uint32_t Size = 56;
inline constexpr uint32_t Entries = 32;
inline constexpr uint32_t DirectorySize = 40;
inline constexpr uint32_t DirectoryOffset = 48;
}  // namespace zip64_end

// Data descriptor behind an entry's data when flag bit 3 is set: an
// optional signature, then the CRC-32 and the two sizes.
namespace data_descriptor {
inline constexpr uint32_t Signature = 0x08074B50;  // "PK\7\x08"
}  // namespace data_descriptor

}  // namespace unzip
