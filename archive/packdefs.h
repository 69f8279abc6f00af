// packdefs.h: records and constants shared by the archive code and the
// engine: one directory entry, the directory walk, the engine's results.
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
};

// A directory of this many bytes or more is walked through a window of this
// size, topped up from the still open archive file; BufferLength equal to it
// marks that mode.
inline constexpr uint16_t DirectoryWindowSize = 64000;

// The caller-owned cursor of a directory walk. The caller zero-fills it
// (ArchiveDirectory dir{}) before opening, so that a directory whose opening
// failed early still reads as closed. The reader routines own Buffer and
// File: they release both when the walk ends or the directory is closed.
struct ArchiveDirectory {
  uint8_t* Buffer;            // directory bytes; nullptr means closed
  uint16_t BufferLength;      // bytes of Buffer; DirectoryWindowSize means
                              // windowed mode
  uint16_t Position;          // offset in Buffer of the next record
  ArchiveEntry Entry;         // the entry read by the last successful step
  platform::FileHandle File;  // the archive, open in windowed mode only
  uint16_t Held;              // bytes of Buffer actually read from the file;
                              // below BufferLength once a top-up met the end
};

}  // namespace packdefs
