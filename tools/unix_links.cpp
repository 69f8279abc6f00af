// unix_links.cpp: link targets checked and links made, never followed.
#include "tools/unix_links.h"

#include <cerrno>
#include <cstring>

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

}  // namespace

bool TargetStaysInside(const std::string& linkName, const std::string& target,
                       std::string& why) {
  if (target.empty() || target.size() > kMaxTarget ||
      target.find('\0') != std::string::npos) {
    why = "its target is empty, too long or holds a NUL";
    return false;
  }
  if (target[0] == '/') {
    why = "its target is absolute";
    return false;
  }
  // How deep the link's own folder is under the extraction folder.
  int depth = -1;  // the link's own name is not a folder
  ForEachPart(linkName, "\\/", [&depth](const std::string&, bool) { ++depth; });
  bool descended = false;
  bool inside = true;
  ForEachPart(target, "/", [&](const std::string& part, bool) {
    if (part == ".") return;
    if (part == "..") {
      // Once below a part that may itself be a link, ".." could climb out
      // of wherever that link leads.
      if (descended || --depth < 0) inside = false;
      return;
    }
    descended = true;
  });
  if (!inside) {
    why = "its target leads out of the folder";
    return false;
  }
  return true;
}

#ifndef _WIN32
bool PassesThroughLink(const std::string& hostRoot,
                       const std::string& relative) {
  std::string path = hostRoot;
  if (!path.empty() && path.back() == '/') path.pop_back();
  bool link = false;
  ForEachPart(relative, "\\/", [&](const std::string& part, bool) {
    if (link) return;
    path += '/';
    path += part;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) link = true;
  });
  return link;
}

bool TurnIntoLink(const std::string& hostPath, const std::string& linkName,
                  std::string& why) {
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
  if (!TargetStaysInside(linkName, target, why)) return false;
  if (symlink(target.c_str(), hostPath.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}
#endif

}  // namespace unixlinks
