// unix_attributes.h: what an extraction on Linux restores beyond the bytes:
// the modification time in UTC from the extra field, and the permission
// bits an archive made on Unix stores. The installer reads neither: it
// keeps DOS times and the default permissions, so all of this lives here.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/packdefs.h"

namespace unixattr {

// What the central record holds beyond what the installer uses.
struct Stored {
  bool found = false;          // taken from a directory entry
  uint8_t host = 0;            // high byte of "version made by"
  uint32_t external = 0;       // external attributes
  std::vector<uint8_t> extra;  // central extra field
};

// The maker's system, attributes and extra field of an entry the directory
// walk has just delivered, copied: the entry's extra field only lives until
// the walk's next step.
Stored StoredOf(const packdefs::ArchiveEntry& e);

// Unix seconds and nanoseconds.
struct UtcTime {
  int64_t seconds = 0;
  uint32_t nanos = 0;
};

// The modification time from the extended-time block (0x5455), else the
// NTFS block (0x000A), else the old Unix block (0x5855), else PKWARE's
// Unix block (0x000D): all UTC. False
// when none of them holds one in a shape that can be trusted.
bool ModifiedTime(const uint8_t* extra, uint32_t length, UtcTime* time);

// The DOS date and time as local time, for entries without a UTC field.
bool DosTime(packdefs::DosDateTime dos, UtcTime* time);

// True when the record comes from a Unix maker (host 3).
bool FromUnix(const Stored& s);

// True for a Unix entry whose mode says symbolic link (0120000).
bool IsLink(const Stored& s);

// Permission bits to give the entry, or -1 to keep the default the file
// was created with. A Unix maker's bits, masked by umask, never setuid,
// setgid or sticky; a folder stays readable, writable and traversable by
// its owner. Another maker's read-only attribute (bit 0) drops the write
// bits of a file.
int32_t Permissions(const Stored& s, bool folder, uint32_t umask);

// Gives the file or folder at hostPath its permissions (unless -1) and its
// time (when given), never through a symbolic link. False with the
// system's reason in why.
bool Apply(const std::string& hostPath, bool folder, int32_t permissions,
           const UtcTime* time, std::string& why);

// The process's umask, read once without changing it for good.
uint32_t CurrentUmask();

}  // namespace unixattr
