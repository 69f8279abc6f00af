// ExtractEntry on crafted archives: what it extracts, what it refuses with
// which result, and that a refused or failed entry never leaves a file
// behind. These run on both back ends (POSIX here, Win32 under wine64).
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/zip_builder.h"
#include "tests/support/scratch_test.h"
#include "tests/support/test_support.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace {

using namespace packdefs;
using testsupport::Exists;
using testsupport::kSep;
using testsupport::ReadAll;
using testsupport::WriteAll;
using unzip::ExtractEntry;

uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

class DriverTest : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    unzip::Session.Busy = false;
    platform::SetTickSource(nullptr);
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    unzip::Session.Busy = false;
    ScratchTest::TearDown();
  }

  // Writes the archive under the scratch folder and returns its path.
  std::string Archive(const std::vector<ziptest::Entry>& entries,
                      std::vector<uint32_t>* offsets,
                      const std::string& name = "test.zip") {
    const std::string path = dir_ + name;
    EXPECT_TRUE(WriteAll(path, ziptest::BuildZip(entries, offsets)));
    return path;
  }

  UnzipResult Extract(const std::string& archive, uint32_t offset,
                      const std::string& output, uint16_t attributes = 0) {
    return ExtractEntry(archive.c_str(), output.c_str(), attributes, offset, 0,
                        0);
  }
};

// ---- What comes out ----------------------------------------------------

// Stored and deflated entries of the sizes that matter to the window and
// the input buffer (empty, one byte, exactly one and two windows, several
// windows with a tail) come out byte for byte with the entry's time.
TEST_F(DriverTest, StoredAndDeflatedEntriesComeOutWhole) {
  const size_t sizes[] = {0, 1, 2047, 2048, 32768, 65536, 100001};
  std::vector<ziptest::Entry> entries;
  std::vector<std::string> contents;
  for (size_t size : sizes) {
    contents.push_back(ziptest::Pattern(size, static_cast<uint32_t>(size)));
    entries.push_back(
        ziptest::Stored("s" + std::to_string(size), contents.back()));
    entries.push_back(
        ziptest::Deflated("d" + std::to_string(size), contents.back()));
  }
  std::vector<uint32_t> offsets;
  const std::string archive = Archive(entries, &offsets);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const std::string out = dir_ + entries[i].name + ".out";
    ASSERT_EQ(Extract(archive, offsets[i], out), ResultOk);
    EXPECT_EQ(ReadAll(out), contents[i / 2]);
    platform::LocalTime t{};
    ASSERT_EQ(platform::GetLastWriteTime(out.c_str(), &t), 0u);
    EXPECT_EQ(t.year, 2002);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 10);
    EXPECT_EQ(t.hour, 11);
    EXPECT_EQ(t.minute, 25);
    EXPECT_EQ(t.second, 20);
  }
}

// Sizes that follow the data, in every form the tools write them: with and
// without the descriptor's signature, with the local sizes zero or given.
// The compressed sizes around 2048 used to leave fewer than 8 descriptor
// bytes in the last input refill and gave a false CRC error.
TEST_F(DriverTest, DataDescriptorsAreReadWholeWithOrWithoutSignature) {
  struct Case {
    uint16_t method;
    bool zeroLocalSizes;
    ziptest::Descriptor descriptor;
  };
  const Case cases[] = {
      {8, true, ziptest::Descriptor::Signed},
      {8, true, ziptest::Descriptor::Unsigned},
      {8, false, ziptest::Descriptor::Signed},
      {8, false, ziptest::Descriptor::Unsigned},
      {0, false, ziptest::Descriptor::Signed},
      {0, false, ziptest::Descriptor::Unsigned},
  };
  // Compressed sizes: a deflate stream of stored blocks is 5 bytes longer
  // than its content.
  std::vector<size_t> compressed = {5, 6, 100};
  for (size_t c = 2036; c <= 2050; ++c) compressed.push_back(c);
  for (size_t c = 4086; c <= 4096; ++c) compressed.push_back(c);
  for (const Case& k : cases) {
    std::vector<ziptest::Entry> entries;
    for (size_t size : compressed) {
      const size_t content = k.method == 8 ? size - 5 : size;
      ziptest::Entry e =
          k.method == 8 ? ziptest::Deflated("e", ziptest::Pattern(content, 7))
                        : ziptest::Stored("e", ziptest::Pattern(content, 7));
      e.flags = 0x0008;
      e.zeroLocalSizes = k.zeroLocalSizes;
      e.descriptor = k.descriptor;
      entries.push_back(e);
    }
    std::vector<uint32_t> offsets;
    const std::string archive = Archive(entries, &offsets);
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE("method " + std::to_string(k.method) + " zero sizes " +
                   std::to_string(k.zeroLocalSizes) + " signed " +
                   std::to_string(k.descriptor == ziptest::Descriptor::Signed) +
                   " compressed " + std::to_string(compressed[i]));
      const std::string out = dir_ + "out.bin";
      ASSERT_EQ(Extract(archive, offsets[i], out), ResultOk);
      EXPECT_EQ(ReadAll(out),
                ziptest::Pattern(
                    k.method == 8 ? compressed[i] - 5 : compressed[i], 7));
    }
  }
}

// A descriptor whose CRC-32 happens to equal the signature "PK\7\8": read
// without a signature its first field looks like one, and with one it
// shows the value twice. Both readings must accept the entry. (The last
// four bytes of the content were chosen to give that CRC.)
TEST_F(DriverTest, DescriptorWhoseCrcLooksLikeItsSignature) {
  const std::string content =
      std::string("a CRC that looks like a descriptor signature: ") +
      "\xc0\x60\x74\xb3";
  ASSERT_EQ(ziptest::Crc32(content), 0x08074B50u);
  for (auto style :
       {ziptest::Descriptor::Unsigned, ziptest::Descriptor::Signed}) {
    for (uint16_t method : {0, 8}) {
      ziptest::Entry e = method == 8 ? ziptest::Deflated("e", content)
                                     : ziptest::Stored("e", content);
      e.flags = 0x0008;
      e.zeroLocalSizes = method == 8;
      e.descriptor = style;
      std::vector<uint32_t> offsets;
      const std::string archive = Archive({e}, &offsets);
      const std::string out = dir_ + "sig.out";
      EXPECT_EQ(Extract(archive, offsets[0], out), ResultOk);
      EXPECT_EQ(ReadAll(out), content);
    }
  }
}

// A stored entry has no end marker: with its local sizes zero it copies
// nothing and then reads its own data as the descriptor. The CRC check
// catches it and nothing is left behind. (The directory knows the size;
// the engine is handed only the local header.)
TEST_F(DriverTest, StoredEntryWithSizesAfterItsDataFailsItsCrc) {
  ziptest::Entry e = ziptest::Stored("s", "stored with a descriptor");
  e.flags = 0x0008;
  e.zeroLocalSizes = true;
  e.descriptor = ziptest::Descriptor::Signed;
  std::vector<uint32_t> offsets;
  const std::string archive = Archive({e}, &offsets);
  const std::string out = dir_ + "s.out";
  EXPECT_EQ(Extract(archive, offsets[0], out), ResultCrcError);
  EXPECT_FALSE(Exists(out));
}

// Handed the central record, the engine has the stored entry's true
// length: the whole data comes out, including data whose first four bytes
// are zero (which, taken for the CRC of an empty copy, once passed as a
// sound empty file).
TEST_F(DriverTest, StoredEntryWithSizesAfterItsDataTakesTheDirectorySizes) {
  const std::string contents[] = {"stored with a descriptor",
                                  std::string("\0\0\0\0 then text", 15),
                                  ziptest::Pattern(70000), ""};
  for (auto style :
       {ziptest::Descriptor::Signed, ziptest::Descriptor::Unsigned}) {
    for (const std::string& content : contents) {
      SCOPED_TRACE(content.size());
      ziptest::Entry e = ziptest::Stored("s", content);
      e.flags = 0x0008;
      e.zeroLocalSizes = true;
      e.descriptor = style;
      std::vector<uint32_t> offsets;
      const std::string archive =
          Archive({e, ziptest::Stored("t", "x")}, &offsets);
      const std::string out = dir_ + "s.out";
      unzip::ExpectEntry({static_cast<uint32_t>(content.size()),
                          static_cast<uint32_t>(content.size()), 0, 0x0008});
      EXPECT_EQ(Extract(archive, offsets[0], out), ResultOk);
      EXPECT_EQ(ReadAll(out), content);
      platform::RemoveFile(out.c_str());
    }
  }
}

// An output of another length than the one declared fails the entry, even
// when its CRC matches: a stored entry that declares more than it holds,
// and a reduced entry with no data at all declaring 2 GB with the CRC of
// nothing. Whether the size comes from the directory or the local header.
TEST_F(DriverTest, OutputOfAnotherLengthThanDeclaredFails) {
  ziptest::Entry shorter = ziptest::Stored("short", "hello");
  shorter.uncompressed = 10;
  ziptest::Entry reduced = ziptest::Stored("reduced", "");
  reduced.method = 2;
  reduced.uncompressed = 2000000000u;
  ASSERT_EQ(reduced.crc, 0u);
  std::vector<uint32_t> offsets;
  const std::string archive = Archive({shorter, reduced}, &offsets);
  for (bool checked : {false, true}) {
    for (size_t i = 0; i < 2; ++i) {
      const ziptest::Entry& e = i == 0 ? shorter : reduced;
      SCOPED_TRACE(e.name + (checked ? " with the directory" : " alone"));
      if (checked)
        unzip::ExpectEntry({static_cast<uint32_t>(e.data.size()),
                            e.uncompressed, e.method, 0});
      const std::string out = dir_ + "len.out";
      EXPECT_EQ(Extract(archive, offsets[i], out), ResultBadArchive);
      EXPECT_FALSE(Exists(out));
    }
  }
}

// The caller's attribute bits are given to the file on success only.
TEST_F(DriverTest, AttributesAreSetOnSuccess) {
  ziptest::Entry bad = ziptest::Stored("b", "bad");
  bad.crc ^= 1;
  std::vector<uint32_t> offsets;
  const std::string archive =
      Archive({ziptest::Stored("a", "read only"), bad}, &offsets);
  const std::string out = dir_ + "ro.txt";
  ASSERT_EQ(Extract(archive, offsets[0], out, platform::AttributeReadOnly),
            ResultOk);
  EXPECT_TRUE(platform::ReadAttributes(out.c_str()) &
              platform::AttributeReadOnly);
  EXPECT_EQ(platform::WriteAttributes(out.c_str(), 0), 0u);
  EXPECT_FALSE(platform::ReadAttributes(out.c_str()) &
               platform::AttributeReadOnly);
  EXPECT_EQ(Extract(archive, offsets[1], dir_ + "bad.txt",
                    platform::AttributeReadOnly),
            ResultCrcError);
  EXPECT_FALSE(Exists(dir_ + "bad.txt"));
}

// ---- What is refused, and that nothing is left behind --------------------

// Every failure of one entry: its result, no output file, and the archive's
// good entry still extracts afterwards. A method of 32 or more must not
// touch an existing file of the output's name.
TEST_F(DriverTest, FailuresGiveTheirResultAndLeaveNoFile) {
  struct Case {
    const char* what;
    ziptest::Entry entry;
    UnzipResult expected;
  };
  const std::string content = ziptest::Pattern(5000, 3);
  auto with = [&](ziptest::Entry e, auto change) {
    change(e);
    return e;
  };
  ziptest::Entry deflated = ziptest::Deflated("d", content);
  const Case cases[] = {
      {"method 7",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.method = 7; }),
       ResultUnsupported},
      {"method 9",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.method = 9; }),
       ResultUnsupported},
      {"method 32, an alias of stored",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.method = 32; }),
       ResultUnsupported},
      {"method 40, an alias of deflate",
       with(deflated, [](ziptest::Entry& e) { e.method = 40; }),
       ResultUnsupported},
      {"method 0xFFFF",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.method = 0xFFFF; }),
       ResultUnsupported},
      {"encrypted",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.flags = 1; }),
       ResultEncrypted},
      {"encrypted with method 7",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) {
              e.flags = 1;
              e.method = 7;
            }),
       ResultUnsupported},
      {"CRC mismatch",
       with(ziptest::Stored("x", content),
            [](ziptest::Entry& e) { e.crc ^= 1; }),
       ResultCrcError},
      {"deflate block type 3",
       with(deflated,
            [](ziptest::Entry& e) {
              e.data = std::string(1, '\x07') + std::string(20, '\0');
              e.compressed = static_cast<uint32_t>(e.data.size());
            }),
       ResultBadArchive},
      {"stored block with a bad complement",
       with(deflated, [](ziptest::Entry& e) { e.data[3] ^= 1; }),
       ResultBadArchive},
      {"descriptor CRC mismatch",
       with(deflated,
            [](ziptest::Entry& e) {
              e.flags = 8;
              e.zeroLocalSizes = true;
              e.descriptor = ziptest::Descriptor::Signed;
              e.crc ^= 0x80000000u;
            }),
       ResultCrcError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> offsets;
    const std::string archive =
        Archive({c.entry, ziptest::Deflated("good", content)}, &offsets);
    const std::string out = dir_ + "victim.out";
    const bool aliasCase = c.entry.method >= 32;
    if (aliasCase) {
      ASSERT_TRUE(WriteAll(out, "keep me"));
    }
    EXPECT_EQ(Extract(archive, offsets[0], out), c.expected);
    if (aliasCase) {
      EXPECT_EQ(ReadAll(out), "keep me");
      platform::RemoveFile(out.c_str());
    } else {
      EXPECT_FALSE(Exists(out));
    }
    const std::string good = dir_ + "good.out";
    EXPECT_EQ(Extract(archive, offsets[1], good), ResultOk);
    EXPECT_EQ(ReadAll(good), content);
  }
}

// Failures before the entry's data: the archive, the local header, the data
// start, and an entry cut short by the end of the file.
TEST_F(DriverTest, UnreachableHeadersAndDataAreRefused) {
  const std::string content = ziptest::Pattern(3000, 5);
  std::vector<uint32_t> offsets;
  const std::string archive =
      Archive({ziptest::Stored("a", content), ziptest::Deflated("b", content)},
              &offsets);
  const std::string bytes = ReadAll(archive);
  const std::string out = dir_ + "x.out";
  EXPECT_EQ(Extract(dir_ + "absent.zip", 0, out), ResultReadError);
  EXPECT_EQ(Extract(archive, static_cast<uint32_t>(bytes.size()), out),
            ResultBadArchive);
  EXPECT_EQ(Extract(archive, 0xFFFFFFF0u, out), ResultBadArchive);
  EXPECT_EQ(Extract(archive, offsets[0] + 1, out), ResultBadArchive);
  EXPECT_EQ(Extract(archive, static_cast<uint32_t>(bytes.size()) - 20, out),
            ResultBadArchive);  // 20 bytes left: a header cut short
  EXPECT_FALSE(Exists(out));

  // The file ends inside the entry's data (past a header and a
  // one-letter name).
  constexpr uint32_t kHeader = unzip::local_header::Size + 1;
  const std::string cut = dir_ + "cut.zip";
  ASSERT_TRUE(WriteAll(cut, bytes.substr(0, offsets[0] + kHeader + 1000)));
  EXPECT_EQ(Extract(cut, offsets[0], out), ResultReadError);
  EXPECT_FALSE(Exists(out));
  ASSERT_TRUE(WriteAll(cut, bytes.substr(0, offsets[1] + kHeader + 1000)));
  EXPECT_EQ(Extract(cut, offsets[1], out), ResultReadError);
  EXPECT_FALSE(Exists(out));

  // The file ends where the data descriptor should be.
  ziptest::Entry e = ziptest::Deflated("c", content);
  e.flags = 8;
  e.zeroLocalSizes = true;
  std::string lone = ziptest::BuildZip({e});
  lone.resize(kHeader + e.data.size());
  ASSERT_TRUE(WriteAll(cut, lone));
  EXPECT_EQ(Extract(cut, 0, out), ResultReadError);
  EXPECT_FALSE(Exists(out));
}

// A path that does not fit the engine's 260-byte buffer is refused whole;
// nothing is created, not even its folders, and no shorter path is written
// in its place. The separator that a folder output gains counts too.
TEST_F(DriverTest, OutputPathsOver259CharactersAreRefused) {
  std::vector<uint32_t> offsets;
  const std::string archive =
      Archive({ziptest::Stored("a", "content")}, &offsets);
  const std::string base = dir_ + "sub" + kSep;
  auto pathOf = [&](size_t length) {
    return base + std::string(length - base.size(), 'n');
  };
  ASSERT_LT(base.size() + 10, 259u);
  EXPECT_EQ(Extract(archive, offsets[0], pathOf(260)), ResultWriteError);
  EXPECT_FALSE(Exists(dir_ + "sub"));
  EXPECT_EQ(Extract(archive, offsets[0], pathOf(259) + kSep), ResultWriteError);
  EXPECT_EQ(Extract(archive, offsets[0], pathOf(259), 0x10), ResultWriteError);
  EXPECT_FALSE(Exists(dir_ + "sub"));
  // 259 characters and the NUL fit the buffer, and every back end takes
  // such a path (the last component stays under 255 characters).
  ASSERT_LT(259 - base.size(), 255u);
  EXPECT_EQ(Extract(archive, offsets[0], pathOf(259)), ResultOk);
  EXPECT_EQ(ReadAll(pathOf(259)), "content");
}

// ---- Folders ---------------------------------------------------------------

// Missing folders on the path are made, the process ends in the output's
// folder, and a folder output makes the folders without writing a file. A
// folder that cannot be made is a failure, not a success.
TEST_F(DriverTest, MissingFoldersAreMadeAndFolderOutputsWriteNoFile) {
  std::vector<uint32_t> offsets;
  const std::string archive =
      Archive({ziptest::Deflated("a", "deep content")}, &offsets);
  const std::string deep = dir_ + "a" + kSep + "b" + kSep + "c" + kSep;
  EXPECT_EQ(Extract(archive, offsets[0], deep + "f.txt"), ResultOk);
  EXPECT_EQ(ReadAll(deep + "f.txt"), "deep content");
  EXPECT_EQ(platform::CurrentFolder() + kSep, deep);

  // The other separator works the same.
  const std::string mixed = dir_ + "m/n\\o/";
  EXPECT_EQ(Extract(archive, offsets[0], mixed + "f.txt"), ResultOk);
  EXPECT_EQ(ReadAll(dir_ + "m" + kSep + "n" + kSep + "o" + kSep + "f.txt"),
            "deep content");

  EXPECT_EQ(Extract(archive, offsets[0], dir_ + "f1" + kSep + "f2" + kSep),
            ResultOk);
  EXPECT_TRUE(platform::ReadAttributes((dir_ + "f1" + kSep + "f2").c_str()) &
              platform::AttributeFolder);
  EXPECT_EQ(Extract(archive, offsets[0], dir_ + "g1" + kSep + "g2", 0x10),
            ResultOk);
  EXPECT_TRUE(platform::ReadAttributes((dir_ + "g1" + kSep + "g2").c_str()) &
              platform::AttributeFolder);

  // A file stands where a folder must go.
  ASSERT_TRUE(WriteAll(dir_ + "plain", "x"));
  EXPECT_EQ(Extract(archive, offsets[0],
                    dir_ + "plain" + kSep + "sub" + kSep + "f.txt"),
            ResultWriteError);
  EXPECT_EQ(Extract(archive, offsets[0], dir_ + "plain" + kSep + "sub" + kSep),
            ResultWriteError);
  EXPECT_EQ(ReadAll(dir_ + "plain"), "x");
}

// A damaged entry leaves no file, but the folders made for it stay and the
// process is left in the deepest of them, as after a sound entry.
TEST_F(DriverTest, ADamagedEntryKeepsTheFoldersMadeForIt) {
  ziptest::Entry damaged = ziptest::Stored("x", "damaged");
  damaged.crc ^= 1;
  std::vector<uint32_t> offsets;
  const std::string archive = Archive({damaged}, &offsets);
  const std::string deep = dir_ + "d1" + kSep + "d2" + kSep;
  EXPECT_EQ(Extract(archive, offsets[0], deep + "f.txt"), ResultCrcError);
  EXPECT_FALSE(Exists(deep + "f.txt"));
  EXPECT_TRUE(platform::ReadAttributes((dir_ + "d1" + kSep + "d2").c_str()) &
              platform::AttributeFolder);
  EXPECT_EQ(platform::CurrentFolder() + kSep, deep);
}

// A relative path names the same file before and after the walk moves the
// current folder: it is created, and on failure deleted, where the caller
// meant.
TEST_F(DriverTest, RelativePathsResolveAgainstTheFolderOfTheCall) {
  std::vector<uint32_t> offsets;
  const std::string archive =
      Archive({ziptest::Stored("a", "relative"), ziptest::Stored("b", "bad")},
              &offsets);
  ASSERT_EQ(platform::EnterFolder(dir_.c_str()), 0u);
  EXPECT_EQ(Extract(archive, offsets[0], "r1\\r2\\f.txt"), ResultOk);
  EXPECT_EQ(ReadAll(dir_ + "r1" + kSep + "r2" + kSep + "f.txt"), "relative");
  EXPECT_FALSE(Exists(dir_ + "r1" + kSep + "r2" + kSep + "r1"));
}

// ---- Helpers ---------------------------------------------------------------

TEST(DriverHelpers, NextPathTokenSplitsInPlaceAndKeepsEmptyTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"C:\\a\\b.txt", {"C:", "a", "b.txt"}},
      {"\\lead", {"", "lead"}},
      {"a\\\\b\\", {"a", "", "b", ""}},
      {"", {""}},
      {"plain", {"plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64];
    std::strcpy(buffer, c.text);
    std::vector<std::string> got;
    for (char* t = unzip::NextPathToken(buffer, '\\'); t != nullptr;
         t = unzip::NextPathToken(nullptr, '\\'))
      got.push_back(t);
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(unzip::NextPathToken(nullptr, '\\'), nullptr);
  }
}

TEST(DriverHelpers, DosDateTimeDecodesEveryField) {
  struct Case {
    uint32_t dos;
    platform::LocalTime expected;
  };
  const Case cases[] = {
      {0x00210000u, {1980, 1, 1, 0, 0, 0}},
      {0x2C6A5B2Au, {2002, 3, 10, 11, 25, 20}},
      {0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
      {0x0000FFFFu, {1980, 0, 0, 31, 63, 62}},  // out of range, as stored
  };
  for (const Case& c : cases) {
    const platform::LocalTime t = unzip::DecodeDosDateTime(c.dos);
    EXPECT_EQ(t.year, c.expected.year);
    EXPECT_EQ(t.month, c.expected.month);
    EXPECT_EQ(t.day, c.expected.day);
    EXPECT_EQ(t.hour, c.expected.hour);
    EXPECT_EQ(t.minute, c.expected.minute);
    EXPECT_EQ(t.second, c.expected.second);
  }
}

// The methods the engine says it supports are exactly those it does not
// turn away as unsupported: stored, shrunk, reduced 1-4, imploded and
// deflated. Every other method number (deflate64, bzip2, LZMA, AES...)
// gives ResultUnsupported and leaves no file.
TEST_F(DriverTest, SupportedMethodsAreThoseTheDriverAccepts) {
  const uint32_t mask = unzip::SupportedMethods();
  std::vector<uint16_t> accepted;
  for (uint16_t method = 0; method < 100; ++method) {
    SCOPED_TRACE(method);
    ziptest::Entry e = ziptest::Deflated("m", "some content");
    e.method = method;
    std::vector<uint32_t> offsets;
    const std::string archive = Archive({e}, &offsets);
    const std::string out = dir_ + "m.out";
    const UnzipResult result = Extract(archive, offsets[0], out);
    const bool said = method < 32 && ((mask >> method) & 1u) != 0;
    EXPECT_EQ(result == ResultUnsupported, !said) << result;
    if (result != ResultUnsupported) accepted.push_back(method);
    if (result != ResultOk) {
      EXPECT_FALSE(Exists(out));
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
  }
  EXPECT_EQ(accepted, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 8}));
}

// An impossible DOS date (month 0, February 30) is not applied: the file is
// still extracted and keeps the time of its writing on both back ends.
TEST_F(DriverTest, ImpossibleDosDatesLeaveTheWritingTime) {
  ziptest::Entry month0 = ziptest::Stored("a", "x");
  month0.dosTime = 0x00000000u;
  ziptest::Entry feb30 = ziptest::Stored("b", "y");
  feb30.dosTime = (((2001u - 1980u) << 9 | 2u << 5 | 30u) << 16);
  std::vector<uint32_t> offsets;
  const std::string archive = Archive({month0, feb30}, &offsets);
  for (uint32_t offset : offsets) {
    const std::string out = dir_ + "t.out";
    ASSERT_EQ(Extract(archive, offset, out), ResultOk);
    platform::LocalTime t{};
    ASSERT_EQ(platform::GetLastWriteTime(out.c_str(), &t), 0u);
    EXPECT_GE(t.year, 2024);
  }
}

// ---- The busy guard ----------------------------------------------------

// A flag left behind by an extraction that never finished is dropped only
// when more than 30000 ms passed since its last pump, counted modulo 2^32
// so that a wrap of the tick counter is not a long pause; a flag with no
// pump at all stays.
TEST_F(DriverTest, LeftBehindBusyFlagIsStaleAfter30000Ms) {
  std::vector<uint32_t> offsets;
  const std::string archive = Archive({ziptest::Stored("a", "x")}, &offsets);
  const std::string out = dir_ + "busy.out";
  struct Case {
    uint32_t lastPump;
    uint32_t now;
    UnzipResult expected;
  };
  const Case cases[] = {
      {1000000u, 1000000u + 30000u, ResultBusy},
      {1000000u, 1000000u + 30001u, ResultOk},
      {0xFFFFFF00u, 0x00000100u, ResultBusy},  // wrapped, 512 ms later
      {0xFFFFFFF0u, 30001u - 16u, ResultOk},   // wrapped, 30001 ms later
      {0u, 0x40000000u, ResultBusy},           // never pumped
  };
  platform::SetTickSource(FakeTicks);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lastPump) + " -> " + std::to_string(c.now));
    unzip::Session.Busy = true;
    unzip::Session.LastPumpTick = c.lastPump;
    g_now = c.now;
    EXPECT_EQ(Extract(archive, offsets[0], out), c.expected);
    EXPECT_EQ(Exists(out), c.expected == ResultOk);
    EXPECT_EQ(unzip::Session.Busy, c.expected == ResultBusy);
    platform::RemoveFile(out.c_str());
  }
}

// ---- Offsets past 4 GB -----------------------------------------------------

// A local header just below 4 GB puts the entry's data past 4 GB: the data
// start is summed in 64 bits, not wrapped to the start of the file (where
// this sparse file holds only zeros, which would fail the CRC).
TEST_F(DriverTest, DataPastFourGigabytesIsFoundWithoutWrapping) {
  const std::string path = dir_ + "sparse.zip";
  const std::string content = "data beyond four gigabytes";
  ziptest::Entry e = ziptest::Stored("n", content);
  const std::string local = ziptest::BuildZip({e}).substr(
      0, unzip::local_header::Size + e.name.size() + content.size());
  const uint32_t offset = 0xFFFFFFF0u;
  uint32_t error = 0;
  platform::FileHandle f = platform::CreateForWriting(path.c_str(), &error);
  ASSERT_NE(f, platform::InvalidFile);
  uint32_t n = 0;
  const bool written =
      platform::SeekTo(f, offset) == 0 &&
      platform::WriteBytes(f, local.data(), static_cast<uint32_t>(local.size()),
                           &n) == 0 &&
      n == local.size();
  platform::Close(f);
  if (!written) {
    platform::RemoveFile(path.c_str());
    GTEST_SKIP() << "this file system cannot hold a sparse 4 GB file";
  }
  const std::string out = dir_ + "far.out";
  EXPECT_EQ(Extract(path, offset, out), ResultOk);
  EXPECT_EQ(ReadAll(out), content);
  platform::RemoveFile(path.c_str());
}

}  // namespace
