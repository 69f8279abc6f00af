// calendar.h: a local calendar time as the C library's seconds since 1970.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace platform {

// Read with the offset in force at that date (the daylight flag is left to
// the zone's rules), so a time inside the hour skipped in spring moves one
// hour on. False when the C library cannot place the time.
inline bool LocalToSeconds(const LocalTime& time, std::time_t* seconds) {
  std::tm calendar{};
  calendar.tm_year = time.year - 1900;
  calendar.tm_mon = time.month - 1;
  calendar.tm_mday = time.day;
  calendar.tm_hour = time.hour;
  calendar.tm_min = time.minute;
  calendar.tm_sec = time.second;
  calendar.tm_isdst = -1;
  *seconds = std::mktime(&calendar);
  return *seconds != static_cast<std::time_t>(-1);
}

}  // namespace platform
