// The shared corpus installed entry by entry, on the back end of the build
// (POSIX here, the real Win32 file API under wine64): every stored and
// deflated entry gives ResultOk, a file on disk with the CRC-32 its
// directory entry gives, and the time Python's zipfile reads for it (a
// reader other than the engine, run at build time by corpus_times.py),
// unless the table of outcomes that differ from unzip lists it.
// (scripts/checks/engine-vs-unzip.sh compares the bytes with unzip's.)
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveInstall.h"
#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using namespace packdefs;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// (archive, entry name or "*") -> our expected result, "none", "unlisted".
std::map<std::pair<std::string, std::string>, std::string> LoadTable() {
  std::map<std::pair<std::string, std::string>, std::string> table;
  std::ifstream in(
      testsupport::NativePath(std::string(ORV_SOURCE_DIR) +
                              "/tests/engine/unzip-differences.tsv"),
      std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() >= 3) table[{f[0], f[1]}] = f[2];
  }
  return table;
}

// (archive, name as hex of its bytes) -> "crc y m d h m s" as zipfile
// reads it; the last entry of a name wins, as on disk.
std::map<std::pair<std::string, std::string>, std::string> LoadZipfileTimes() {
  std::map<std::pair<std::string, std::string>, std::string> times;
  std::ifstream in(testsupport::NativePath(ORV_CORPUS_TIMES), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 9) continue;
    std::string value = f[2];
    for (size_t i = 3; i < 9; ++i) value += " " + f[i];
    times[{f[0], f[1]}] = value;
  }
  return times;
}

// A name as hex of its bytes, with '\' read as '/'.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (b == '\\') b = '/';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A date_time that names a real moment: zipfile passes on whatever the
// fields hold (month 0, day 31 of February...), which no file can carry.
bool RealMoment(int y, int mo, int d, int h, int mi, int s) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > days[mo - 1]) return false;
  if (mo == 2 && d == 29 && (y % 4 != 0 || (y % 100 == 0 && y % 400 != 0)))
    return false;
  return h < 24 && mi < 60 && s < 60;
}

struct Listed {
  std::string name;
  uint16_t method;
  uint32_t crc;
  uint32_t time;
};

// CRC-32 of ZIP over a file as it lies on disk.
uint32_t FileCrc(const std::string& path) {
  return testsupport::ReferenceCrc32(testsupport::ReadAll(path));
}

std::vector<Listed> ListWithMethods(const std::string& archive) {
  std::vector<Listed> out;
  if (!zipread::IsArchive(archive.c_str())) return out;
  ArchiveDirectory dir{};
  if (zipread::OpenArchiveDirectory(archive.c_str(), dir) == 0) {
    do {
      out.push_back({dir.Entry.Name, dir.Entry.Method, dir.Entry.Crc,
                     dir.Entry.ModifiedTime});
    } while (zipread::NextArchiveEntry(dir) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
  return out;
}

TEST(Corpus, StoredAndDeflatedEntriesInstallWithTheirCrcAndTime) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus is not there";
  const auto table = LoadTable();
  ASSERT_FALSE(table.empty());
  const auto zipfileTimes = LoadZipfileTimes();
  ASSERT_FALSE(zipfileTimes.empty()) << "no times from " << ORV_CORPUS_TIMES;
  const std::string cwd = platform::CurrentFolder();
  std::ifstream manifest(corpus + testsupport::kSep + "manifest.tsv",
                         std::ios::binary);
  std::string line;
  std::getline(manifest, line);  // the header
  int archives = 0, checked = 0, timesChecked = 0, notMoments = 0;
  while (std::getline(manifest, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 4 || f[3] == "0" || f[3] == "-") continue;
    const std::string label = f[0];
    std::string relative = label;
    for (char& c : relative)
      if (c == '/') c = testsupport::kSep;
    const std::string archive = corpus + testsupport::kSep + relative;
    const std::string target = testsupport::Scratch("corpus_install");
    SCOPED_TRACE(label);
    ++archives;

    const std::vector<Listed> listed = ListWithMethods(archive);
    struct Seen {
      std::string name;
      archiveinstall::EntryOutcome outcome;
      UnzipResult result;
    };
    std::vector<Seen> seen;
    archiveinstall::InstallArchive(
        archive, target, nullptr,
        [&](const archiveinstall::ListedEntry& e,
            archiveinstall::EntryOutcome o, UnzipResult r) {
          seen.push_back({e.Name, o, r});
        });
    platform::EnterFolder(cwd.c_str());

    const auto whole = table.find({label, "*"});
    if (whole != table.end() && whole->second == "none") {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), listed.size());
    // The last entry of a name is the one left on disk.
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < listed.size(); ++i) last[listed[i].name] = i;
    for (size_t i = 0; i < listed.size(); ++i) {
      const Listed& e = listed[i];
      if ((e.method != 0 && e.method != 8) ||
          seen[i].outcome != archiveinstall::EntryOutcome::File)
        continue;
      std::string expected = "0";
      if (auto it = table.find({label, e.name}); it != table.end())
        expected = it->second;
      else if (whole != table.end())
        expected = whole->second;
#ifdef _WIN32
      // Windows refuses control characters and these in a file name; the
      // create fails where the host's would not.
      if (expected == "0" && e.name.find_first_of(std::string(
                                 "<>\"|?*\x01\x02\x03\x04\x05"
                                 "\x06\x07\x08\x09\x0a\x0b\x0c"
                                 "\x0d\x0e\x0f\x10\x11\x12\x13"
                                 "\x14\x15\x16\x17\x18\x19\x1a"
                                 "\x1b\x1c\x1d\x1e\x1f")) != std::string::npos)
        expected = "2";
#endif
      SCOPED_TRACE(e.name);
      EXPECT_EQ(std::to_string(seen[i].result), expected);
      if (seen[i].result != ResultOk || last[e.name] != i) continue;
      std::string path = target + e.name;
      for (char& c : path)
        if (c == '\\' || c == '/') c = testsupport::kSep;
      // What reached the disk is what the engine checked.
      EXPECT_EQ(FileCrc(path), e.crc);
      // The time as the other reader gives it, when it read the archive.
      const auto other = zipfileTimes.find({label, Hex(e.name)});
      if (other == zipfileTimes.end()) {
        ++checked;
        continue;
      }
      unsigned crc = 0;
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
      ASSERT_EQ(std::sscanf(other->second.c_str(), "%x %d %d %d %d %d %d", &crc,
                            &y, &mo, &d, &h, &mi, &sec),
                7);
      if (crc != e.crc) {  // another entry of the same name
        ++checked;
        continue;
      }
      if (!RealMoment(y, mo, d, h, mi, sec)) {
        ++notMoments;
        ++checked;
        continue;
      }
      platform::LocalTime got{};
      ASSERT_EQ(platform::GetLastWriteTime(path.c_str(), &got), 0u);
      EXPECT_EQ(got.year, y);
      EXPECT_EQ(got.month, mo);
      EXPECT_EQ(got.day, d);
      EXPECT_EQ(got.hour, h);
      EXPECT_EQ(got.minute, mi);
      EXPECT_EQ(got.second, sec);
      ++timesChecked;
      ++checked;
    }
  }
  EXPECT_GT(archives, 200);
  EXPECT_GT(checked, 2500);
  EXPECT_GT(timesChecked, 2000);
  std::printf(
      "%d archives, %d entries checked, %d of them against zipfile's time "
      "(%d times that are no real moment left out)\n",
      archives, checked, timesChecked, notMoments);
}

}  // namespace
