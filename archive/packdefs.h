// packdefs.h: records and constants shared by the archive code and the
// engine: one directory entry, the directory walk, the engine's results.
#pragma once

#include <cstdint>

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

}  // namespace packdefs
