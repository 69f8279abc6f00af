// packdefs.h: records and constants shared by the archive code and the
// engine: one directory entry, the directory walk, the engine's results.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace packdefs {

// The engine's verdict on one entry.
enum UnzipResult : int32_t {
  ResultBusy = -1,        // another extraction is running
  ResultOk = 0,           // extracted and its CRC-32 matched (or a folder)
  ResultCrcError = 1,     // the data did not check out; output deleted
  ResultWriteError = 2,   // the output could not be created or written
  ResultReadError = 3,    // the archive could not be opened or read
  ResultBadArchive = 4,   // the local header or the compressed data is bad
  ResultAborted = 5,      // stopped at the user's request; output deleted
  ResultUnsupported = 6,  // the compression method is not handled
  ResultEncrypted = 7,    // the entry is encrypted
};

// Paths and names are held NUL-terminated in buffers of this size.
inline constexpr int PathBufferSize = 260;

// MS-DOS time in the low 16 bits, MS-DOS date in the high 16 bits.
using DosDateTime = uint32_t;

// One central directory entry, as the directory walk delivers it. Every
// number is the stored one; only the name and the attributes are reworked.
struct ArchiveEntry {
  DosDateTime ModifiedTime;    // time low, date high, as stored
  uint32_t UncompressedSize;   // as stored
  uint32_t CompressedSize;     // as stored
  uint32_t LocalHeaderOffset;  // local header's position in the archive file
  uint32_t Crc;                // CRC-32 as stored
  char Name[PathBufferSize];   // at most 259 characters, NUL-terminated,
                               // '/' turned into '\'
  uint16_t Method;             // compression method as stored
  uint16_t Attributes;         // low byte of the external attributes for
                               // entries made on MS-DOS hosts, else 0
  uint16_t Flags;              // general-purpose bit flags as stored
  // The same three numbers in 64 bits: the stored ones, or those of the
  // entry's Zip64 extra block where its 32-bit field holds 0xFFFFFFFF, with
  // the shift of data in front (see ArchiveDirectory) added to the offset.
  uint64_t CompressedSize64;
  uint64_t UncompressedSize64;
  uint64_t LocalHeaderOffset64;
  bool Zip64;    // a Zip64 extra block gave one of the numbers
  bool NameCut;  // the stored name was longer than Name holds: it was cut
  // What the command-line tool restores beyond what the installer needs:
  // the maker's system (high byte of "version made by"), all 32 bits of
  // the external attributes, and the central extra field. ExtraField
  // points into the directory's Buffer: valid until the next step.
  uint8_t HostSystem;
  uint32_t ExternalAttributes;
  const uint8_t* ExtraField;
  uint16_t ExtraFieldLength;
};

// A directory of this many bytes or more is walked through a window topped
// up from the still open archive file; BufferLength equal to it marks that
// mode.
inline constexpr uint16_t DirectoryWindowSize = 64000;

// The window itself holds the largest record a directory may have (46 fixed
// bytes and three fields of up to 65535 bytes each) with room to spare.
inline constexpr uint32_t DirectoryWindowCapacity = 1u << 18;
static_assert(DirectoryWindowCapacity >= 46 + 3 * 65535u);

// The caller-owned cursor of a directory walk. The caller zero-fills it
// (ArchiveDirectory dir{}) before opening, so that a directory whose opening
// failed early still reads as closed. The reader routines own Buffer and
// File: they release both when the walk ends or the directory is closed.
struct ArchiveDirectory {
  uint8_t* Buffer;            // directory bytes; nullptr means closed
  uint16_t BufferLength;      // bytes of Buffer; DirectoryWindowSize means
                              // windowed mode
  uint32_t Position;          // offset in Buffer of the next record
  ArchiveEntry Entry;         // the entry read by the last successful step
  platform::FileHandle File;  // the archive, open in windowed mode only
  uint32_t Held;              // bytes of Buffer actually read from the file;
                              // below the window's capacity once a top-up
                              // met the end
  // Set by the caller before opening (the command-line tool does; the
  // installer does not): when the directory is not where the end record
  // says, look for it as far behind as the data put in front of the
  // archive, and add that shift to every offset.
  bool FindShift;
  int64_t Shift;             // what was added to every stored offset
  uint64_t EntriesDeclared;  // the end record's (or Zip64 end record's) count
  uint64_t EntriesRead;      // entries delivered so far
};

// How many entries the end record counts that the walk did not deliver:
// after a walk that ended, those it could not read. 0 when it delivered as
// many or more (a count kept in 16 bits wraps past 65535 entries).
inline uint64_t EntriesUnread(const ArchiveDirectory& dir) {
  return dir.EntriesDeclared > dir.EntriesRead
             ? dir.EntriesDeclared - dir.EntriesRead
             : 0;
}

}  // namespace packdefs
