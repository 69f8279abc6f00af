// open_failure.cpp: a second look at a file the directory reader refused.
#include "tools/open_failure.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "unzip/little_endian.h"

namespace openfailure {

#ifndef _WIN32
namespace {

// The end record sits in the last 22 bytes plus at most a 65535-byte
// comment.
constexpr off_t kTail = 65535 + 22;

// Loops because pread may return fewer bytes than asked; a return of 0 (end of file) or -1 gives
// false, so a file shorter than expected never passes for a full read.
bool Read(int fd, off_t at, uint8_t* into, size_t size) {
  size_t held = 0;
  while (held < size) {
    const ssize_t got =
        pread(fd, into + held, size - held, at + static_cast<off_t>(held));
    if (got <= 0) return false;
    held += static_cast<size_t>(got);
  }
  return true;
}

std::string Judge(int fd, off_t size) {
  if (size == 0) return "empty file, not a ZIP archive";
  uint8_t head[4] = {0, 0, 0, 0};
  // The first four bytes are compared with the local header's signature only when the file holds
  // four; a short or failed read leaves local false.
  const bool local =
      size >= 4 && Read(fd, 0, head, 4) && unzip::Le32(head) == 0x04034B50;
  // The window covers the largest possible end record with its comment: a 100000-byte file is read
  // from 34443, and one of at most 65557 bytes is read whole.
  const off_t from = size > kTail ? size - kTail : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(size - from));
  if (!Read(fd, from, tail.data(), tail.size())) return std::strerror(errno);
  // Scans backwards from the last offset where 22 bytes still fit, so the end record nearest the
  // file's end wins; a 30-byte tail tries offsets 8 down to 0, and one under 22 bytes tries none.
  for (size_t i = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; i-- > 0;) {
    if (unzip::Le32(&tail[i]) != 0x06054B50) continue;
    // Offset 10 holds the total entry count and offset 16 the directory's offset, whose all-ones
    // value marks the Zip64 form.
    if (unzip::Le16(&tail[i + 10]) == 0) return "lists no entry";
    if (unzip::Le32(&tail[i + 16]) == 0xFFFFFFFF)
      return "its directory is in the Zip64 form, not read here";
    return "damaged: its central directory cannot be read";
  }
  if (local) return "truncated: the end of its central directory is missing";
  return "not a ZIP archive";
}

}  // namespace

// stat comes before open, so a missing path or a folder gets its own reason.
std::string WhyNotOpened(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a folder";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const std::string why =
      S_ISREG(info.st_mode) ? Judge(fd, info.st_size) : "not a regular file";
  close(fd);
  return why;
}

std::string WhyNoFolder(const std::string& hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return "a file stands there";
  // Trying mkdir again sets errno to the system's own reason; should it now succeed, only the
  // general words are left.
  if (mkdir(path.c_str(), 0777) != 0) return std::strerror(errno);
  return "it could not be made";
}
#else
std::string WhyNotOpened(const std::string&) { return "cannot be read"; }
std::string WhyNoFolder(const std::string&) { return "cannot be made"; }
#endif

}  // namespace openfailure
