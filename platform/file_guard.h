// file_guard.h: closes a platform file handle on every way out of a scope.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include "platform/platform.h"

namespace platform {

// Owns one handle unless it is handed on with release(). Close ignores an
// invalid handle, so a failed open needs no test before the guard.
class FileGuard {
 public:
  explicit FileGuard(FileHandle file) : file_(file) {}
  ~FileGuard() { Close(file_); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  FileHandle get() const { return file_; }
  FileHandle release() {
    const FileHandle file = file_;
    file_ = InvalidFile;
    return file;
  }

 private:
  FileHandle file_;
};

}  // namespace platform
