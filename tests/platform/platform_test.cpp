// The file and folder behaviour the engine relies on, checked on the real
// back end of each build: the POSIX one on Linux, Win32 under wine64.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include <cerrno>

#include "platform/host.h"
#include "platform/posix/read_ahead.h"
#endif

namespace {

using namespace platform;

using PlatformTest = testsupport::ScratchTest;

std::string Join(const std::string& dir, const char* name) {
  return dir + name;
}

TEST_F(PlatformTest, MissingFileAndMissingFolderAreToldApart) {
  uint32_t error = 0;
  EXPECT_EQ(OpenForReading(Join(dir_, "absent.bin").c_str(), &error),
            InvalidFile);
  EXPECT_EQ(error, ErrorFileNotFound);
  EXPECT_EQ(OpenForReading(Join(dir_, "nofolder\\absent.bin").c_str(), &error),
            InvalidFile);
  EXPECT_EQ(error, ErrorPathNotFound);
  EXPECT_EQ(CreateForWriting(Join(dir_, "nofolder\\new.bin").c_str(), &error),
            InvalidFile);
  EXPECT_EQ(error, ErrorPathNotFound);
  // A folder cannot be opened as a file.
  EXPECT_EQ(OpenForReading(dir_.c_str(), &error), InvalidFile);
  EXPECT_NE(error, ErrorSuccess);
}

TEST_F(PlatformTest, CreateTruncatesAndReadsAreShortAtTheEnd) {
  const std::string path = Join(dir_, "data.bin");
  ASSERT_TRUE(testsupport::WriteAll(path, std::string(100, 'x')));
  uint32_t error = 0;
  FileHandle out = CreateForWriting(path.c_str(), &error);
  ASSERT_NE(out, InvalidFile);
  uint32_t n = 0;
  EXPECT_EQ(WriteBytes(out, "abcde", 5, &n), ErrorSuccess);
  EXPECT_EQ(n, 5u);
  Close(out);
  EXPECT_EQ(testsupport::ReadAll(path), "abcde");

  FileHandle in = OpenForReading(path.c_str(), &error);
  ASSERT_NE(in, InvalidFile);
  EXPECT_EQ(SizeOf(in), 5);
  char buffer[16] = {};
  EXPECT_EQ(SeekTo(in, 2), ErrorSuccess);
  EXPECT_EQ(ReadBytes(in, buffer, 16, &n), ErrorSuccess);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  EXPECT_EQ(ReadBytes(in, buffer, 16, &n), ErrorSuccess);
  EXPECT_EQ(n, 0u);  // the end of the file is not an error
  EXPECT_EQ(SeekTo(in, 1000), ErrorSuccess);  // past the end is allowed
  EXPECT_EQ(ReadBytes(in, buffer, 16, &n), ErrorSuccess);
  EXPECT_EQ(n, 0u);
  EXPECT_NE(SeekTo(in, -1), ErrorSuccess);
  Close(in);
}

TEST_F(PlatformTest, SharedReadingWhileAnotherHandleWrites) {
  const std::string path = Join(dir_, "shared.bin");
  uint32_t error = 0;
  FileHandle writer = CreateForWriting(path.c_str(), &error);
  ASSERT_NE(writer, InvalidFile);
  uint32_t n = 0;
  ASSERT_EQ(WriteBytes(writer, "1234", 4, &n), ErrorSuccess);
  FileHandle reader = OpenForReading(path.c_str(), &error);
  ASSERT_NE(reader, InvalidFile) << "error " << error;
  FileHandle second = OpenForReading(path.c_str(), &error);
  ASSERT_NE(second, InvalidFile) << "error " << error;
  char buffer[8] = {};
  EXPECT_EQ(ReadBytes(reader, buffer, 8, &n), ErrorSuccess);
  EXPECT_EQ(std::string(buffer, n), "1234");
  Close(second);
  Close(reader);
  Close(writer);
}

TEST_F(PlatformTest, FoldersAttributesAndCurrentFolder) {
  const std::string sub = Join(dir_, "sub");
  EXPECT_EQ(CreateOneFolder(sub.c_str()), ErrorSuccess);
  EXPECT_EQ(CreateOneFolder(sub.c_str()), ErrorAlreadyExists);
  EXPECT_EQ(CreateOneFolder(Join(dir_, "a\\b").c_str()), ErrorPathNotFound);
  EXPECT_EQ(ReadAttributes(sub.c_str()) & AttributeFolder, AttributeFolder);
  EXPECT_EQ(ReadAttributes(Join(dir_, "none").c_str()), InvalidAttributes);

  const std::string file = Join(dir_, "f.txt");
  ASSERT_TRUE(testsupport::WriteAll(file, "x"));
  EXPECT_EQ(ReadAttributes(file.c_str()) & AttributeFolder, 0u);
  EXPECT_EQ(WriteAttributes(file.c_str(), AttributeReadOnly), ErrorSuccess);
  EXPECT_EQ(ReadAttributes(file.c_str()) & AttributeReadOnly,
            AttributeReadOnly);
  EXPECT_EQ(WriteAttributes(file.c_str(), AttributeNormal), ErrorSuccess);
  EXPECT_EQ(ReadAttributes(file.c_str()) & AttributeReadOnly, 0u);

  const std::string before = CurrentFolder();
  ASSERT_EQ(EnterFolder(sub.c_str()), ErrorSuccess);
  // A relative name now resolves inside the folder entered.
  ASSERT_TRUE(
      testsupport::WriteAll(sub + testsupport::kSep + "inside.txt", "in"));
  uint32_t error = 0;
  FileHandle in = OpenForReading("inside.txt", &error);
  EXPECT_NE(in, InvalidFile);
  Close(in);
  EXPECT_NE(EnterFolder(Join(dir_, "none").c_str()), ErrorSuccess);
  EXPECT_EQ(EnterFolder(before.c_str()), ErrorSuccess);
  EXPECT_EQ(RemoveFile(file.c_str()), ErrorSuccess);
  EXPECT_EQ(RemoveFile(file.c_str()), ErrorFileNotFound);
}

// A DOS time is local time; it must read back unchanged, also across the
// seasons (winter and summer time).
TEST_F(PlatformTest, LastWriteTimeFromLocalTimeReadsBack) {
  const LocalTime times[] = {
      {1994, 1, 15, 10, 30, 42},
      {2010, 7, 4, 23, 59, 58},
      {1980, 1, 1, 0, 0, 0},
  };
  for (const LocalTime& t : times) {
    const std::string path = Join(dir_, "t.bin");
    uint32_t error = 0;
    FileHandle out = CreateForWriting(path.c_str(), &error);
    ASSERT_NE(out, InvalidFile);
    EXPECT_EQ(SetLastWriteTime(out, t), ErrorSuccess);
    Close(out);
    LocalTime back{};
    ASSERT_EQ(GetLastWriteTime(path.c_str(), &back), ErrorSuccess);
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.hour, t.hour);
    EXPECT_EQ(back.minute, t.minute);
    EXPECT_EQ(back.second, t.second);
  }
}

TEST(PlatformClock, TickSourceCanBeReplaced) {
  SetTickSource([]() -> uint32_t { return 0xFFFFFFF0u; });
  EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
  SetTickSource(nullptr);
  const uint32_t a = TickCount();
  const uint32_t b = TickCount();
  EXPECT_LE(b - a, 1000u);
  EXPECT_FALSE(TempFolder().empty());
}

#ifndef _WIN32
// A device that takes nothing and reports no error: write() returns 0.
// Asking again would loop for ever; the write fails at once instead.
int g_zeroWrites = 0;
long TakesNothing(int, const void*, unsigned long) {
  // Past a few calls, an error ends the loop of a back end that retries.
  if (++g_zeroWrites > 100) {
    errno = EIO;
    return -1;
  }
  return 0;
}

TEST_F(PlatformTest, AWriteThatTakesNothingFailsAtOnce) {
  const std::string path = Join(dir_, "w.bin");
  uint32_t error = 0;
  FileHandle out = CreateForWriting(path.c_str(), &error);
  ASSERT_NE(out, InvalidFile);
  g_zeroWrites = 0;
  platform::host::SetSystemWrite(TakesNothing);
  uint32_t n = 99;
  EXPECT_EQ(WriteBytes(out, "abc", 3, &n), ErrorWriteFault);
  platform::host::SetSystemWrite(nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(g_zeroWrites, 1);
  Close(out);
}

// The system reads under ReadBytes, counted; the Nth (1 = the first) and
// every later one fails with EIO when g_failSystemReadFrom is N.
int g_systemReads = 0;
int g_failSystemReadFrom = 0;
long CountedRead(int fd, void* buffer, unsigned long count) {
  ++g_systemReads;
  if (g_failSystemReadFrom > 0 && g_systemReads >= g_failSystemReadFrom) {
    errno = EIO;
    return -1;
  }
  return static_cast<long>(read(fd, buffer, count));
}

// Reads of a file opened for reading come from a read-ahead buffer: the
// same bytes, counts, positions and errors as one system read per call,
// with far fewer system reads for the engine's small reads in order.
TEST_F(PlatformTest, ReadsInOrderShareSystemReads) {
  std::string data(1000003, '\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string path = Join(dir_, "r.bin");
  ASSERT_TRUE(testsupport::WriteAll(path, data));
  uint32_t error = 0;
  FileHandle in = OpenForReading(path.c_str(), &error);
  ASSERT_NE(in, InvalidFile);
  g_systemReads = 0;
  g_failSystemReadFrom = 0;
  platform::host::SetSystemRead(CountedRead);

  // 2048 bytes at a time to the end, as the engine's input buffer reads.
  std::string got;
  char buffer[100000];
  uint32_t n = 0;
  do {
    ASSERT_EQ(ReadBytes(in, buffer, 2048, &n), ErrorSuccess);
    got.append(buffer, n);
    EXPECT_EQ(PositionOf(in), static_cast<int64_t>(got.size()));
  } while (n == 2048);
  EXPECT_EQ(got, data);
  EXPECT_LT(g_systemReads, 25) << "one system read per 2048 bytes would be 489";

  // After a seek: a header, a name, then a read larger than the buffer,
  // which must still come whole and in order.
  ASSERT_EQ(SeekTo(in, 500001), ErrorSuccess);
  ASSERT_EQ(ReadBytes(in, buffer, 30, &n), ErrorSuccess);
  EXPECT_EQ(std::string(buffer, n), data.substr(500001, 30));
  ASSERT_EQ(ReadBytes(in, buffer, 7, &n), ErrorSuccess);
  EXPECT_EQ(std::string(buffer, n), data.substr(500031, 7));
  EXPECT_EQ(PositionOf(in), 500038);
  // Seeks to bytes the buffer holds, back and forth, cost no system read;
  // one to the byte before it does.
  const int readsBefore = g_systemReads;
  for (const int64_t at : {int64_t{500011}, int64_t{500001}, int64_t{500090}}) {
    ASSERT_EQ(SeekTo(in, at), ErrorSuccess);
    ASSERT_EQ(ReadBytes(in, buffer, 5, &n), ErrorSuccess);
    EXPECT_EQ(std::string(buffer, n), data.substr(at, 5)) << at;
    EXPECT_EQ(PositionOf(in), at + 5);
  }
  EXPECT_EQ(g_systemReads, readsBefore);
  ASSERT_EQ(SeekTo(in, 500000), ErrorSuccess);
  ASSERT_EQ(ReadBytes(in, buffer, 5, &n), ErrorSuccess);
  EXPECT_EQ(std::string(buffer, n), data.substr(500000, 5));
  EXPECT_EQ(g_systemReads, readsBefore + 1);
  ASSERT_EQ(SeekTo(in, 500038), ErrorSuccess);
  ASSERT_EQ(ReadBytes(in, buffer, sizeof buffer, &n), ErrorSuccess);
  ASSERT_EQ(n, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), data.substr(500038, sizeof buffer));

  // Short at the end of the file, and nothing after it.
  ASSERT_EQ(SeekTo(in, data.size() - 10), ErrorSuccess);
  ASSERT_EQ(ReadBytes(in, buffer, 2048, &n), ErrorSuccess);
  EXPECT_EQ(std::string(buffer, n), data.substr(data.size() - 10));
  ASSERT_EQ(ReadBytes(in, buffer, 2048, &n), ErrorSuccess);
  EXPECT_EQ(n, 0u);

  // A failing system read is a read fault, after the bytes already
  // buffered were handed over.
  ASSERT_EQ(SeekTo(in, 0), ErrorSuccess);
  ASSERT_EQ(ReadBytes(in, buffer, 100, &n), ErrorSuccess);
  g_failSystemReadFrom = g_systemReads + 1;
  const uint32_t buffered = platform::posix::ReadAhead::FirstRefill - 100;
  EXPECT_EQ(ReadBytes(in, buffer, 5000, &n), ErrorReadFault);
  EXPECT_EQ(n, buffered);
  EXPECT_EQ(std::string(buffer, n), data.substr(100, buffered));
  platform::host::SetSystemRead(nullptr);
  Close(in);
}
#endif

}  // namespace
