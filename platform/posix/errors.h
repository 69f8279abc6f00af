// errors.h: errno to Windows error numbers, for the POSIX back end only.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

// The Windows error number for errno `e` after an operation on `hostPath`.
// A missing entry is told apart as Windows does: 2 when its folder exists,
// 3 when the folder itself is missing.
uint32_t FromErrno(int e, const std::string& hostPath);

}  // namespace platform::posix
