// ExtractEntry against the host seams that stand in for the window system:
// the progress messages and their abort reply, the abort key, messages
// pumped during an extraction (and the nested call they may make), a
// failing disk, and a drive letter. The same protocol is checked with a
// real window under wine64 in driver_window_test.cpp.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "tests/support/zip_builder.h"
#include "tests/engine/progress_archive.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace {

using namespace packdefs;
using testsupport::Exists;
using testsupport::ReadAll;
using testsupport::WriteAll;
using unzip::ExtractEntry;

constexpr platform::WindowHandle kWindow = 0x12345678u;
constexpr int16_t kProgressId = -7;  // sign-extended in the message
constexpr int16_t kAbortKey = 0x1B;

uint32_t g_now = 0;
uint32_t JumpingTicks() { return g_now += 40000; }

class DriverHostTest : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    platform::host::ResetHooks();
    unzip::Session.Busy = false;
    archive_ = dir_ + "a.zip";
    ASSERT_TRUE(ziptest::WriteProgressArchive(archive_, &offsets_));
    out_ = dir_ + "out.bin";
  }
  void TearDown() override {
    platform::host::ResetHooks();
    platform::host::MapDrive('C', "");
    unzip::Session.Busy = false;
    ScratchTest::TearDown();
  }

  // Extracts one entry of the archive with a progress window, recording
  // the percent words sent; the receiver's answer comes from reply.
  UnzipResult WithWindow(int entry,
                         std::function<uint16_t(uint16_t)> reply = nullptr) {
    platform::host::SetProgressReceiver(
        [this, reply](std::uintptr_t window, int32_t id, uint16_t* word) {
          EXPECT_EQ(window, kWindow);
          EXPECT_EQ(id, -7);
          sent_.push_back(*word);
          if (reply) *word = reply(*word);
        });
    return ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[entry],
                        kWindow, kProgressId);
  }

  std::string archive_, out_;
  std::vector<uint32_t> offsets_;
  std::vector<uint16_t> sent_;
};

// ---- Progress --------------------------------------------------------------

// The percent words of a stored entry come after each 32768-byte chunk and
// end with the driver's own 100 (so 100 shows twice); a deflated entry
// reports at each 2048-byte refill whose percent changed. The first report
// of every entry is the driver's 0.
TEST_F(DriverHostTest, ProgressSequencesOfStoredAndDeflatedEntries) {
  EXPECT_EQ(WithWindow(0), ResultOk);
  EXPECT_EQ(sent_, (std::vector<uint16_t>{0, 32, 65, 98, 100, 100}));
  sent_.clear();
  EXPECT_EQ(WithWindow(1), ResultOk);
  // Refills at 0 (still 0: not sent), 2048, 4096, 6144, 8192 of 10000.
  EXPECT_EQ(sent_, (std::vector<uint16_t>{0, 20, 40, 61, 81, 100}));
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(10000 - 5, 2));
}

// A 0xFFFF reply stops the extraction where the decoder next looks at the
// request, or at the final report; either way the output is deleted.
TEST_F(DriverHostTest, AbortReplyStopsAndDeletesTheOutput) {
  EXPECT_EQ(WithWindow(0, [](uint16_t p) { return p == 65 ? 0xFFFF : p; }),
            ResultAborted);
  EXPECT_EQ(sent_, (std::vector<uint16_t>{0, 32, 65}));
  EXPECT_FALSE(Exists(out_));

  sent_.clear();
  EXPECT_EQ(WithWindow(1, [](uint16_t p) { return p == 40 ? 0xFFFF : p; }),
            ResultAborted);
  EXPECT_EQ(sent_, (std::vector<uint16_t>{0, 20, 40}));
  EXPECT_FALSE(Exists(out_));

  // Only the final report says stop.
  int reports = 0;
  sent_.clear();
  EXPECT_EQ(
      WithWindow(0, [&](uint16_t p) { return ++reports == 6 ? 0xFFFF : p; }),
      ResultAborted);
  EXPECT_EQ(sent_.size(), 6u);
  EXPECT_FALSE(Exists(out_));

  // The reply to the first report is not looked at.
  sent_.clear();
  EXPECT_EQ(WithWindow(2, [](uint16_t p) { return p == 0 ? 0xFFFF : p; }),
            ResultOk);
  EXPECT_EQ(ReadAll(out_), "small");
}

// Without a window the abort key is polled only when the percent changes;
// with neither window nor key nothing is polled and nothing is sent.
TEST_F(DriverHostTest, AbortKeyIsPolledOnlyWhenThePercentChanges) {
  int polls = 0;
  platform::host::SetProgressReceiver(
      [&](std::uintptr_t, int32_t, uint16_t*) { ADD_FAILURE(); });
  platform::host::SetKeyPoll([&](int32_t key) {
    EXPECT_EQ(key, kAbortKey);
    ++polls;
    return false;
  });
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[0], 0,
                         kAbortKey),
            ResultOk);
  EXPECT_EQ(polls, 4);  // 32, 65, 98, 100
  polls = 0;
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[1], 0,
                         kAbortKey),
            ResultOk);
  EXPECT_EQ(polls, 4);  // 20, 40, 61, 81

  polls = 0;
  platform::host::SetKeyPoll([&](int32_t) { return ++polls == 2; });
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[0], 0,
                         kAbortKey),
            ResultAborted);
  EXPECT_EQ(polls, 2);
  // The aborted output is gone; the file from before is as it was.
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(10000 - 5, 2));

  polls = 0;
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[0], 0, 0),
            ResultOk);
  EXPECT_EQ(polls, 0);
}

// ---- Messages pumped during an extraction ----------------------------------

// A message handled in the middle of an extraction that starts another one
// is turned away with ResultBusy, however long the clock says it has been
// since the last pump: the flag belongs to a running extraction. The
// running one finishes normally and the engine is free afterwards.
TEST_F(DriverHostTest, NestedCallFromAPumpedMessageIsBusy) {
  std::vector<UnzipResult> nested;
  const std::string other = dir_ + "nested.bin";
  auto nestedCall = [&] {
    nested.push_back(
        ExtractEntry(archive_.c_str(), other.c_str(), 0, offsets_[2], 0, 0));
  };
  // One before the decoder starts, one posted from a progress report and
  // dispatched by the stored copy's pump after the next chunk.
  platform::host::PostMessage(nestedCall);
  platform::SetTickSource(JumpingTicks);
  EXPECT_EQ(WithWindow(0,
                       [&](uint16_t p) {
                         if (p == 32) platform::host::PostMessage(nestedCall);
                         return p;
                       }),
            ResultOk);
  EXPECT_EQ(nested, (std::vector<UnzipResult>{ResultBusy, ResultBusy}));
  EXPECT_FALSE(Exists(other));
  EXPECT_EQ(ReadAll(out_), ziptest::Pattern(100000, 1));
  EXPECT_FALSE(unzip::Session.Busy);
  EXPECT_EQ(ExtractEntry(archive_.c_str(), other.c_str(), 0, offsets_[2], 0, 0),
            ResultOk);
}

// A call turned away as busy still clears the abort request first, as
// every call does: a stale request must not outlive the call that saw it.
TEST_F(DriverHostTest, ACallRefusedAsBusyStillClearsTheAbortRequest) {
  std::vector<bool> abortAfter;
  platform::host::PostMessage([&] {
    unzip::Session.AbortRequested = true;
    EXPECT_EQ(ExtractEntry(archive_.c_str(), (dir_ + "n.bin").c_str(), 0,
                           offsets_[2], 0, 0),
              ResultBusy);
    abortAfter.push_back(unzip::Session.AbortRequested);
  });
  EXPECT_EQ(WithWindow(2), ResultOk);
  EXPECT_EQ(abortAfter, std::vector<bool>{false});
}

// An entry whose data does not match its CRC-32 gets no final 100: the
// window is never told that a failed entry completed.
TEST_F(DriverHostTest, NoFinal100AfterACrcFailure) {
  ziptest::Entry bad = ziptest::Deflated("bad", ziptest::Pattern(10000 - 5, 2));
  bad.crc ^= 1;
  std::vector<uint32_t> offsets;
  archive_ = dir_ + "bad.zip";
  ASSERT_TRUE(WriteAll(archive_, ziptest::BuildZip({bad}, &offsets)));
  offsets_ = offsets;
  EXPECT_EQ(WithWindow(0), ResultCrcError);
  EXPECT_EQ(sent_, (std::vector<uint16_t>{0, 20, 40, 61, 81}));
  EXPECT_FALSE(Exists(out_));
}

// ---- A failing disk -------------------------------------------------------

TEST_F(DriverHostTest, ShortWritesFailTheEntryAndDeleteIt) {
  for (int entry : {0, 1}) {
    platform::host::FailWrite(1, 100, platform::ErrorDiskFull);
    EXPECT_EQ(
        ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[entry], 0, 0),
        ResultWriteError);
    EXPECT_FALSE(Exists(out_));
  }
  // The next entry is written again.
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[2], 0, 0),
            ResultOk);
  EXPECT_EQ(ReadAll(out_), "small");
}

// ---- A drive letter
// ----------------------------------------------------------

// The installer's own kind of path: the walk starts at the drive's root,
// makes every missing folder down from it, and leaves the process in the
// output's folder.
TEST_F(DriverHostTest, DrivePathsAreWalkedFromTheDriveRoot) {
  const std::string drive = dir_ + "cdrive";
  ASSERT_EQ(platform::CreateOneFolder(drive.c_str()), 0u);
  platform::host::MapDrive('C', drive);
  EXPECT_EQ(ExtractEntry(archive_.c_str(),
                         "C:\\Program files\\TESSORA\\Orvaline\\sub\\f.txt", 0,
                         offsets_[2], 0, 0),
            ResultOk);
  const std::string folder = drive + "/Program files/TESSORA/Orvaline/sub";
  EXPECT_EQ(ReadAll(folder + "/f.txt"), "small");
  EXPECT_EQ(platform::CurrentFolder(), folder);
}

// A network path is entered at its share, never rebuilt from the drive
// root: a missing server makes the entry fail, and no folder named after it
// appears at the root of the current drive.
TEST_F(DriverHostTest, NetworkPathsAreNotRebuiltAtTheRoot) {
  const std::string server = "orv-no-such-server-" + std::to_string(getpid());
  const std::string path = "\\\\" + server + "\\share\\dir\\f.txt";
  EXPECT_EQ(ExtractEntry(archive_.c_str(), path.c_str(), 0, offsets_[2], 0, 0),
            ResultWriteError);
  EXPECT_FALSE(Exists("/" + server));
  EXPECT_FALSE(Exists("/share"));
}

// ---- Output sinks (unpack -t and -p) ------------------------------------

// With a sink the engine decodes and checks as usual but nothing reaches
// the file system: no file at the output path, no folder for a missing
// parent, and a failed entry's "delete the output" leaves alone a file
// that was already there under that name.
TEST_F(DriverHostTest, SinksTouchNoFileAndDeleteNothing) {
  using platform::host::OutputSink;
  const std::string deep = dir_ + "no\\such\\folder\\out.bin";
  struct Case {
    OutputSink sink;
    int entry;
    std::string stdoutBytes;
  } cases[] = {
      {OutputSink::Discard, 0, ""},
      {OutputSink::Discard, 1, ""},
      {OutputSink::StandardOutput, 1, ziptest::Pattern(10000 - 5, 2)},
      {OutputSink::StandardOutput, 2, "small"},
  };
  for (const Case& c : cases) {
    platform::host::SetOutputSink(c.sink);
    testing::internal::CaptureStdout();
    const UnzipResult result = ExtractEntry(archive_.c_str(), deep.c_str(), 0,
                                            offsets_[c.entry], 0, 0);
    const std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, ResultOk) << c.entry;
    EXPECT_EQ(captured, c.stdoutBytes) << c.entry;
    EXPECT_FALSE(Exists(dir_ + "no")) << c.entry;
  }

  // A damaged entry fails as it would on disk, and the file already at
  // the output path is still there afterwards.
  std::string bad = ziptest::BuildZip({ziptest::Stored("bad", "some bytes")});
  bad[30 + 3] ^= 0x01;  // the first data byte, after "bad"
  const std::string badArchive = dir_ + "bad.zip";
  ASSERT_TRUE(WriteAll(badArchive, bad));
  ASSERT_TRUE(WriteAll(out_, "precious"));
  platform::host::SetOutputSink(OutputSink::Discard);
  EXPECT_EQ(ExtractEntry(badArchive.c_str(), out_.c_str(), 0, 0, 0, 0),
            ResultCrcError);
  EXPECT_EQ(ReadAll(out_), "precious");

  // Back to files: the same path is written again.
  platform::host::ResetHooks();
  EXPECT_EQ(ExtractEntry(archive_.c_str(), out_.c_str(), 0, offsets_[2], 0, 0),
            ResultOk);
  EXPECT_EQ(ReadAll(out_), "small");
}

// ---- What already stands at the output's name -------------------------------

// The names in a folder that the engine's temporary files would bear.
std::vector<std::string> LeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(".~", 0) == 0)
        found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// An output is a new entry in its folder: a link at its name is replaced,
// not followed, a hard link is broken, and a failed entry leaves whatever
// stood at the name exactly as it was. A folder on the path that is a link
// to a folder is walked into; one that is a link to a file fails the entry.
// No temporary file is left behind in any case.
TEST_F(DriverHostTest, OutputsNeverWriteThroughWhatStandsAtTheirName) {
  std::string bad = ziptest::BuildZip({ziptest::Stored("bad", "some bytes")});
  bad[30 + 3] ^= 0x01;  // the first data byte, after "bad"
  const std::string badArchive = dir_ + "bad.zip";
  ASSERT_TRUE(WriteAll(badArchive, bad));
  const std::string outside = dir_ + "outside/";
  const std::string secret = outside + "secret.txt";

  struct Case {
    const char* what;
    std::function<void(const std::string& target)> plant;
    const char* name;  // the output, under the target folder
    bool damaged;      // the entry's CRC is wrong
    UnzipResult result;
    const char* after;  // what the output's name holds afterwards
  };
  const Case cases[] = {
      {"a link to a file outside",
       [&](const std::string& t) {
         ASSERT_EQ(symlink(secret.c_str(), (t + "out").c_str()), 0);
       },
       "out", false, ResultOk, "small"},
      {"a dangling link",
       [&](const std::string& t) {
         ASSERT_EQ(symlink((outside + "new.txt").c_str(), (t + "out").c_str()),
                   0);
       },
       "out", false, ResultOk, "small"},
      {"a hard link to a file outside",
       [&](const std::string& t) {
         ASSERT_EQ(link(secret.c_str(), (t + "out").c_str()), 0);
       },
       "out", false, ResultOk, "small"},
      {"a damaged entry over a file",
       [&](const std::string& t) { ASSERT_TRUE(WriteAll(t + "out", "mine")); },
       "out", true, ResultCrcError, "mine"},
      {"a damaged entry over a link to a file outside",
       [&](const std::string& t) {
         ASSERT_EQ(symlink(secret.c_str(), (t + "out").c_str()), 0);
       },
       "out", true, ResultCrcError, "outside"},
      {"a folder on the path that is a link to a file",
       [&](const std::string& t) {
         ASSERT_EQ(symlink(secret.c_str(), (t + "sub").c_str()), 0);
       },
       "sub/out", false, ResultWriteError, nullptr},
      {"a folder on the path that is a link to a folder",
       [&](const std::string& t) {
         ASSERT_EQ(symlink(outside.c_str(), (t + "sub").c_str()), 0);
       },
       "sub/linked.txt", false, ResultOk, "small"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir_ + "t" + std::to_string(n++) + "/";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    mkdir(outside.c_str(), 0755);
    ASSERT_TRUE(WriteAll(secret, "outside"));
    unlink((outside + "new.txt").c_str());
    c.plant(target);
    const std::string out = target + c.name;
    const bool wasLink = IsLink(out);
    EXPECT_EQ(ExtractEntry(c.damaged ? badArchive.c_str() : archive_.c_str(),
                           out.c_str(), 0, c.damaged ? 0 : offsets_[2], 0, 0),
              c.result);
    EXPECT_EQ(ReadAll(secret), "outside");
    if (c.name == std::string("sub/linked.txt")) {
      // The folder link was walked into, as users link folders on purpose.
      EXPECT_EQ(ReadAll(outside + "linked.txt"), "small");
    } else {
      EXPECT_FALSE(Exists(outside + "new.txt"));
    }
    if (c.after != nullptr) {
      EXPECT_EQ(ReadAll(out), c.after);
    }
    if (c.result == ResultOk && c.name == std::string("out")) {
      struct stat info {};
      ASSERT_EQ(lstat(out.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1u);
    }
    if (c.result != ResultOk) {
      EXPECT_EQ(IsLink(out), wasLink);
    }
    EXPECT_EQ(LeftoverTemporaries(target), std::vector<std::string>());
    EXPECT_EQ(LeftoverTemporaries(outside), std::vector<std::string>());
  }
}

// The archive being read may be the very file the output replaces: it is
// read whole, and the output takes its name only once it is complete.
TEST_F(DriverHostTest, AnOutputOverItsOwnArchiveLeavesTheReadIntact) {
  const std::string copy = dir_ + "self.zip";
  ASSERT_TRUE(WriteAll(copy, ReadAll(archive_)));
  EXPECT_EQ(ExtractEntry(copy.c_str(), copy.c_str(), 0, offsets_[0], 0, 0),
            ResultOk);
  EXPECT_EQ(ReadAll(copy), ziptest::Pattern(100000, 1));
  EXPECT_EQ(LeftoverTemporaries(dir_), std::vector<std::string>());
}

}  // namespace
