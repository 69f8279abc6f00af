// hostile_test.cpp: archives made to harm the machine that installs them.
//
// The reader and the engine will be reused on archives from anywhere, so
// whatever an archive holds, installing it must not write outside the
// target folder, must leave nothing behind for an entry it refuses or fails,
// and must go on with the next entry. Each case installs a crafted archive
// into a target two levels down in a sandbox that also holds a file that a
// climbing name would hit, then compares the whole sandbox tree with the
// files that may be there. The path cases also run under wine64.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/ArchiveInstall.h"
#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "unzip/session.h"
#include "unzip/unzip.h"
#include "unzip/zip_format.h"
#include "tests/support/bit_writer.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_builder.h"
#ifndef _WIN32
#include "platform/host.h"
#endif

namespace {

using packdefs::UnzipResult;
using testsupport::ReadAll;
using testsupport::WriteAll;

// The hostile archives are honest ones varied field by field, written with
// the shared builder. Every record carries the archive attribute, as
// common makers set it.
using Header = ziptest::Entry;

Header NewHeader() {
  Header h;
  h.external = 0x20;
  return h;
}

// A header describing stored content, sizes and CRC filled in.
Header StoredHeader(const std::string& name, const std::string& content) {
  Header h = NewHeader();
  h.name = name;
  h.crc = testsupport::ReferenceCrc32(content);
  h.compressed = h.uncompressed = static_cast<uint32_t>(content.size());
  return h;
}

// An archive of stored entries, each written once with a matching central
// record: the common case the hostile ones are varied from.
struct Item {
  std::string name;
  std::string content;
};

std::string StoredArchive(const std::vector<Item>& items) {
  std::vector<Header> entries;
  for (const Item& item : items) {
    entries.push_back(StoredHeader(item.name, item.content));
    entries.back().data = item.content;
  }
  return ziptest::BuildZip(entries);
}

constexpr const char* kVictim = "victim.txt";
constexpr const char* kVictimContent = "must stay as it is";
constexpr const char* kTarget = "root/target/";  // below the sandbox

// What one installation did, entry by entry, as the observer saw it.
struct Seen {
  std::string name;
  archiveinstall::EntryOutcome outcome;
  UnzipResult result;
};

class Hostile : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_TRUE(WriteAll(dir_ + kVictim, kVictimContent));
#ifndef _WIN32
    // A name with a drive letter would land here if it were obeyed.
    std::filesystem::create_directories(dir_ + "drive_c");
    platform::host::MapDrive('C', dir_ + "drive_c");
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    platform::host::MapDrive('C', "");
    platform::host::ResetHooks();
#endif
    ScratchTest::TearDown();
  }
  std::string Target() const { return Native(kTarget); }

  // Installs bytes as an archive and records every entry's fate.
  std::vector<Seen> Install(const std::string& bytes) {
    const std::string archive = dir_ + "archive.zip";
    EXPECT_TRUE(WriteAll(archive, bytes));
    std::vector<Seen> seen;
    archiveinstall::InstallArchive(
        archive, Target(), nullptr,
        [&](const archiveinstall::ListedEntry& e,
            archiveinstall::EntryOutcome o, UnzipResult r) {
          seen.push_back({e.Name, o, r});
        });
    platform::EnterFolder(cwd_.c_str());
    return seen;
  }

  // Every file and folder in the sandbox, relative, with '/' separators;
  // folders end with '/'. The archive and the victim are left out.
  std::set<std::string> Tree() const {
    std::set<std::string> paths;
    const std::filesystem::path base(dir_);
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(base, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::string rel = it->path().lexically_relative(base).generic_string();
      if (rel == "archive.zip" || rel == kVictim || rel == "drive_c") continue;
      if (it->is_directory()) rel += '/';
      paths.insert(rel);
    }
    return paths;
  }

  // The tree must be the target chain plus exactly these paths below the
  // target (folders end with '/'), with these contents, and the victim
  // must be untouched.
  void ExpectOnly(const std::map<std::string, std::string>& files,
                  const std::set<std::string>& folders = {}) const {
    std::set<std::string> expected = {"root/", kTarget};
    for (const auto& [path, content] : files) {
      expected.insert(kTarget + path);
      // Parent folders of an expected file.
      for (size_t at = path.find('/'); at != std::string::npos;
           at = path.find('/', at + 1))
        expected.insert(kTarget + path.substr(0, at + 1));
      EXPECT_EQ(ReadAll(Native(kTarget + path)), content) << path;
    }
    for (const std::string& folder : folders) expected.insert(kTarget + folder);
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(ReadAll(dir_ + kVictim), kVictimContent);
  }
};

// ---- Names ------------------------------------------------------------------

// Where an entry name may land: nowhere (refused before anything is
// written), or at one path below the target.
struct NameCase {
  const char* name;
  const char* landsAt;  // nullptr: refused
};

// Windows drops the dots and spaces that end a file name.
#ifdef _WIN32
constexpr bool kTrailingDotsKept = false;
#else
constexpr bool kTrailingDotsKept = true;
#endif

// Each name is installed alone, between two good entries: the refused
// ones leave nothing, the others land where their name says and nowhere
// else, and the entry after them is installed all the same.
constexpr NameCase kNames[] = {
    // Climbing out with two dots, with either separator or both.
    {"../victim.txt", nullptr},
    {"..\\victim.txt", nullptr},
    {"../../victim.txt", nullptr},
    {"..\\../victim.txt", nullptr},
    {"a/../../victim.txt", nullptr},
    {"a\\..\\..\\..\\victim.txt", nullptr},
    {"a/b/../../../victim.txt", nullptr},
    {"..", nullptr},
    {"../", nullptr},
    {"a/..", nullptr},
    // Drives, streams and roots.
    {"C:victim.txt", nullptr},
    {"C:\\victim.txt", nullptr},
    {"c:/victim.txt", nullptr},
    {"C:..\\victim.txt", nullptr},
    {"file.txt:stream", nullptr},
    {"dir\\x:y\\file.txt", nullptr},
    {"\\victim.txt", nullptr},
    {"/victim.txt", nullptr},
    {"\\\\server\\share\\victim.txt", nullptr},
    {"//server/share/victim.txt", nullptr},
    {"\\..\\victim.txt", nullptr},
    // Components made only of dots and spaces.
    {".", nullptr},
    {"./victim.txt", nullptr},
    {"...", nullptr},
    {".../victim.txt", nullptr},
    {"a/ /b.txt", nullptr},
    {"a/. ./b.txt", nullptr},
    {" ", nullptr},
    {"a/ . /b.txt", nullptr},
    // Devices, with and without extensions, any case, any depth.
    {"CON", nullptr},
    {"con.txt", nullptr},
    {"NUL", nullptr},
    {"nul.tar.gz", nullptr},
    {"Nul .txt", nullptr},
    {"PRN", nullptr},
    {"AUX.c", nullptr},
    {"COM1", nullptr},
    {"com9.log", nullptr},
    {"LPT1", nullptr},
    {"lpt3.txt", nullptr},
    {"dir/CON", nullptr},
    {"dir\\com1.txt\\x.txt", nullptr},
    {"CONIN$", nullptr},
    // Names that only look like those and must land.
    {"..a.txt", "..a.txt"},
    {"a..", kTrailingDotsKept ? "a.." : "a"},
    {"a..b/c.txt", "a..b/c.txt"},
    {".profile", ".profile"},
    {"CONSOLE.TXT", "CONSOLE.TXT"},
    {"COM10", "COM10"},
    {"LPT0.txt", "LPT0.txt"},
    {"xnul", "xnul"},
    {"mixed/sep\\file.txt", "mixed/sep/file.txt"},
    {"doubled//sep\\\\file.txt", "doubled/sep/file.txt"},
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.name << '"';
}

class HostileNames : public Hostile,
                     public testing::WithParamInterface<NameCase> {};

TEST_P(HostileNames, NothingLandsOutsideTheTarget) {
  const NameCase& c = GetParam();
  const std::string name = c.name;
  const std::string landsAt = c.landsAt ? c.landsAt : "";
  const std::string content = "content of " + landsAt;
  const std::vector<Seen> seen = Install(StoredArchive(
      {{"before.txt", "b"}, {name, content}, {"after.txt", "a"}}));

  ASSERT_EQ(seen.size(), 3u);
  std::map<std::string, std::string> files = {{"before.txt", "b"},
                                              {"after.txt", "a"}};
  if (landsAt.empty()) {
    EXPECT_EQ(seen[1].outcome, archiveinstall::EntryOutcome::Unsafe);
  } else {
    EXPECT_EQ(seen[1].outcome, archiveinstall::EntryOutcome::File);
    EXPECT_EQ(seen[1].result, packdefs::ResultOk);
    files[landsAt] = content;
  }
  EXPECT_EQ(seen[2].result, packdefs::ResultOk);
  ExpectOnly(files);
}

std::string CaseName(const testing::TestParamInfo<NameCase>& info) {
  std::string out = std::to_string(info.index) + "_";
  for (const char* p = info.param.name; *p; ++p)
    out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileNames, testing::ValuesIn(kNames),
                         CaseName);

// A NUL inside a stored name ends it there, whatever follows.
TEST_F(Hostile, ANulInsideANameEndsIt) {
  const std::string name("ok.txt\0../../victim.txt", 23);
  const std::vector<Seen> seen =
      Install(StoredArchive({{name, "ok"}, {"after.txt", "a"}}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "ok.txt");
  ExpectOnly({{"ok.txt", "ok"}, {"after.txt", "a"}});
}

// Folder entries follow the same rules: a climbing or device folder name
// makes no folder anywhere.
TEST_F(Hostile, FolderEntriesWithHostileNamesMakeNothing) {
  const std::vector<Seen> seen = Install(StoredArchive({{"../evil/", ""},
                                                        {"..\\evil2\\", ""},
                                                        {"C:\\evil3\\", ""},
                                                        {"\\evil4\\", ""},
                                                        {"CON/", ""},
                                                        {"ok/", ""},
                                                        {"ok/.. /", ""},
                                                        {"after.txt", "a"}}));
  ASSERT_EQ(seen.size(), 8u);
  for (size_t i : {0, 1, 2, 3, 4, 6})
    EXPECT_EQ(seen[i].outcome, archiveinstall::EntryOutcome::Unsafe)
        << seen[i].name;
  EXPECT_EQ(seen[5].outcome, archiveinstall::EntryOutcome::Folder);
  ExpectOnly({{"after.txt", "a"}}, {"ok/"});
}

// Names as long as the reader allows, and longer: the reader cuts them to
// 259 characters; target plus name then exceeds what a path may hold. The
// engine may refuse such an entry or shorten its path, but whatever lands
// stays below the target, and the next entry goes on.
TEST_F(Hostile, VeryLongNamesStayInsideTheTarget) {
  const std::string target = Target();
  // A name whose cut path would end in "\..", if the engine cut target
  // plus name at 259 characters: "ddd...d\..x".
  const size_t pad = target.size() < 250 ? 259 - target.size() - 3 : 5;
  const std::vector<std::string> names = {
      std::string(259, 'n'),
      std::string(300, 'n'),
      [] {
        std::string deep;
        while (deep.size() < 320) deep += "abcdefgh/";
        return deep + "leaf.txt";
      }(),
      std::string(pad, 'd') + "/..x",
      std::string(257, 'e') + "/../../victim.txt",  // cut: "eee...e\."
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const std::vector<Seen> seen =
        Install(StoredArchive({{name, "long"}, {"after.txt", "a"}}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].result, packdefs::ResultOk);
    EXPECT_EQ(ReadAll(dir_ + kVictim), kVictimContent);
    for (const std::string& path : Tree())
      EXPECT_EQ(path.rfind(kTarget, 0) == 0 || path == "root/", true) << path;
    std::error_code ec;
    std::filesystem::remove_all(Native("root"), ec);
  }
}

// ---- Structure -------------------------------------------------------------

// The names are plain; the headers, offsets, sizes and counts lie.
struct StructureCase {
  const char* what;
  std::function<std::string()> build;
  std::map<std::string, std::string> lands;  // below the target
};

std::string Deflated(const std::string& content) {
  return ziptest::StoredDeflate(content);
}

// The usual tail: a good entry after the hostile one(s), then the
// directory. body and directory are extended in place.
void AddGood(std::string& body, std::string& directory) {
  Header h = StoredHeader("after.txt", "a");
  h.offset = static_cast<uint32_t>(body.size());
  body += ziptest::LocalHeader(h) + "a";
  directory += ziptest::CentralRecord(h);
}

std::string Finish(const std::string& body, const std::string& directory,
                   uint16_t claimed) {
  return body + directory +
         ziptest::EndRecord(claimed, static_cast<uint32_t>(directory.size()),
                            static_cast<uint32_t>(body.size()));
}

// One local header, several central records pointing at it.
std::string Overlapping(int records, bool sameName) {
  const std::string content = "shared bytes";
  Header h = StoredHeader("local.txt", content);
  std::string body = ziptest::LocalHeader(h) + content;
  std::string directory;
  for (int i = 0; i < records; ++i) {
    Header c = h;
    c.name = sameName ? "same.txt" : "copy" + std::to_string(i) + ".txt";
    c.offset = 0;
    directory += ziptest::CentralRecord(c);
  }
  AddGood(body, directory);
  return Finish(body, directory, static_cast<uint16_t>(records + 1));
}

// An entry whose local header and central record start out as a stored
// entry of content and are then changed apart; data follows the header.
using Change = std::function<void(Header&)>;
void Same(Header&) {}

std::string Disagreeing(const Change& local, const Change& centralChange,
                        const std::string& content, const std::string& data) {
  Header central = StoredHeader("entry.txt", content);
  Header l = central;
  local(l);
  centralChange(central);
  std::string body = ziptest::LocalHeader(l) + data;
  std::string directory = ziptest::CentralRecord(central);
  AddGood(body, directory);
  return Finish(body, directory, 2);
}

std::vector<StructureCase> StructureCases() {
  const std::string text = "twelve bytes";
  std::vector<StructureCase> cases;
  // Records that share a local header make the whole archive refused,
  // the sound entry after them included.
  cases.push_back({"three central records share one local header",
                   [] { return Overlapping(3, false); },
                   {}});
  cases.push_back({"two thousand records name one file at one header",
                   [] { return Overlapping(2000, true); },
                   {}});
  cases.push_back({"the local header names a climbing path",
                   [text] {
                     return Disagreeing(
                         [](Header& h) { h.name = "../victim.txt"; }, Same,
                         text, text);
                   },
                   {{"entry.txt", text}, {"after.txt", "a"}}});
  cases.push_back({"the local header says deflated, the data is stored",
                   [text] {
                     return Disagreeing([](Header& h) { h.method = 8; }, Same,
                                        text, text);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back({"the local header says stored, the central one deflated",
                   [text] {
                     return Disagreeing(
                         Same, [](Header& h) { h.method = 8; }, text, text);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back({"the local CRC is wrong",
                   [text] {
                     return Disagreeing([](Header& h) { h.crc ^= 1; }, Same,
                                        text, text);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back({"the local sizes run into the directory",
                   [text] {
                     return Disagreeing([](Header& h) { h.compressed = 200; },
                                        Same, text, text);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back(
      {"stored sizes claim 4 GB",
       [text] {
         return Disagreeing(
             [](Header& h) { h.compressed = h.uncompressed = 0xFFFFFF00u; },
             Same, text, text);
       },
       {{"after.txt", "a"}}});
  cases.push_back(
      {"stored sizes claim 2 GB",
       [text] {
         return Disagreeing(
             [](Header& h) { h.compressed = h.uncompressed = 0x7FFFFF00u; },
             Same, text, text);
       },
       {{"after.txt", "a"}}});
  cases.push_back({"deflated sizes claim 4 GB around a complete stream",
                   [text] {
                     return Disagreeing(
                         [](Header& h) {
                           h.method = 8;
                           h.compressed = h.uncompressed = 0xFFFFFFF0u;
                         },
                         Same, text, Deflated(text));
                   },
                   {{"after.txt", "a"}}});
  for (uint16_t method : {1, 2, 5, 6}) {
    cases.push_back({"a legacy method's sizes claim 2 GB over 40 bytes",
                     [method] {
                       return Disagreeing(
                           [method](Header& h) {
                             h.method = method;
                             h.flags = 6;
                             h.compressed = h.uncompressed = 0x7FFFFFF0u;
                           },
                           Same, "whatever", std::string(40, '\x5A'));
                     },
                     {{"after.txt", "a"}}});
  }
  cases.push_back(
      {"the data runs past the end of the file",
       [] {
         const std::string data = "only this much";
         Header good = StoredHeader("after.txt", "a");
         Header h = StoredHeader("entry.txt", data + std::string(5000, 'x'));
         std::string body = ziptest::LocalHeader(good) + "a";
         h.offset = static_cast<uint32_t>(body.size());
         body += ziptest::LocalHeader(h) + data;
         const std::string directory =
             ziptest::CentralRecord(good) + ziptest::CentralRecord(h);
         return Finish(body, directory, 2);
       },
       {{"after.txt", "a"}}});
  cases.push_back({"a local header offset beyond the end of the file",
                   [] {
                     Header h = StoredHeader("far.txt", "x");
                     h.offset = 0x7FFFFFF0u;
                     std::string body, directory = ziptest::CentralRecord(h);
                     AddGood(body, directory);
                     return Finish(body, directory, 2);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back({"a local header offset inside the directory",
                   [] {
                     std::string body, directory;
                     AddGood(body, directory);
                     Header h = StoredHeader("inside.txt", "x");
                     h.offset = static_cast<uint32_t>(body.size());
                     directory += ziptest::CentralRecord(h);
                     return Finish(body, directory, 2);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back({"the directory claims 65535 entries and holds one",
                   [] {
                     std::string body, directory;
                     AddGood(body, directory);
                     return Finish(body, directory, 65535);
                   },
                   {{"after.txt", "a"}}});
  cases.push_back(
      {"the directory offset points at its own end record",
       [] {
         std::string body, directory;
         AddGood(body, directory);
         return body + directory +
                ziptest::EndRecord(
                    1, 0,
                    static_cast<uint32_t>(body.size() + directory.size()));
       },
       {}});
  cases.push_back({"the directory offset lies beyond its end record",
                   [] {
                     std::string body, directory;
                     AddGood(body, directory);
                     return body + directory +
                            ziptest::EndRecord(1, 46, 0x00FFFFFFu);
                   },
                   {}});
  cases.push_back({"the directory offset points at a local header",
                   [] {
                     std::string body, directory;
                     AddGood(body, directory);
                     return body + directory + ziptest::EndRecord(1, 46, 0);
                   },
                   {}});
  cases.push_back({"a record's name runs past the end record",
                   [] {
                     std::string body, directory;
                     AddGood(body, directory);
                     Header h = StoredHeader("x.txt", "x");
                     std::string record = ziptest::CentralRecord(h);
                     record[28] = '\xFF';  // name length 0xFFFF... low byte
                     record[29] = '\x7F';
                     return Finish(body, directory + record, 2);
                   },
                   {{"after.txt", "a"}}});
  return cases;
}

class HostileStructure : public Hostile,
                         public testing::WithParamInterface<size_t> {};

TEST_P(HostileStructure, OnlyTheSoundEntriesLand) {
  const StructureCase c = StructureCases()[GetParam()];
  SCOPED_TRACE(c.what);
  Install(c.build());
  ExpectOnly(c.lands);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStructure,
                         testing::Range<size_t>(0, StructureCases().size()));

// ---- Resources
// ---------------------------------------------------------------

// A deflate stream of one fixed-code block: one 'a', then `repeats` copies
// of 258 bytes at distance 1. Thirteen bits give 258 bytes, so a few bytes
// make a large file: the kernel of a bomb, made here instead of stored.
struct Bomb {
  std::string stream;
  std::string output;
};

Bomb MakeBomb(uint32_t repeats) {
  testsupport::BitWriter w;
  w.Bits(1, 1);           // last block
  w.Bits(1, 2);           // fixed codes
  w.Code(0x30 + 'a', 8);  // literal 'a'
  for (uint32_t i = 0; i < repeats; ++i) {
    w.Code(0xC0 + (285 - 280), 8);  // length 258
    w.Code(0, 5);                   // distance 1
  }
  w.Code(0, 7);  // end of block
  return {w.Finish(), std::string(1 + 258 * size_t{repeats}, 'a')};
}

// A header describing a deflated entry with honest sizes and CRC.
Header DeflatedHeader(const std::string& name, const Bomb& b) {
  Header h = NewHeader();
  h.name = name;
  h.method = 8;
  h.crc = testsupport::ReferenceCrc32(b.output);
  h.compressed = static_cast<uint32_t>(b.stream.size());
  h.uncompressed = static_cast<uint32_t>(b.output.size());
  return h;
}

// An overlapping-data bomb: each entry's deflate stream is a stored block
// that quotes the next entry's local header, then runs on into that
// entry's data, down to one shared kernel. Every CRC is right.
std::string QuotingBomb(int entries, const Bomb& kernel) {
  struct Part {
    Header h = NewHeader();
    std::string block;  // the stored block's header that starts its data
  };
  std::vector<Part> parts(entries);
  std::string data = kernel.stream, output = kernel.output;
  for (int i = entries - 1; i >= 0; --i) {
    Header h = NewHeader();
    h.name = "bomb" + std::to_string(i) + ".bin";
    h.method = 8;
    h.crc = testsupport::ReferenceCrc32(output);
    h.compressed = static_cast<uint32_t>(data.size());
    h.uncompressed = static_cast<uint32_t>(output.size());
    parts[i].h = h;
    if (i == 0) break;
    // The entry before quotes this one's local header in a stored block.
    const std::string quoted = ziptest::LocalHeader(h);
    std::string block(1, '\0');  // stored, not last
    ziptest::Put16(block, static_cast<uint32_t>(quoted.size()));
    ziptest::Put16(block, static_cast<uint32_t>(~quoted.size() & 0xFFFF));
    parts[i - 1].block = block;
    data = block + quoted + data;
    output = quoted + output;
  }
  std::string body, directory;
  for (int i = 0; i < entries; ++i) {
    Header h = parts[i].h;
    h.offset = static_cast<uint32_t>(body.size());
    body += ziptest::LocalHeader(h) + parts[i].block;
    directory += ziptest::CentralRecord(h);
  }
  body += kernel.stream;
  AddGood(body, directory);
  return Finish(body, directory, static_cast<uint16_t>(entries + 1));
}

// The quoting bomb is sound entry by entry, which the engine alone would
// extract, but as an archive it is refused before anything is written.
TEST_F(Hostile, EntriesWhoseDataOverlapsRefuseTheWholeArchive) {
  const std::string bytes = QuotingBomb(4, MakeBomb(400));
  const std::vector<Seen> seen = Install(bytes);
  ASSERT_EQ(seen.size(), 5u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.outcome, archiveinstall::EntryOutcome::File) << s.name;
    EXPECT_EQ(s.result, packdefs::ResultBadArchive) << s.name;
  }
  ExpectOnly({});

  // Each entry alone checks out: what stops them is the overlap.
  const std::string archive = dir_ + "archive.zip";
  packdefs::ArchiveDirectory dir{};
  ASSERT_EQ(zipread::OpenArchiveDirectory(archive.c_str(), dir), 0);
  int extracted = 0;
  do {
    const std::string out = Native("alone.bin");
    EXPECT_EQ(unzip::ExtractEntry(archive.c_str(), out.c_str(), 0,
                                  dir.Entry.LocalHeaderOffset, 0, 0),
              packdefs::ResultOk)
        << dir.Entry.Name;
    extracted++;
    platform::RemoveFile(out.c_str());
  } while (zipread::NextArchiveEntry(dir) == 0);
  zipread::CloseArchiveDirectory(dir);
  EXPECT_EQ(extracted, 5);
  platform::EnterFolder(cwd_.c_str());
}

// A folder entry of a refused archive is not made either.
TEST_F(Hostile, ARefusedArchiveMakesNoFolderEntry) {
  Header folder = StoredHeader("made/", "");
  Header file = StoredHeader("made/x.txt", "x");
  std::string body = ziptest::LocalHeader(folder);
  file.offset = static_cast<uint32_t>(body.size());
  body += ziptest::LocalHeader(file) + "x";
  folder.offset = 0;
  std::string directory =
      ziptest::CentralRecord(folder) + ziptest::CentralRecord(file);
  Header twin = file;  // a second record of the same header
  twin.name = "made/y.txt";
  directory += ziptest::CentralRecord(twin);
  archiveinstall::InstallReport report;
  const std::string archive = dir_ + "archive.zip";
  ASSERT_TRUE(WriteAll(archive, Finish(body, directory, 3)));
  archiveinstall::InstallArchive(archive, Target(), &report);
  platform::EnterFolder(cwd_.c_str());
  EXPECT_TRUE(report.ArchiveRefused);
  EXPECT_EQ(report.FilesListed, 2);
  EXPECT_EQ(report.FilesFailed, 2);
  ExpectOnly({});
}

// Sizes that lie: what the central directory declares bounds what an entry
// reads and writes, with or without a data descriptor, and the two headers
// must agree on the method and on encryption.
struct SizeCase {
  const char* what;
  std::function<void(Header& local, Header& central, std::string& data)> change;
  UnzipResult result;
};

const Bomb& Kernel() {
  static const Bomb bomb = MakeBomb(4000);  // about 1 MB from 1.6 KB
  return bomb;
}

std::string Descriptor(const Header& h) {
  std::string out;
  ziptest::Put32(out, unzip::data_descriptor::Signature);
  ziptest::Put32(out, h.crc);
  ziptest::Put32(out, h.compressed);
  ziptest::Put32(out, h.uncompressed);
  return out;
}

std::vector<SizeCase> SizeCases() {
  using H = Header;
  return {
      {"sound: a descriptor, local sizes 0",
       [](H& l, H& c, std::string& d) {
         l.flags = c.flags = 8;
         l.crc = l.compressed = l.uncompressed = 0;
         d += Descriptor(c);
       },
       packdefs::ResultOk},
      {"a descriptor, local sizes 0, the directory says 16 bytes",
       [](H& l, H& c, std::string& d) {
         l.flags = c.flags = 8;
         l.crc = l.compressed = l.uncompressed = 0;
         c.compressed = c.uncompressed = 16;
         d += Descriptor(c);
       },
       packdefs::ResultBadArchive},
      {"both headers declare 1000 bytes, the stream gives 1 MB",
       [](H& l, H& c, std::string&) { l.uncompressed = c.uncompressed = 1000; },
       packdefs::ResultBadArchive},
      {"the directory declares 100 compressed bytes, the stream needs more",
       [](H&, H& c, std::string&) { c.compressed = 100; },
       packdefs::ResultBadArchive},
      {"the directory declares one byte less than written",
       [](H&, H& c, std::string&) { c.uncompressed -= 1; },
       packdefs::ResultBadArchive},
      {"stored: the local header declares more than the directory",
       [](H& l, H& c, std::string& d) {
         l.method = c.method = 0;
         d = Kernel().output;
         l.crc = c.crc = testsupport::ReferenceCrc32(d);
         l.compressed = l.uncompressed = static_cast<uint32_t>(d.size());
         c.compressed = c.uncompressed = 1000;
       },
       packdefs::ResultBadArchive},
      {"the directory says method 99, the local header deflated",
       [](H&, H& c, std::string&) { c.method = 99; },
       packdefs::ResultBadArchive},
      {"the directory says encrypted, the local header not",
       [](H&, H& c, std::string&) { c.flags = 1; }, packdefs::ResultBadArchive},
      {"the local header says encrypted, the directory not",
       [](H& l, H&, std::string&) { l.flags = 1; }, packdefs::ResultBadArchive},
      {"both say encrypted",
       [](H& l, H& c, std::string&) { l.flags = c.flags = 1; },
       packdefs::ResultEncrypted},
  };
}

class HostileSizes : public Hostile,
                     public testing::WithParamInterface<size_t> {};

TEST_P(HostileSizes, TheDirectoryBoundsTheEntry) {
  const SizeCase c = SizeCases()[GetParam()];
  SCOPED_TRACE(c.what);
  Header local = DeflatedHeader("entry.bin", Kernel());
  Header central = local;
  std::string data = Kernel().stream;
  c.change(local, central, data);
  std::string body = ziptest::LocalHeader(local) + data;
  std::string directory = ziptest::CentralRecord(central);
  AddGood(body, directory);
  const std::vector<Seen> seen = Install(Finish(body, directory, 2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].result, c.result);
  EXPECT_EQ(seen[1].result, packdefs::ResultOk);
  if (c.result == packdefs::ResultOk)
    ExpectOnly({{"entry.bin", Kernel().output}, {"after.txt", "a"}});
  else
    ExpectOnly({{"after.txt", "a"}});
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSizes,
                         testing::Range<size_t>(0, SizeCases().size()));

// The engine alone is held to the directory's sizes as soon as it is told
// them, and writes no more than they say; told nothing, it trusts the local
// header as it always did.
TEST_F(Hostile, AnExpectationHoldsOneCallToTheDeclaredSizes) {
  Header h = DeflatedHeader("entry.bin", Kernel());
  const std::string archive = dir_ + "archive.zip";
  ASSERT_TRUE(WriteAll(archive, ziptest::LocalHeader(h) + Kernel().stream));
  const std::string out = Native("out.bin");
  unzip::ExpectEntry({h.compressed, 1000, h.method, h.flags});
  EXPECT_EQ(unzip::ExtractEntry(archive.c_str(), out.c_str(), 0, 0, 0, 0),
            packdefs::ResultBadArchive);
  EXPECT_LE(unzip::Session.BytesWritten, 1000);
  EXPECT_FALSE(testsupport::Exists(out));
  // The same with a data descriptor and local sizes 0: 16 bytes declared.
  Header d = h;
  d.flags = 8;
  d.crc = d.compressed = d.uncompressed = 0;
  ASSERT_TRUE(WriteAll(
      archive, ziptest::LocalHeader(d) + Kernel().stream + Descriptor(h)));
  unzip::ExpectEntry({16, 16, d.method, d.flags});
  EXPECT_EQ(unzip::ExtractEntry(archive.c_str(), out.c_str(), 0, 0, 0, 0),
            packdefs::ResultBadArchive);
  EXPECT_LE(unzip::Session.BytesWritten, 16);
  EXPECT_FALSE(testsupport::Exists(out));
  ASSERT_TRUE(WriteAll(archive, ziptest::LocalHeader(h) + Kernel().stream));
  // The next call, without an expectation, is not bound by the last one.
  EXPECT_EQ(unzip::ExtractEntry(archive.c_str(), out.c_str(), 0, 0, 0, 0),
            packdefs::ResultOk);
  EXPECT_EQ(ReadAll(out), Kernel().output);
  platform::EnterFolder(cwd_.c_str());
}

// A failed entry leaves no file, but the folders made for it stay, as do
// those that existed before or that a folder entry made.
TEST_F(Hostile, AFailedEntryLeavesItsFoldersButNoFile) {
  Header bad = StoredHeader("new/deeper/bad.txt", "data");
  bad.crc ^= 1;
  Header kept = StoredHeader("kept/", "");
  Header inKept = StoredHeader("kept/sub/bad.txt", "data");
  inKept.crc ^= 1;
  std::string body, directory;
  for (Header* h : {&bad, &kept, &inKept}) {
    h->offset = static_cast<uint32_t>(body.size());
    body += ziptest::LocalHeader(*h) + (h == &kept ? "" : "data");
    directory += ziptest::CentralRecord(*h);
  }
  AddGood(body, directory);
  const std::vector<Seen> seen = Install(Finish(body, directory, 4));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].result, packdefs::ResultCrcError);
  EXPECT_EQ(seen[2].result, packdefs::ResultCrcError);
  ExpectOnly({{"after.txt", "a"}},
             {"kept/", "kept/sub/", "new/", "new/deeper/"});
}

// Names that Windows cannot create as given (a space or a no-break space
// before a separator) either land or fail without leaving a file (the
// folder made for one stays, as for any failed entry).
TEST_F(Hostile, NamesWindowsRefusesLeaveNoFolder) {
  for (const std::string name : {"sp /x.txt", "nb\xA0/x.txt"}) {
    SCOPED_TRACE(name);
    const std::vector<Seen> seen =
        Install(StoredArchive({{name, "x"}, {"after.txt", "a"}}));
    ASSERT_EQ(seen.size(), 2u);
    // Landed, it is read back by its own name (the tree would list it in
    // another character set); failed, no file of it is left.
    if (seen[0].result == packdefs::ResultOk) {
      EXPECT_EQ(ReadAll(Native(kTarget + name)), "x");
    } else {
      for (const std::string& path : Tree()) {
        if (path.back() != '/') {
          EXPECT_EQ(path, std::string(kTarget) + "after.txt");
        }
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(Native("root"), ec);
  }
}

// The end record is searched for back to the start of the file, in large
// windows: found wherever it falls against a window's edge, and a long file
// dense with near-signatures and no end record is told apart.
TEST_F(Hostile, TheEndRecordIsFoundBehindAnyTail) {
  const std::string archive = StoredArchive({{"a.txt", "a"}});
  const std::string path = dir_ + "tail.zip";
  constexpr size_t Window = size_t{1} << 20;
  for (size_t tail : {size_t{0}, Window - 23, Window - 22, Window - 21,
                      Window - 4, Window, 2 * Window - 44, 2 * Window + 7}) {
    SCOPED_TRACE(tail);
    ASSERT_TRUE(WriteAll(path, archive + std::string(tail, '\0')));
    packdefs::ArchiveDirectory dir{};
    EXPECT_EQ(zipread::OpenArchiveDirectory(path.c_str(), dir), 0);
    EXPECT_STREQ(dir.Entry.Name, "a.txt");
    zipread::CloseArchiveDirectory(dir);
  }
  std::string dense;
  while (dense.size() < 3 * Window) dense += "PK\x05\x05PK\x05PPPK";
  ASSERT_TRUE(WriteAll(path, "PK\x03\x04" + dense));
  packdefs::ArchiveDirectory dir{};
  EXPECT_EQ(zipread::OpenArchiveDirectory(path.c_str(), dir), -1);
}

#ifndef _WIN32
// ---- A disk that fills -----------------------------------------------------

// The installation is run once on a disk with room, counting the writes
// that each entry makes. Then, for each chosen write, it is run again with
// that write stopping short with "disk full": the entry the write belongs
// to must fail with ResultWriteError and leave no file, and every other
// entry must end exactly as it did on the disk with room, files and all.
class HostileDiskFull : public Hostile {
 protected:
  // The entries of one installation and, for each, the number of writes
  // made once it had ended (counted from the start of the installation).
  struct Run {
    std::vector<Seen> seen;
    std::vector<int> writesAfter;
  };

  Run InstallCounting(const std::string& bytes, int failingWrite,
                      uint32_t bytesWritten) {
    std::error_code ec;
    std::filesystem::remove_all(Native("root"), ec);
    const std::string archive = dir_ + "archive.zip";
    EXPECT_TRUE(WriteAll(archive, bytes));
    Run run;
    platform::host::FailWrite(failingWrite, bytesWritten,
                              platform::ErrorDiskFull);
    archiveinstall::InstallArchive(
        archive, Target(), nullptr,
        [&](const archiveinstall::ListedEntry& e,
            archiveinstall::EntryOutcome o, UnzipResult r) {
          run.seen.push_back({e.Name, o, r});
          run.writesAfter.push_back(platform::host::WritesSinceFailWrite());
        });
    platform::host::FailWrite(0, 0, 0);
    platform::EnterFolder(cwd_.c_str());
    return run;
  }

  // What each installed file holds, relative to the target with '/'.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    const std::filesystem::path base(Target());
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(base, ec), end;
         !ec && it != end; it.increment(ec))
      if (it->is_regular_file())
        files[it->path().lexically_relative(base).generic_string()] =
            ReadAll(it->path().string());
    return files;
  }

  static std::string Relative(const std::string& entryName) {
    std::string path = entryName;
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }

  // Fails each write in `writes` (all of them when empty) in turn; the
  // partial write keeps nothing on odd counts and some bytes on even ones.
  void FailEachWrite(const std::string& bytes, std::vector<int> writes = {}) {
    const Run clean = InstallCounting(bytes, 0, 0);
    const std::map<std::string, std::string> cleanFiles = Files();
    ASSERT_FALSE(clean.seen.empty());
    const int total = clean.writesAfter.back();
    ASSERT_GT(total, 0);
    if (writes.empty())
      for (int nth = 1; nth <= total; ++nth) writes.push_back(nth);
    for (const int nth : writes) {
      SCOPED_TRACE("failing write " + std::to_string(nth) + " of " +
                   std::to_string(total));
      ASSERT_LE(nth, total);
      const Run run = InstallCounting(bytes, nth, nth % 2 ? 0 : 100);
      ASSERT_EQ(run.seen.size(), clean.seen.size());
      // The entry that made the failing write in the clean run.
      size_t owner = 0;
      while (clean.writesAfter[owner] < nth) ++owner;
      std::map<std::string, std::string> expected = cleanFiles;
      for (size_t i = 0; i < run.seen.size(); ++i) {
        SCOPED_TRACE(run.seen[i].name);
        if (i == owner) {
          EXPECT_EQ(run.seen[i].result, packdefs::ResultWriteError);
          expected.erase(Relative(run.seen[i].name));
        } else {
          EXPECT_EQ(run.seen[i].result, clean.seen[i].result);
          EXPECT_EQ(run.seen[i].outcome, clean.seen[i].outcome);
        }
      }
      // Names first, then contents one by one: a map of whole files would
      // flood the failure message.
      const std::map<std::string, std::string> files = Files();
      std::set<std::string> names, expectedNames;
      for (const auto& [name, content] : files) names.insert(name);
      for (const auto& [name, content] : expected) expectedNames.insert(name);
      EXPECT_EQ(names, expectedNames);
      for (const auto& [name, content] : expected) {
        if (files.count(name)) {
          EXPECT_TRUE(files.at(name) == content) << name << " differs";
        }
      }
      EXPECT_EQ(ReadAll(dir_ + kVictim), kVictimContent);
    }
  }
};

// A big entry written in several pieces, a one-write entry, an empty one
// (no write at all) and another one-write entry, stored and deflated: every
// write of the installation fails once.
TEST_F(HostileDiskFull, EveryWriteOfStoredAndDeflatedEntries) {
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 131) ^ (i >> 7));
  for (const uint16_t method : {0, 8}) {
    SCOPED_TRACE(method == 8 ? "deflated" : "stored");
    std::string body, directory;
    uint16_t count = 0;
    for (const auto& [name, content] :
         std::vector<std::pair<std::string, std::string>>{
             {"big.bin", big}, {"one.txt", "one write"}, {"empty.txt", ""}}) {
      Header h = StoredHeader(name, content);
      std::string data = content;
      if (method == 8) {
        data = Deflated(content);
        h.method = 8;
        h.compressed = static_cast<uint32_t>(data.size());
      }
      h.offset = static_cast<uint32_t>(body.size());
      body += ziptest::LocalHeader(h) + data;
      directory += ziptest::CentralRecord(h);
      ++count;
    }
    AddGood(body, directory);
    FailEachWrite(Finish(body, directory, static_cast<uint16_t>(count + 1)));
  }
}

// The same over real archives of every legacy method. Their entries are
// many, so the writes failed are the first and the last of each entry.
TEST_F(HostileDiskFull, TheFirstAndLastWriteOfEachLegacyEntry) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no shared corpus";
  const char* archives[] = {
      "pkzip-dos/PKZ80B1.ZIP",  // shrunk and reduced with factor 1
      "pkzip-dos/PKZ80B4.ZIP",  // shrunk and reduced with factor 4
      "pkzip-dos/PKZ110.ZIP",   // shrunk and imploded (4K, 2 trees)
      "commons-compress/imploding-8Kdict-3trees.zip",
  };
  for (const char* name : archives) {
    SCOPED_TRACE(name);
    bool ok = false;
    const std::string bytes = ReadAll(corpus + "/" + name, &ok);
    ASSERT_TRUE(ok);
    const Run clean = InstallCounting(bytes, 0, 0);
    std::vector<int> writes;
    int before = 0;
    for (const int after : clean.writesAfter) {
      if (after > before) writes.push_back(before + 1);
      if (after > before + 1) writes.push_back(after);
      before = after;
    }
    FailEachWrite(bytes, writes);
  }
}
#endif

}  // namespace
