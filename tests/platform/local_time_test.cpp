// The rule by which each back end turns a DOS local time into the moment
// stored on disk, under a zone with daylight saving time (Europe/Paris:
// UTC+1 in winter, UTC+2 in summer, 02:00-03:00 skipped on the last Sunday
// of March and repeated on the last Sunday of October).
//
// POSIX uses the offset in force at the date itself, as the C library's
// mktime gives it; Python's time.mktime, run here, is the reference.
// Win32 uses the offset in force now, whatever the date, as
// LocalFileTimeToFileTime does; the zone's current bias from
// GetTimeZoneInformation is the reference (the test runs with
// TZ=Europe/Paris, which Wine takes as the system's zone).
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

using platform::LocalTime;

struct TimeCase {
  const char* what;
  LocalTime local;
};

constexpr TimeCase kCases[] = {
    {"winter", {2021, 1, 15, 12, 0, 0}},
    {"summer", {2021, 7, 15, 12, 0, 0}},
    {"inside the skipped hour", {2021, 3, 28, 2, 30, 0}},
    {"just after the skipped hour", {2021, 3, 28, 3, 0, 0}},
    {"old summer", {1994, 6, 1, 23, 59, 58}},
};

// Seconds since 1970 of a calendar time read as UTC.
int64_t AsUtc(const LocalTime& t) {
  // Days from civil, valid for the Gregorian calendar.
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int mp = (t.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + t.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The moment the back end stored for the file, in seconds since 1970 UTC.
int64_t StoredMoment(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return -1;
  const uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
#else
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtime);
#endif
}

class LocalTimeRule : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
#ifndef _WIN32
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "Europe/Paris", 1);
    tzset();
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
#endif
    ScratchTest::TearDown();
  }

  // Stamps a new file with the local time and returns the stored moment.
  int64_t Stamp(const LocalTime& t) {
    const std::string path = dir_ + "t.bin";
    uint32_t error = 0;
    platform::FileHandle out = platform::CreateForWriting(path.c_str(), &error);
    EXPECT_NE(out, platform::InvalidFile);
    EXPECT_EQ(platform::SetLastWriteTime(out, t), platform::ErrorSuccess);
    platform::Close(out);
    return StoredMoment(path);
  }

#ifndef _WIN32
  std::string savedTz_;
  bool hadTz_ = false;
#endif
};

#ifndef _WIN32
// Python's time.mktime of each case under the same zone, with the daylight
// flag left to the library (-1), as the back end leaves it.
std::vector<int64_t> PythonMktime() {
  std::string program = "import time\n";
  for (const TimeCase& c : kCases) {
    const LocalTime& t = c.local;
    program += "print(int(time.mktime((" + std::to_string(t.year) + "," +
               std::to_string(t.month) + "," + std::to_string(t.day) + "," +
               std::to_string(t.hour) + "," + std::to_string(t.minute) + "," +
               std::to_string(t.second) + ",0,0,-1))))\n";
  }
  const std::string script =
      testsupport::Scratch("local_time_python") + "mktime.py";
  if (!testsupport::WriteAll(script, program)) return {};
  std::vector<int64_t> moments;
  FILE* pipe = popen(("TZ=Europe/Paris python3 '" + script + "'").c_str(), "r");
  if (pipe == nullptr) return moments;
  long long value = 0;
  while (std::fscanf(pipe, "%lld", &value) == 1) moments.push_back(value);
  pclose(pipe);
  return moments;
}

TEST_F(LocalTimeRule, PosixUsesTheOffsetOfTheDateItself) {
  const std::vector<int64_t> python = PythonMktime();
  ASSERT_EQ(python.size(), std::size(kCases)) << "python3 did not answer";
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].what);
    EXPECT_EQ(Stamp(kCases[i].local), python[i]);
  }
  // The two seasons, written out: 12:00 is 11:00 UTC in winter and 10:00
  // UTC in summer.
  EXPECT_EQ(Stamp(kCases[0].local), AsUtc({2021, 1, 15, 11, 0, 0}));
  EXPECT_EQ(Stamp(kCases[1].local), AsUtc({2021, 7, 15, 10, 0, 0}));
}

// The same time stamped twice in a row is converted again when the zone
// has changed in between, and not converted wrongly when it comes back.
TEST_F(LocalTimeRule, PosixFollowsAChangeOfZoneBetweenStamps) {
  const LocalTime noon = kCases[0].local;
  EXPECT_EQ(Stamp(noon), AsUtc({2021, 1, 15, 11, 0, 0}));
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Stamp(noon), AsUtc({2021, 1, 15, 12, 0, 0}));
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  EXPECT_EQ(Stamp(noon), AsUtc({2021, 1, 15, 11, 0, 0}));
}
#else
TEST_F(LocalTimeRule, Win32UsesTheOffsetInForceNow) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = GetTimeZoneInformation(&zone);
  ASSERT_NE(id, TIME_ZONE_ID_INVALID);
  // The test is registered with TZ=Europe/Paris: UTC+1, one more in summer.
  ASSERT_EQ(zone.Bias, -60) << "the zone is not Europe/Paris";
  ASSERT_EQ(zone.DaylightBias, -60);
  const LONG bias =
      zone.Bias +
      (id == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  for (const TimeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Stamp(c.local), AsUtc(c.local) + int64_t{bias} * 60);
  }
  // Hence winter and summer dates get the same offset: one of the two
  // differs by an hour from the offset of its own date.
  EXPECT_EQ(Stamp(kCases[1].local) - Stamp(kCases[0].local),
            AsUtc(kCases[1].local) - AsUtc(kCases[0].local));
}
#endif

}  // namespace
