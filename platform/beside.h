// beside.h: the temporary name an output is written under when its own
// name is taken, shared by both back ends.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform::beside {

// How many taken names CreateNewOutput passes over before it gives up.
inline constexpr int MaxAttempts = 64;

// The path of a temporary file in the folder of path: everything up to its
// last separator (or a drive's colon) followed by a hidden name made of the
// process id and a number. The name is short, so that it fits wherever the
// final name does as far as possible, and nothing an archive holds can be
// known in advance to be it: the number starts where the clock puts it.
inline std::string TemporaryName(const char* path, uint32_t processId,
                                 uint32_t number) {
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) cut = p;
  std::string name = cut ? std::string(path, cut + 1) : std::string();
  char own[32];
  std::snprintf(own, sizeof own, ".~%lx.%lx",
                static_cast<unsigned long>(processId),
                static_cast<unsigned long>(number));
  return name + own;
}

}  // namespace platform::beside
