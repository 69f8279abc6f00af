// archive_file.cpp: a second look at the archive file.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/archive_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "unzip/zip_format.h"

namespace archivefile {

#ifndef _WIN32
namespace {

namespace end_record = unzip::end_record;

// The end record sits in the last 22 bytes plus at most a 65535-byte
// comment.
constexpr off_t kTail = end_record::LongestTail;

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

// The file's last bytes, where an end record can be, and the offset in
// them of the last end record's signature (npos when there is none).
size_t FindEnd(int fd, off_t size, std::vector<uint8_t>& tail) {
  const off_t from = size > kTail ? size - kTail : 0;
  tail.resize(static_cast<size_t>(size - from));
  if (!Read(fd, from, tail.data(), tail.size())) return std::string::npos;
  for (size_t i = tail.size() >= end_record::Size
                      ? tail.size() - end_record::Size + 1
                      : 0;
       i-- > 0;)
    if (unzip::HasSignature(&tail[i], end_record::Signature)) return i;
  return std::string::npos;
}

std::string Judge(int fd, off_t size) {
  if (size == 0) return "empty file, not a ZIP archive";
  uint8_t head[4] = {0, 0, 0, 0};
  const bool local = size >= 4 && Read(fd, 0, head, 4) &&
                     unzip::HasSignature(head, unzip::local_header::Signature);
  std::vector<uint8_t> tail;
  const size_t i = FindEnd(fd, size, tail);
  if (i != std::string::npos) {
    // 0xFFFF: the count is in the Zip64 end record.
    if (unzip::Le16(&tail[i + end_record::Entries]) == 0)
      return "lists no entry";
    return "damaged: its central directory cannot be read";
  }
  if (local) return "truncated: the end of its central directory is missing";
  return "not a ZIP archive";
}

}  // namespace

std::string WhyNotOpened(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a folder";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why =
      S_ISREG(info.st_mode) ? Judge(fd, info.st_size) : "not a regular file";
  close(fd);
  return why;
}

std::string Comment(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat info {};
  std::vector<uint8_t> tail;
  const size_t i = fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                       ? FindEnd(fd, info.st_size, tail)
                       : std::string::npos;
  close(fd);
  if (i == std::string::npos) return std::string();
  // The comment may be cut short by the end of the file.
  const size_t length = unzip::Le16(&tail[i + end_record::CommentLength]);
  const size_t held = tail.size() - i - end_record::Size;
  return std::string(reinterpret_cast<const char*>(&tail[i + end_record::Size]),
                     length < held ? length : held);
}

std::string WhyNoFolder(const std::string& hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return "a file stands there";
  if (mkdir(path.c_str(), 0777) != 0) return std::strerror(errno);
  return "it could not be made";
}
#else
std::string WhyNotOpened(const std::string&) { return "cannot be read"; }
std::string Comment(const std::string&) { return std::string(); }
std::string WhyNoFolder(const std::string&) { return "cannot be made"; }
#endif

}  // namespace archivefile
