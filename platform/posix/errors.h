// errors.h: errno to Windows error numbers, for the POSIX back end only.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

// The operations whose errno Windows answers with a number of its own.
enum class Operation {
  Other,
  MakeFolder,   // a missing parent is "path not found", never "file"
  EnterFolder,  // a file in the folder's place is "not a folder"
};

// The Windows error number for errno `e` after an operation on `hostPath`.
// A missing entry is told apart as Windows does: 2 when its folder exists,
// 3 when the folder itself is missing.
uint32_t FromErrno(int e, const std::string& hostPath,
                   Operation operation = Operation::Other);

}  // namespace platform::posix
