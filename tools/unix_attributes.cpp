// unix_attributes.cpp: extra-field times, Unix modes, and giving them to
// what an extraction made.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/unix_attributes.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/calendar.h"
#include "unzip/extra_field.h"
#include "unzip/unzip.h"
#include "unzip/zip_format.h"

namespace unixattr {
namespace {

constexpr uint8_t kHostUnix = 3;
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kTypeLink = 0120000;

// 100 ns ticks from 1601 to 1970.
constexpr uint64_t kFileTimeEpoch = 116444736000000000u;

// PKWARE's Unix block: access time, modification time, user, group.
constexpr uint16_t kExtraPkwareUnix = 0x000D;

// The 32-bit times of these blocks are read unsigned, as the common
// extractors do: they reach 2106, not back before 1970.
bool ExtendedTime(const unzip::ExtraBlock& b, UtcTime* time) {
  // Flags, then the times the flags announce, modification time first.
  if (b.size < 5 || (b.data[0] & 1) == 0) return false;
  time->seconds = unzip::Le32(b.data + 1);
  time->nanos = 0;
  return true;
}

bool NtfsTime(const unzip::ExtraBlock& b, UtcTime* time) {
  // Four reserved bytes, then tagged attributes; tag 1 holds the
  // modification, access and creation times as 100 ns ticks since 1601.
  uint32_t at = 4;
  while (b.size >= at + 4) {
    const uint16_t tag = unzip::Le16(b.data + at);
    const uint16_t size = unzip::Le16(b.data + at + 2);
    at += 4;
    if (size > b.size - at) return false;
    if (tag == 1 && size >= 24) {
      const uint64_t ticks = unzip::Le64(b.data + at);
      if (ticks == 0) return false;
      constexpr uint64_t kPerSecond = 10000000;
      if (ticks >= kFileTimeEpoch) {
        const uint64_t since = ticks - kFileTimeEpoch;
        time->seconds = static_cast<int64_t>(since / kPerSecond);
        time->nanos = static_cast<uint32_t>(since % kPerSecond * 100);
      } else {
        // Before 1970: seconds rounded down, the rest counted forward.
        const uint64_t before = kFileTimeEpoch - ticks;
        const uint64_t rest = before % kPerSecond;
        time->seconds =
            -static_cast<int64_t>(before / kPerSecond) - (rest != 0 ? 1 : 0);
        time->nanos =
            static_cast<uint32_t>(rest != 0 ? (kPerSecond - rest) * 100 : 0);
      }
      return true;
    }
    at += size;
  }
  return false;
}

bool UnixTime(const unzip::ExtraBlock& b, UtcTime* time) {
  // Access time, then modification time (user and group may follow).
  if (b.size < 8) return false;
  time->seconds = unzip::Le32(b.data + 4);
  time->nanos = 0;
  return true;
}

}  // namespace

Stored StoredOf(const packdefs::ArchiveEntry& e) {
  Stored s;
  s.found = true;
  s.host = e.HostSystem;
  s.external = e.ExternalAttributes;
  if (e.ExtraField != nullptr)
    s.extra.assign(e.ExtraField, e.ExtraField + e.ExtraFieldLength);
  return s;
}

bool ModifiedTime(const uint8_t* extra, uint32_t length, UtcTime* time) {
  unzip::ExtraBlock b;
  if (unzip::FindExtraBlock(extra, length, unzip::ExtraExtendedTime, &b) &&
      ExtendedTime(b, time))
    return true;
  if (unzip::FindExtraBlock(extra, length, unzip::ExtraNtfs, &b) &&
      NtfsTime(b, time))
    return true;
  if (unzip::FindExtraBlock(extra, length, unzip::ExtraUnixOld, &b) &&
      UnixTime(b, time))
    return true;
  return unzip::FindExtraBlock(extra, length, kExtraPkwareUnix, &b) &&
         UnixTime(b, time);
}

bool DosTime(packdefs::DosDateTime dos, UtcTime* time) {
  std::time_t when = 0;
  if (!platform::LocalToSeconds(unzip::DecodeDosDateTime(dos), &when))
    return false;
  time->seconds = when;
  time->nanos = 0;
  return true;
}

bool FromUnix(const Stored& s) { return s.found && s.host == kHostUnix; }

bool IsLink(const Stored& s) {
  return FromUnix(s) && ((s.external >> 16) & kTypeMask) == kTypeLink;
}

int32_t Permissions(const Stored& s, bool folder, uint32_t umask) {
  if (FromUnix(s)) {
    const uint32_t mode = s.external >> 16;
    if (mode == 0) return -1;  // no mode stored
    uint32_t bits = mode & 0777 & ~umask;
    if (folder) bits |= 0700;
    return static_cast<int32_t>(bits);
  }
  if (!folder && s.found && (s.external & 1) != 0)
    return static_cast<int32_t>(0666 & ~umask & ~0222u);
  return -1;
}

#ifndef _WIN32
bool Apply(const std::string& hostPath, bool folder, int32_t permissions,
           const UtcTime* time, std::string& why) {
  const int fd =
      open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                 (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    why =
        errno == ELOOP ? "a symbolic link stands there" : std::strerror(errno);
    return false;
  }
  bool ok = true;
  struct stat info {};
  if (fstat(fd, &info) != 0 ||
      (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
    why = "not what was extracted";
    ok = false;
  }
  if (ok && permissions >= 0 &&
      fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && time != nullptr) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(time->seconds);
    times[0].tv_nsec = time->nanos;
    times[1] = times[0];
    if (futimens(fd, times) != 0) {
      why = std::strerror(errno);
      ok = false;
    }
  }
  close(fd);
  return ok;
}

uint32_t CurrentUmask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}
#endif

}  // namespace unixattr
