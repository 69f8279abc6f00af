// Archive installation: every entry in directory order under the target,
// failures that stay with their entry, names that must never be joined to
// the target, and the folder chain made before anything is read.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ArchiveInstall.h"
#include "archive/SafeNames.h"
#include "platform/platform.h"
#include "tests/support/zip_builder.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"

namespace {

using namespace packdefs;
using archiveinstall::EntryOutcome;
using testsupport::Exists;
using testsupport::kSep;
using testsupport::ReadAll;
using testsupport::WriteAll;

using InstallTest = testsupport::ScratchTest;

// Names that stay below the target pass; names that climb out of it, name
// a drive or a stream, start at a root, or name a device are refused.
TEST(SafeNames, NamesThatLeaveTheTargetOrNameADeviceAreRefused) {
  const char* safe[] = {
      "a.txt",
      "dir\\",
      "dir\\sub\\file.bin",
      "dir/sub/file.bin",
      "..a",
      "a..",
      "a..b\\c",
      ".profile",
      "dir\\.hidden",
      "a\\\\b",
      "CONSOLE.TXT",
      "COM10",
      "LPT0",
      "NULL",
      "xCON",
      "con_x.txt",
      "Images\\VOLCAN.GIF",
      "",
      "caf\xE9.txt",
  };
  const char* unsafe[] = {
      "..",
      "..\\",
      "..\\evil.txt",
      "../evil.txt",
      "a\\..\\..\\evil",
      "a/../b",
      "dir\\..",
      ".",
      ".\\a",
      "a\\.\\b",
      "...",
      ". .",
      "a\\ \\b",
      "a\\ . \\b",
      "\\abs",
      "/abs",
      "\\\\server\\share\\x",
      "C:evil",
      "C:\\evil",
      "a\\C:b",
      "file.txt:stream",
      "a:",
      "CON",
      "con",
      "PRN.txt",
      "aux.tar.gz",
      "NUL",
      "nul.",
      "Nul .txt",
      "COM1",
      "com9.log",
      "LPT1",
      "lpt9",
      "dir\\CON\\x",
      "dir\\nul.txt",
      "CONIN$",
      "conout$.txt",
      "COM\xB9",
      "LPT\xB2.txt",
  };
  for (const char* name : safe)
    EXPECT_TRUE(safenames::IsSafeEntryName(name)) << name;
  for (const char* name : unsafe)
    EXPECT_FALSE(safenames::IsSafeEntryName(name)) << name;
  EXPECT_FALSE(safenames::IsSafeEntryName(nullptr));
}

// Every missing level is made, outermost first; an existing chain is left
// as it is; the character before the end is always dropped.
TEST_F(InstallTest, FolderChainMakesEveryMissingLevel) {
  const std::string target = Native("p/q/r/");
  archiveinstall::CreateFolderChain(target);
  EXPECT_TRUE(archiveinstall::FolderExists(Native("p/q/r")));
  archiveinstall::CreateFolderChain(target);  // already there: nothing
  EXPECT_TRUE(archiveinstall::FolderExists(target));

  // Without the trailing separator the last character goes all the same.
  archiveinstall::CreateFolderChain(Native("s/tu"));
  EXPECT_TRUE(archiveinstall::FolderExists(Native("s/t")));
  EXPECT_FALSE(Exists(Native("s/tu")));

  ASSERT_TRUE(WriteAll(Native("file"), "x"));
  EXPECT_FALSE(archiveinstall::FolderExists(Native("file")));
  EXPECT_FALSE(archiveinstall::FolderExists(Native("absent")));
  archiveinstall::CreateFolderChain(Native("file/u/"));  // cannot: ignored
  EXPECT_EQ(ReadAll(Native("file")), "x");
  archiveinstall::CreateFolderChain("");
}

// One archive with every kind of entry: the good ones land (in directory
// order, so a duplicate name ends with the later content), each failure is
// its own, unsafe names are skipped without touching anything outside the
// target, and the report and the observer say what happened.
TEST_F(InstallTest, EveryEntryIsTriedAndOnlyItsOwnFailureCounts) {
  const std::string content = ziptest::Pattern(40000, 9);
  ziptest::Entry badCrc = ziptest::Deflated("bad/crc.bin", content);
  badCrc.crc ^= 1;
  ziptest::Entry method7 = ziptest::Stored("bad/method7.bin", "x");
  method7.method = 7;
  ziptest::Entry encrypted = ziptest::Stored("bad/encrypted.bin", "x");
  encrypted.flags = 1;
  const std::vector<ziptest::Entry> entries = {
      ziptest::Folder("Images/"),
      ziptest::Deflated("Images/VOLCAN.GIF", content),
      ziptest::Stored("Questions/deep/GEO.QST", "geo"),
      badCrc,
      ziptest::Stored("twice.txt", "first"),
      method7,
      ziptest::Stored("../evil.txt", "evil"),
      ziptest::Stored("..\\evil2.txt", "evil"),
      ziptest::Stored("/abs.txt", "evil"),
      ziptest::Stored("C:evil.txt", "evil"),
      ziptest::Stored("stream.txt:alt", "evil"),
      ziptest::Stored("Images/CON.txt", "evil"),
      ziptest::Folder("../evildir/"),
      encrypted,
      ziptest::Stored("twice.txt", "second"),
      ziptest::Folder("empty/"),
      ziptest::Stored("LISEZMOI.TXT", "lisez"),
  };
  const std::string target = Native("t1/t2/target/");
  const std::string archive = dir_ + "pkg.zip";
  ASSERT_TRUE(WriteAll(archive, ziptest::BuildZip(entries)));

  struct Seen {
    std::string name;
    EntryOutcome outcome;
    UnzipResult result;
  };
  std::vector<Seen> seen;
  archiveinstall::InstallReport report;
  archiveinstall::InstallArchive(
      archive, target, &report,
      [&](const archiveinstall::ListedEntry& e, EntryOutcome o, UnzipResult r) {
        seen.push_back({e.Name, o, r});
      });

  EXPECT_EQ(ReadAll(target + "Images" + kSep + "VOLCAN.GIF"), content);
  EXPECT_EQ(ReadAll(target + "Questions" + kSep + "deep" + kSep + "GEO.QST"),
            "geo");
  EXPECT_EQ(ReadAll(target + "twice.txt"), "second");
  EXPECT_EQ(ReadAll(target + "LISEZMOI.TXT"), "lisez");
  EXPECT_TRUE(archiveinstall::FolderExists(target + "empty"));
  EXPECT_FALSE(Exists(target + "bad" + kSep + "crc.bin"));
  EXPECT_FALSE(Exists(target + "bad" + kSep + "method7.bin"));
  EXPECT_FALSE(Exists(target + "bad" + kSep + "encrypted.bin"));
  EXPECT_FALSE(Exists(Native("t1/t2/evil.txt")));
  EXPECT_FALSE(Exists(Native("t1/t2/evil2.txt")));
  EXPECT_FALSE(Exists(Native("t1/t2/evildir")));
  EXPECT_FALSE(Exists(target + "stream.txt"));
  EXPECT_FALSE(Exists(target + "Images" + kSep + "CON.txt"));

  EXPECT_EQ(report.FilesListed, 14);
  EXPECT_EQ(report.FilesFailed, 3);
  EXPECT_EQ(report.FilesRefused, 6);
  EXPECT_EQ(report.FoldersListed, 3);
  EXPECT_EQ(report.FoldersRefused, 1);

  const std::vector<std::pair<std::string, int>> expected = {
      {"Images\\", -100},  // -100: folder, -200: unsafe
      {"Images\\VOLCAN.GIF", ResultOk},
      {"Questions\\deep\\GEO.QST", ResultOk},
      {"bad\\crc.bin", ResultCrcError},
      {"twice.txt", ResultOk},
      {"bad\\method7.bin", ResultUnsupported},
      {"..\\evil.txt", -200},
      {"..\\evil2.txt", -200},
      {"\\abs.txt", -200},
      {"C:evil.txt", -200},
      {"stream.txt:alt", -200},
      {"Images\\CON.txt", -200},
      {"..\\evildir\\", -200},
      {"bad\\encrypted.bin", ResultEncrypted},
      {"twice.txt", ResultOk},
      {"empty\\", -100},
      {"LISEZMOI.TXT", ResultOk},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(seen[i].name, expected[i].first);
    const int got = seen[i].outcome == EntryOutcome::Folder   ? -100
                    : seen[i].outcome == EntryOutcome::Unsafe ? -200
                                                              : seen[i].result;
    EXPECT_EQ(got, expected[i].second);
  }
}

// A file that is not an archive, or a directory that ends early: the target
// chain is made first in any case, the entries before the damage are still
// installed, and those the end record counts beyond them are counted as
// files that failed, so the installation never passes for complete.
TEST_F(InstallTest, NoArchiveOrADamagedDirectory) {
  const std::string notZip = dir_ + "plain.txt";
  ASSERT_TRUE(WriteAll(notZip, "this is not an archive at all"));
  archiveinstall::InstallReport report;
  report.FilesListed = 99;
  archiveinstall::InstallArchive(notZip, Native("n1/n2/"), &report);
  EXPECT_TRUE(archiveinstall::FolderExists(Native("n1/n2")));
  EXPECT_EQ(report.FilesListed + report.FoldersListed, 0);
  archiveinstall::InstallArchive(dir_ + "absent.zip", Native("n3/"));
  EXPECT_TRUE(archiveinstall::FolderExists(Native("n3")));

  std::string bytes = ziptest::BuildZip({ziptest::Stored("one.txt", "1"),
                                         ziptest::Stored("two.txt", "2"),
                                         ziptest::Stored("three.txt", "3")});
  // Break the second central directory record's signature.
  const size_t first = bytes.find("PK\x01\x02");
  const size_t second = bytes.find("PK\x01\x02", first + 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 2] = 'X';
  const std::string damaged = dir_ + "damaged.zip";
  ASSERT_TRUE(WriteAll(damaged, bytes));
  archiveinstall::InstallArchive(damaged, Native("d/"), &report);
  EXPECT_EQ(ReadAll(Native("d/one.txt")), "1");
  EXPECT_FALSE(Exists(Native("d/two.txt")));
  EXPECT_EQ(report.FilesListed, 3);
  EXPECT_EQ(report.FilesFailed, 2);
  EXPECT_EQ(report.EntriesUnread, 2);
}

// A Zip64 archive as writers that force it make one: every size and offset
// of the directory is 0xFFFFFFFF with the true values in the record's
// Zip64 block, the local headers' sizes likewise, and the directory found
// through the Zip64 end record. The installer takes the 64-bit values:
// the entries neither overlap (0xFFFFFFFF taken as a size would make them)
// nor come out short.
TEST_F(InstallTest, Zip64FieldsGiveTheSizesAndOffsets) {
  const std::string contents[] = {"first entry, stored\n",
                                  ziptest::Pattern(70000, 3)};
  std::string out, directory;
  for (int i = 0; i < 2; ++i) {
    const std::string& c = contents[i];
    const std::string data = i == 0 ? c : ziptest::StoredDeflate(c);
    ziptest::Entry r;
    r.name = "z" + std::to_string(i);
    r.method = i == 0 ? 0 : 8;
    r.crc = ziptest::Crc32(c);
    r.compressed = r.uncompressed = 0xFFFFFFFF;
    r.offset = 0xFFFFFFFF;
    std::string local, central;
    ziptest::Put16(local, 0x0001);
    ziptest::Put16(local, 16);
    for (uint64_t v : {uint64_t{c.size()}, uint64_t{data.size()}})
      ziptest::Put64(local, v);
    ziptest::Put16(central, 0x0001);
    ziptest::Put16(central, 24);
    for (uint64_t v :
         {uint64_t{c.size()}, uint64_t{data.size()}, uint64_t{out.size()}})
      ziptest::Put64(central, v);
    r.localExtra = local;
    r.centralExtra = central;
    directory += ziptest::CentralRecord(r);
    out += ziptest::LocalHeader(r) + data;
  }
  const uint64_t directoryAt = out.size();
  out += directory;
  const uint64_t zip64EndAt = out.size();
  out += ziptest::Zip64EndRecord(2, directory.size(), directoryAt);
  out += ziptest::Zip64Locator(zip64EndAt);
  out += ziptest::EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  const std::string archive = dir_ + "z64.zip";
  ASSERT_TRUE(WriteAll(archive, out));

  archiveinstall::InstallReport report;
  archiveinstall::InstallArchive(archive, Native("z/"), &report);
  EXPECT_FALSE(report.ArchiveRefused);
  EXPECT_EQ(report.FilesListed, 2);
  EXPECT_EQ(report.FilesFailed, 0);
  EXPECT_EQ(ReadAll(Native("z/z0")), contents[0]);
  EXPECT_EQ(ReadAll(Native("z/z1")), contents[1]);
}

// A name longer than 259 characters is cut by the reader; cut just after a
// '/', it would read as a folder. The entry is refused as a file that
// failed (ResultWriteError), never made as a folder, and the others go on.
TEST_F(InstallTest, CutNameIsRefusedNotTurnedIntoAFolder) {
  const std::string longName = std::string(258, 'a') + "/b.txt";
  std::vector<std::pair<std::string, UnzipResult>> seen;
  const std::string archive = dir_ + "cut.zip";
  ASSERT_TRUE(
      WriteAll(archive, ziptest::BuildZip({ziptest::Stored(longName, "x"),
                                           ziptest::Stored("ok.txt", "ok")})));
  archiveinstall::InstallReport report;
  archiveinstall::InstallArchive(
      archive, Native("cut/"), &report,
      [&](const archiveinstall::ListedEntry& e, EntryOutcome o, UnzipResult r) {
        EXPECT_EQ(o, EntryOutcome::File) << e.Name;
        seen.emplace_back(e.Name, r);
      });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, packdefs::ResultWriteError);
  EXPECT_EQ(seen[1].second, packdefs::ResultOk);
  EXPECT_EQ(report.FilesListed, 2);
  EXPECT_EQ(report.FilesFailed, 1);
  EXPECT_EQ(report.FoldersListed, 0);
  EXPECT_FALSE(
      archiveinstall::FolderExists(Native("cut/" + std::string(258, 'a'))));
}

}  // namespace
