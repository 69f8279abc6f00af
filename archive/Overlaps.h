// Overlaps.h: tells whether the entries of an archive claim the same bytes.
//
// In a sound archive every entry's local header and data stand alone. An
// archive whose entries share a local header, or whose data runs into
// another entry's header or data, makes a few bytes extract as many large
// files, every CRC right: such an archive is refused as a whole.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <vector>

#include "unzip/zip_format.h"

namespace overlaps {

// Where one entry lies, as the central directory says.
struct EntrySpan {
  uint64_t LocalHeaderOffset;
  uint64_t CompressedSize;
};

// An entry's fixed local header as the check read it, so that the
// extraction need not read it again.
struct LocalHeaderCopy {
  bool HeaderRead = false;  // LocalHeader holds the 30 bytes
  uint8_t LocalHeader[unzip::local_header::Size] = {};  // as stored
};

// True when two entries share a local header or any byte of their local
// headers and data. Each entry's data starts after its local header's name
// and extra field, which are read from the archive; a header that cannot be
// read counts as its fixed 30 bytes. False when the archive cannot be
// opened: each entry then fails on its own. With headers, the spans keep
// their order and headers receives each one's local header, in the same
// order; without, the spans are sorted in place, so that the check needs
// no memory beyond them (16 bytes an entry).
bool EntriesOverlap(const char* archivePath, std::vector<EntrySpan>& spans,
                    std::vector<LocalHeaderCopy>* headers = nullptr);

}  // namespace overlaps
