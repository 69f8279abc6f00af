// errors.cpp: the one place where errno becomes a Windows error number.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include "platform/posix/errors.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/platform.h"

namespace platform::posix {
namespace {

// Tells whether the folder that would hold hostPath exists, which separates a missing entry from a
// missing folder.
bool ParentIsFolder(const std::string& hostPath) {
  std::string parent = hostPath;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  // Trailing slashes are trimmed first, so "a/b/" gives the parent "a", "/x" gives "/" and a bare
  // "x" gives ".".
  const auto slash = parent.rfind('/');
  if (slash == std::string::npos)
    parent = ".";
  else if (slash == 0)
    parent = "/";
  else
    parent.resize(slash);
  // A parent that exists but is a file counts as missing, so the answer is 3.
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

uint32_t FromErrno(int e, const std::string& hostPath, Operation operation) {
  switch (e) {
    case 0: return ErrorSuccess;
    case ENOENT:
      return operation != Operation::MakeFolder && ParentIsFolder(hostPath)
                 ? ErrorFileNotFound
                 : ErrorPathNotFound;
    case ENOTDIR:
      return operation == Operation::EnterFolder ? ErrorNotAFolder
                                                 : ErrorPathNotFound;
    case EMFILE:
    case ENFILE: return ErrorTooManyOpenFiles;
    // Permission refusals, a folder where a file is wanted, a read-only mount and a busy
    // executable all come out as access denied.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ErrorAccessDenied;
    case EEXIST: return ErrorAlreadyExists;
    case ENOTEMPTY: return ErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorDiskFull;
    case ENAMETOOLONG: return ErrorFilenameTooLong;
    case EINVAL: return ErrorInvalidParameter;
    case EBADF: return ErrorInvalidHandle;
    // An input or output error is reported as a read fault whatever the operation was.
    case EIO: return ErrorReadFault;
    // Any errno not listed above also falls back to access denied.
    default: return ErrorAccessDenied;
  }
}

}  // namespace platform::posix
