// gtest_one_thread.h: read first by GoogleTest's own sources in the 32-bit
// build, which compiles it without thread support (cmake/Testing.cmake).
// Its Windows death tests still hold their handles in the owner class that
// only the thread support declares: this is that class.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <windows.h>

namespace testing {
namespace internal {

class AutoHandle {
 public:
  typedef void* Handle;
  AutoHandle() = default;
  explicit AutoHandle(Handle handle) : handle_(handle) {}
  ~AutoHandle() { Reset(); }
  AutoHandle(const AutoHandle&) = delete;
  AutoHandle& operator=(const AutoHandle&) = delete;

  Handle Get() const { return handle_; }
  void Reset() { Reset(INVALID_HANDLE_VALUE); }
  void Reset(Handle handle) {
    if (handle_ != handle) {
      if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_);
      handle_ = handle;
    }
  }

 private:
  Handle handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace internal
}  // namespace testing
