// unix_links.cpp: link targets checked and links made, never followed.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "tools/unix_links.h"

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace unixlinks {
namespace {

// The parts of text between separators; empty parts dropped.
template <typename Each>
void ForEachPart(const std::string& text, const char* separators, Each each) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of(separators, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) each(text.substr(at, end - at), end == text.size());
    at = end + 1;
  }
}

// True when the parts name a folder under hostRoot with no symbolic link
// on its way; never without a root to look in.
bool IsRealFolder(const std::string& hostRoot,
                  const std::vector<std::string>& parts) {
#ifndef _WIN32
  if (hostRoot.empty()) return false;
  std::string path = hostRoot;
  if (path.back() == '/') path.pop_back();
  for (const std::string& part : parts) {
    path += '/';
    path += part;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  return true;
#else
  static_cast<void>(hostRoot);
  static_cast<void>(parts);
  return false;
#endif
}

}  // namespace

bool TargetStaysInside(const std::string& linkName, const std::string& target,
                       std::string& why, const std::string& hostRoot) {
  if (target.empty() || target.size() > kMaxTarget ||
      target.find('\0') != std::string::npos) {
    why = "its target is empty, too long or holds a NUL";
    return false;
  }
  if (target[0] == '/') {
    why = "its target is absolute";
    return false;
  }
  // The link's own folder, part by part under the extraction folder.
  std::vector<std::string> at;
  ForEachPart(linkName, "\\/",
              [&at](const std::string& part, bool) { at.push_back(part); });
  if (!at.empty()) at.pop_back();  // the link's own name
  bool descended = false;
  bool inside = true;
  ForEachPart(target, "/", [&](const std::string& part, bool) {
    if (!inside || part == ".") return;
    if (part != "..") {
      at.push_back(part);
      descended = true;
      return;
    }
    // Below a part reached through the target, ".." climbs out of
    // wherever that part leads: only a real folder (no link on its way)
    // climbs back as the text says. A folder stays one: nothing here
    // replaces a folder.
    if (at.empty() || (descended && !IsRealFolder(hostRoot, at))) {
      inside = false;
      return;
    }
    at.pop_back();
  });
  if (!inside) {
    why = "its target leads out of the folder";
    return false;
  }
  return true;
}

bool MadeLinks::OnPathOf(const std::string& name) const {
  if (names_.empty()) return false;
  for (size_t cut = name.find('\\'); cut != std::string::npos;
       cut = name.find('\\', cut + 1))
    if (names_.count(name.substr(0, cut)) != 0) return true;
  return names_.count(name) != 0;
}

#ifndef _WIN32
bool TurnIntoLink(const std::string& hostRoot, const std::string& linkName,
                  std::string& why) {
  std::string hostPath = hostRoot;
  if (!hostPath.empty() && hostPath.back() != '/') hostPath += '/';
  ForEachPart(linkName, "\\/", [&hostPath](const std::string& part, bool last) {
    hostPath += part;
    if (!last) hostPath += '/';
  });
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  char buffer[kMaxTarget + 1];
  size_t held = 0;
  struct stat info {};
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  while (regular && held < sizeof buffer) {
    const ssize_t got = read(fd, buffer + held, sizeof buffer - held);
    if (got <= 0) {
      regular = got == 0;
      break;
    }
    held += static_cast<size_t>(got);
  }
  close(fd);
  if (!regular) {
    why = "its target could not be read back";
    return false;
  }
  unlink(hostPath.c_str());
  if (held > kMaxTarget) {
    why = "its target is empty, too long or holds a NUL";
    return false;
  }
  const std::string target(buffer, held);
  if (!TargetStaysInside(linkName, target, why, hostRoot)) return false;
  if (symlink(target.c_str(), hostPath.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}
#endif

}  // namespace unixlinks
