// ZipRead.h: tells ZIP archives from other files and walks the central
// directory of one entry at a time.
//
// The walk never builds a list: the caller owns one ArchiveDirectory and
// finds the current entry in its Entry field after each successful step.
// Results: 0 an entry is ready; 1 no (further) entry; -1 the file cannot be
// opened or read or holds no end record; -2 the end record sits too early
// for any entry (OpenArchiveDirectory) or the directory is not open
// (NextArchiveEntry). Every nonzero result leaves the directory closed.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "archive/packdefs.h"

namespace zipread {

using packdefs::ArchiveDirectory;
using packdefs::ArchiveEntry;

// True when the file starts with a local header, or is an executable whose
// MS-DOS image is followed (directly or after one byte) by one. A path
// without any '.' is never an archive. A path that names a folder gives
// false and makes that folder the process's current folder.
bool IsArchive(const char* path);

// Opens the directory of the archive at path into dir, which the caller has
// zero-filled, and reads the first entry.
int32_t OpenArchiveDirectory(const char* path, ArchiveDirectory& dir);

// Reads the next entry into dir.Entry.
int32_t NextArchiveEntry(ArchiveDirectory& dir);

// Releases what an open directory holds; does nothing when it is closed.
void CloseArchiveDirectory(ArchiveDirectory& dir);

}  // namespace zipread
