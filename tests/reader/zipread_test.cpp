// zipread_test.cpp: the directory reader on archives shaped byte by byte.
//
// The installer trusts this walk to hand every entry of its archive to the
// engine, and must survive any archive it is given. So these suites check
// that well-formed directories come out whole (whatever the comment, the
// window's edge or the name), that malformed ones end the walk with the
// documented codes without reading outside what was read from the file, and
// how IsArchive tells archives from other files.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/ZipRead.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_builder.h"
#include "unzip/zip_format.h"
#ifndef _WIN32
#include "platform/host.h"
#endif

namespace {

using packdefs::ArchiveDirectory;
using packdefs::ArchiveEntry;
using ziptest::Build;
using ziptest::Built;
using ziptest::Layout;
using Record = ziptest::Entry;

// Field offsets the cases below patch.
constexpr size_t NameLength = unzip::central_record::NameLength;
constexpr size_t ExtraLength = unzip::central_record::ExtraLength;
constexpr size_t CommentLength = unzip::central_record::CommentLength;
constexpr size_t EndDirectoryOffset = unzip::end_record::DirectoryOffset;

// Everything one walk gave.
struct Walk {
  int32_t open = 99;
  int32_t end = 99;  // only when open was 0
  std::vector<ArchiveEntry> entries;
  bool closedAfter = false;  // the reader released the buffer itself
};

Walk WalkArchive(const std::string& path) {
  Walk w;
  ArchiveDirectory dir{};
  w.open = zipread::OpenArchiveDirectory(path.c_str(), dir);
  if (w.open == 0) {
    int32_t result = 0;
    do {
      w.entries.push_back(dir.Entry);
      result = zipread::NextArchiveEntry(dir);
    } while (result == 0);
    w.end = result;
  }
  w.closedAfter = dir.Buffer == nullptr;
  zipread::CloseArchiveDirectory(dir);
  return w;
}

std::string WriteArchive(const std::string& folder, const std::string& name,
                         const std::string& bytes) {
  const std::string path = folder + name;
  EXPECT_TRUE(testsupport::WriteAll(path, bytes));
  return path;
}

Record Named(const std::string& name) {
  Record r;
  r.name = name;
  r.dosTime = 0x52CF6DBD;  // 2021-06-15 13:45:58
  return r;
}

// The name as the reader must deliver it.
std::string Expected(std::string name) {
  name = name.substr(0, name.find('\0'));
  name = name.substr(0, 259);
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

// The first `count` delivered entries against the records they came from.
void ExpectPrefix(const Walk& w, const std::vector<Record>& records,
                  const Built& b, size_t count) {
  ASSERT_GE(w.entries.size(), count);
  for (size_t i = 0; i < count; ++i) {
    const ArchiveEntry& e = w.entries[i];
    const Record& r = records[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(std::string(e.Name), Expected(r.name));
    EXPECT_EQ(e.ModifiedTime, r.dosTime);
    EXPECT_EQ(e.Crc, r.crc);
    EXPECT_EQ(e.CompressedSize, r.compressed);
    EXPECT_EQ(e.UncompressedSize, r.uncompressed);
    EXPECT_EQ(e.LocalHeaderOffset, b.localOffsets[i]);
    EXPECT_EQ(e.Method, r.method);
    EXPECT_EQ(e.Flags, r.flags);
    EXPECT_EQ(e.Attributes, r.host == 0 ? (r.external & 0xFF) : 0u);
  }
}

// Exactly `count` entries, each as its record says.
void ExpectEntries(const Walk& w, const std::vector<Record>& records,
                   const Built& b, size_t count) {
  ASSERT_EQ(w.entries.size(), count);
  ExpectPrefix(w, records, b, count);
}

std::vector<Record> ThreeRecords() {
  std::vector<Record> rs = {Named("first.txt"), Named("dir/second.bin"),
                            Named("third")};
  rs[0].method = 8;
  rs[0].crc = 0x12345678;
  rs[0].compressed = 5;
  rs[0].uncompressed = 9;
  rs[0].data = "abcde";
  rs[0].external = 0x21;
  rs[1].host = 3;
  rs[1].external = 0x81A40001;
  rs[1].flags = 0x0808;
  rs[1].centralExtra = std::string("\xFE\xCA\x02\x00xy", 6);
  rs[2].comment = "a file comment";
  rs[2].method = 6;
  rs[2].flags = 0x0006;
  rs[2].dosTime = 0x00210000;
  return rs;
}

// ---- Well-formed directories ---------------------------------------------

// The walk delivers each field of each record, and an archive comment of
// any length, or bytes after the archive, do not hide the end record.
TEST(DirectoryWalk, DeliversEveryRecordWhateverFollowsTheEndRecord) {
  const std::string folder = testsupport::Scratch("reader-follows");
  const std::vector<Record> rs = ThreeRecords();
  struct Case {
    const char* what;
    size_t comment;
    size_t trailer;
  };
  const Case cases[] = {
      {"no comment", 0, 0},
      {"one-byte comment", 1, 0},
      {"comment longer than a search window", 5000, 0},
      {"largest comment", 65535, 0},
      {"bytes behind the archive, past any comment's reach", 0, 70000},
      {"comment filling a search window's overlap exactly", 4074, 0},
      // The first window reaches back to an end record with the largest
      // comment; these put the record at its start, just before it, and
      // across it.
      {"record at the first window's start", 0, 65535},
      {"record just before the first window", 0, 65536},
      {"record across the first window's start", 0, 65545},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    layout.archiveComment.assign(c.comment, 'c');
    layout.trailer.assign(c.trailer, 't');
    const Built b = Build(rs, layout);
    const Walk w = WalkArchive(WriteArchive(folder, "a.zip", b.bytes));
    EXPECT_EQ(w.open, 0);
    EXPECT_EQ(w.end, 1);
    EXPECT_TRUE(w.closedAfter);
    ExpectEntries(w, rs, b, rs.size());
  }
}

// Names are cut at 259 characters and at a NUL, and '/' becomes '\'.
TEST(DirectoryWalk, NamesFollowThePathRules) {
  const std::string folder = testsupport::Scratch("reader-names");
  struct Case {
    std::string stored;
    std::string delivered;
  };
  const Case cases[] = {
      {std::string(300, 'n'), std::string(259, 'n')},
      {std::string(259, 'm'), std::string(259, 'm')},
      {std::string(258, 'k') + "/", std::string(258, 'k') + "\\"},
      {"a/b/c.txt", "a\\b\\c.txt"},
      {std::string("cut\0here.txt", 12), "cut"},
      {std::string("\0", 1), ""},
      {"", ""},
      {"already\\back", "already\\back"},
  };
  std::vector<Record> rs;
  for (const Case& c : cases) rs.push_back(Named(c.stored));
  const Built b = Build(rs);
  const Walk w = WalkArchive(WriteArchive(folder, "n.zip", b.bytes));
  ASSERT_EQ(w.open, 0);
  ASSERT_EQ(w.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::string(w.entries[i].Name), cases[i].delivered) << i;
}

// Only entries made on MS-DOS hosts carry attributes, and only the low
// byte of the stored word.
TEST(DirectoryWalk, AttributesOnlyFromMsDosHosts) {
  const std::string folder = testsupport::Scratch("reader-attributes");
  struct Case {
    uint8_t host;
    uint32_t stored;
    uint16_t delivered;
  };
  const Case cases[] = {
      {0, 0x00000021, 0x21}, {0, 0xFFFFFF10, 0x10}, {3, 0x81A40021, 0},
      {11, 0x00000021, 0},   {1, 0x27, 0},          {0, 0, 0},
  };
  std::vector<Record> rs;
  for (const Case& c : cases) {
    Record r = Named("f");
    r.host = c.host;
    r.external = c.stored;
    rs.push_back(r);
  }
  const Walk w = WalkArchive(WriteArchive(folder, "a.zip", Build(rs).bytes));
  ASSERT_EQ(w.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(w.entries[i].Attributes, cases[i].delivered) << i;
}

// A directory of 64000 bytes or more is walked through a window that is
// topped up in place. Shifting every record by one byte at a time puts the
// window's edge at every point of a record once: inside the fixed part,
// inside the name, extra field and comment, between two records, and
// inside the end record's signature.
TEST(DirectoryWalk, WindowEdgeAnywhereInARecord) {
  const std::string folder = testsupport::Scratch("reader-window");
  std::vector<Record> rs;
  for (int i = 0; i < 1100; ++i) {
    Record r = Named("entry" + std::to_string(100000 + i) + ".dat");
    r.centralExtra = "ex";
    r.comment = "comment";
    r.crc = 0x01000193u * i;
    r.uncompressed = i;
    rs.push_back(r);
  }
  // 46 + 15 + 2 + 7 bytes per record: one step per byte of a record.
  const size_t recordSize = ziptest::CentralRecord(rs[1]).size();
  for (size_t shift = 0; shift < recordSize; ++shift) {
    SCOPED_TRACE("first comment grown by " + std::to_string(shift));
    rs[0].comment = std::string(7 + shift, 'c');
    const Built b = Build(rs);
    ASSERT_GE(b.endRecord - b.directoryOffset + 4, 64000u);
    const Walk w = WalkArchive(WriteArchive(folder, "w.zip", b.bytes));
    EXPECT_EQ(w.open, 0);
    EXPECT_EQ(w.end, 1);
    ExpectEntries(w, rs, b, rs.size());
    if (HasFailure()) break;
  }
}

// Either side of the switch to windowed mode.
TEST(DirectoryWalk, DirectoryJustBelowAndAtTheWindowSize) {
  const std::string folder = testsupport::Scratch("reader-threshold");
  for (uint32_t length : {63999u, 64000u, 64001u}) {
    SCOPED_TRACE(length);
    // One record of the right size: its comment makes up the difference.
    std::vector<Record> rs = {Named("only")};
    rs[0].comment.assign(length - 4 - 46 - 4, 'c');
    const Built b = Build(rs);
    ASSERT_EQ(b.endRecord - b.directoryOffset + 4, length);
    const Walk w = WalkArchive(WriteArchive(folder, "t.zip", b.bytes));
    EXPECT_EQ(w.open, 0);
    EXPECT_EQ(w.end, 1);
    ExpectEntries(w, rs, b, 1);
  }
}

// ---- Opening: the result codes -------------------------------------------

TEST(OpenArchiveDirectory, ResultCodes) {
  const std::string folder = testsupport::Scratch("reader-open");
  const std::string end = ziptest::EndRecord(0, 0, 0, 0);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t open;
  };
  const Case cases[] = {
      {"empty file", "", -1},
      {"no end record", std::string(5000, 'x'), -1},
      {"end record with fewer than 22 bytes behind it",
       std::string(100, 'x') + end.substr(0, 21), -1},
      {"only an end record", end, -2},
      {"end record 45 bytes into the file", std::string(45, 'x') + end, -2},
      {"end record 46 bytes in, directory empty",
       std::string(46, 'x') + ziptest::EndRecord(0, 0, 46, 0), 1},
      {"end record 46 bytes in, directory of foreign bytes",
       std::string(46, 'x') + end, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walk w = WalkArchive(WriteArchive(folder, "o.zip", c.bytes));
    EXPECT_EQ(w.open, c.open);
    EXPECT_TRUE(w.closedAfter);
  }
  EXPECT_EQ(WalkArchive(folder + "missing.zip").open, -1);
  EXPECT_EQ(WalkArchive(testsupport::Scratch("reader-open-folder")).open, -1);
}

// After the walk the directory is closed; closing again, or stepping a
// closed directory, is harmless, and the last entry stays readable.
TEST(OpenArchiveDirectory, ClosedAfterTheWalkAndSafeToCloseAgain) {
  const std::string folder = testsupport::Scratch("reader-close");
  std::vector<Record> big;
  for (int i = 0; i < 400; ++i) big.push_back(Named(std::string(200, 'q')));
  // Normal mode, then windowed mode.
  for (const std::vector<Record>& rs : {ThreeRecords(), big}) {
    const std::string path = WriteArchive(folder, "c.zip", Build(rs).bytes);
    ArchiveDirectory dir{};
    ASSERT_EQ(zipread::OpenArchiveDirectory(path.c_str(), dir), 0);
    EXPECT_EQ(dir.BufferLength == packdefs::DirectoryWindowSize,
              rs.size() == big.size());
    int32_t result = 0;
    size_t count = 1;
    while ((result = zipread::NextArchiveEntry(dir)) == 0) ++count;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, rs.size());
    EXPECT_EQ(dir.Buffer, nullptr);
    EXPECT_EQ(std::string(dir.Entry.Name), Expected(rs.back().name));
    zipread::CloseArchiveDirectory(dir);
    zipread::CloseArchiveDirectory(dir);
    EXPECT_EQ(zipread::NextArchiveEntry(dir), -2);
    EXPECT_EQ(std::string(dir.Entry.Name), Expected(rs.back().name));
  }
  // Closing in the middle of a walk releases it too.
  ArchiveDirectory dir{};
  const std::string path =
      WriteArchive(folder, "m.zip", Build(ThreeRecords()).bytes);
  ASSERT_EQ(zipread::OpenArchiveDirectory(path.c_str(), dir), 0);
  ASSERT_EQ(zipread::NextArchiveEntry(dir), 0);
  zipread::CloseArchiveDirectory(dir);
  EXPECT_EQ(dir.Buffer, nullptr);
  EXPECT_EQ(zipread::NextArchiveEntry(dir), -2);
  // A zero-filled directory that was never opened reads as closed.
  ArchiveDirectory never{};
  zipread::CloseArchiveDirectory(never);
  EXPECT_EQ(zipread::NextArchiveEntry(never), -2);
}

// ---- Malformed directories ------------------------------------------------

// Cut anywhere, an archive whose end record is its last 22 bytes loses
// that record: nothing is found, and nothing is read past the cut.
TEST(MalformedDirectory, TruncatedAnywhere) {
  const std::string folder = testsupport::Scratch("reader-truncated");
  const std::vector<Record> rs = ThreeRecords();
  Layout layout;
  layout.archiveComment = "0123456789";
  const Built b = Build(rs, layout);
  for (size_t length = 0; length < b.bytes.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    const Walk w =
        WalkArchive(WriteArchive(folder, "t.zip", b.bytes.substr(0, length)));
    if (length >= b.endRecord + 22) {
      // Only the comment was cut: the archive is whole.
      EXPECT_EQ(w.open, 0);
      ExpectEntries(w, rs, b, rs.size());
    } else {
      EXPECT_EQ(w.open, -1);
    }
    if (HasFailure()) break;
  }
}

// Bytes missing from the end of the directory. The directory's bytes run
// up to the end record's signature, so a record that now overlaps those
// 4 bytes still fits and comes out (with a mangled comment); one that
// reaches further ends the walk.
TEST(MalformedDirectory, DirectoryShortenedBeforeTheEndRecord) {
  const std::string folder = testsupport::Scratch("reader-shortened");
  const std::vector<Record> rs = ThreeRecords();
  const Built b = Build(rs);
  auto recordEnd = [&](size_t i) {
    return i + 1 == rs.size() ? b.endRecord : b.recordOffsets[i + 1];
  };
  for (uint32_t cut = 1; cut <= b.endRecord - b.recordOffsets[1]; ++cut) {
    SCOPED_TRACE("directory shortened by " + std::to_string(cut));
    std::string bytes = b.bytes;
    bytes.erase(b.endRecord - cut, cut);
    const Walk w = WalkArchive(WriteArchive(folder, "s.zip", bytes));
    const uint32_t left = b.endRecord - cut;  // directory bytes kept
    size_t fitting = 0;
    while (fitting < rs.size() && recordEnd(fitting) <= left + 4) ++fitting;
    size_t intact = 0;
    while (intact < rs.size() && recordEnd(intact) <= left) ++intact;
    if (fitting == 0) {
      EXPECT_EQ(w.open, 1);
    } else {
      EXPECT_EQ(w.open, 0);
      EXPECT_EQ(w.end, 1);
      EXPECT_EQ(w.entries.size(), fitting);
      ExpectPrefix(w, rs, b, intact);
    }
    if (HasFailure()) break;
  }
}

// Fields that point or reach outside the directory. Each case patches one
// well-formed archive of three records; `at` is a record (0..2) or -1 for
// the end record, `field` the offset in it.
TEST(MalformedDirectory, FieldsReachingOutside) {
  const std::string folder = testsupport::Scratch("reader-fields");
  const std::vector<Record> rs = ThreeRecords();
  const Built base = Build(rs);
  struct Case {
    const char* what;
    int at;
    size_t field;
    int width;
    uint32_t value;
    int32_t open;
    size_t entries;  // delivered when open is 0; the walk then ends with 1
    size_t intact;   // of which the first ones are unchanged records
  };
  const uint32_t size = static_cast<uint32_t>(base.bytes.size());
  // The name length that makes the third record end where the buffer of a
  // normal-mode directory ends: after the end record's signature.
  const uint32_t exact = static_cast<uint32_t>(
      base.endRecord + 4 - base.recordOffsets[2] - 46 - rs[2].comment.size());
  const Case cases[] = {
      {"first record's signature", 0, 2, 2, 0x0403, 1, 0, 0},
      {"second record's signature", 1, 3, 1, 0x07, 0, 1, 1},
      {"third record's signature is a local header's", 2, 2, 2, 0x0403, 0, 2,
       2},
      {"directory offset behind the end record", -1, EndDirectoryOffset, 4,
       base.endRecord + 1, 1, 0, 0},
      {"directory offset at the end of the file", -1, EndDirectoryOffset, 4,
       size, 1, 0, 0},
      {"directory offset past the end of the file", -1, EndDirectoryOffset, 4,
       size + 1000, 1, 0, 0},
      {"directory offset at 4 GiB - 1", -1, EndDirectoryOffset, 4, 0xFFFFFFFF,
       1, 0, 0},
      {"directory offset inside a local header", -1, EndDirectoryOffset, 4, 4,
       1, 0, 0},
      {"directory offset at the end record", -1, EndDirectoryOffset, 4,
       base.endRecord, 1, 0, 0},
      {"first name runs past the directory", 0, NameLength, 2, 0xFFFF, 1, 0, 0},
      {"second extra field runs past the directory", 1, ExtraLength, 2, 0xFFFF,
       0, 1, 1},
      {"third comment runs past the directory", 2, CommentLength, 2, 0xFFFF, 0,
       2, 2},
      {"all three lengths at their largest", 0, NameLength, -3, 0xFFFF, 1, 0,
       0},
      {"third name runs exactly to the end of the end signature", 2, NameLength,
       2, exact, 0, 3, 2},
      {"third name runs one byte past the end signature", 2, NameLength, 2,
       exact + 1, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = base.bytes;
    const size_t at =
        (c.at < 0 ? base.endRecord : base.recordOffsets[c.at]) + c.field;
    if (c.width == 4) ziptest::Patch32(bytes, at, c.value);
    if (c.width == 2) ziptest::Patch16(bytes, at, c.value);
    if (c.width == 1) bytes[at] = static_cast<char>(c.value);
    if (c.width == -3)
      for (int k = 0; k < 3; ++k) ziptest::Patch16(bytes, at + 2 * k, c.value);
    const Walk w = WalkArchive(WriteArchive(folder, "f.zip", bytes));
    EXPECT_EQ(w.open, c.open);
    EXPECT_TRUE(w.closedAfter);
    if (c.open == 0) {
      EXPECT_EQ(w.end, 1);
      EXPECT_EQ(w.entries.size(), c.entries);
      ExpectPrefix(w, rs, base, c.intact);
    }
  }
}

// An end record signature inside the archive comment is taken when it is
// the one nearest the end with 22 bytes behind it.
TEST(MalformedDirectory, EndRecordInsideTheComment) {
  const std::string folder = testsupport::Scratch("reader-fake-end");
  const std::vector<Record> rs = ThreeRecords();
  const Built plain = Build(rs);
  struct Case {
    const char* what;
    std::string comment;  // the fake's directory offset is patched below
    uint32_t fakeOffset;
    int32_t open;
    size_t entries;
  };
  const std::string fake = ziptest::EndRecord(1, 0, 0, 0);
  const Case cases[] = {
      {"fake with 21 bytes behind it is not taken", "xx" + fake.substr(0, 21),
       0, 0, 3},
      {"fake pointing at a local header", "xx" + fake + "yy", 0, 1, 0},
      {"fake pointing at the real directory", "xx" + fake,
       plain.directoryOffset, 0, 3},
      {"fake pointing past the file", fake, 0xFFFFFF00, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    layout.archiveComment = c.comment;
    Built b = Build(rs, layout);
    const size_t fakeAt = b.bytes.rfind(std::string("PK\x05\x06", 4));
    if (fakeAt != b.endRecord && fakeAt + 22 <= b.bytes.size())
      ziptest::Patch32(b.bytes, fakeAt + EndDirectoryOffset, c.fakeOffset);
    const Walk w = WalkArchive(WriteArchive(folder, "e.zip", b.bytes));
    EXPECT_EQ(w.open, c.open);
    if (c.open == 0) {
      EXPECT_EQ(w.end, 1);
      ExpectEntries(w, rs, b, c.entries);
    }
  }
}

// Windowed mode: a record with a field of 65535 bytes (legal, longer than
// the first window read) is read whole and the walk goes on behind it,
// here in the middle of later records; a record reaching past the end of
// the file, and a walk that meets the end of the file with fewer than 46
// bytes left and no end record at a record boundary.
TEST(MalformedDirectory, WindowedRecordsThatDoNotFit) {
  const std::string folder = testsupport::Scratch("reader-window-bad");
  std::vector<Record> rs;
  for (int i = 0; i < 1000; ++i)
    rs.push_back(Named(std::string(60, static_cast<char>('a' + i % 26))));
  const Built base = Build(rs);
  ASSERT_GE(base.endRecord - base.directoryOffset, 64000u);
  struct Case {
    const char* what;
    size_t record;
    size_t field;
    uint32_t value;
    size_t entries;
  };
  const uint32_t toEnd =
      static_cast<uint32_t>(base.bytes.size() - base.recordOffsets[999]);
  const Case cases[] = {
      {"a record with a 65535-byte comment", 100, CommentLength, 0xFFFF, 101},
      {"the first record with a 65535-byte extra field", 0, ExtraLength, 0xFFFF,
       1},
      {"the last record runs past the end of the file", 999, CommentLength,
       toEnd - 46 - 60 + 1, 999},
      {"the last record ends 10 bytes before the end of the file", 999,
       CommentLength, toEnd - 46 - 60 - 10, 1000},
      {"the last record ends exactly at the end of the file", 999,
       CommentLength, toEnd - 46 - 60, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = base.bytes;
    ziptest::Patch16(bytes, base.recordOffsets[c.record] + c.field, c.value);
    const Walk w = WalkArchive(WriteArchive(folder, "b.zip", bytes));
    if (c.entries == 0) {
      EXPECT_EQ(w.open, 1);
      continue;
    }
    EXPECT_EQ(w.open, 0);
    EXPECT_EQ(w.end, 1);
    ExpectEntries(w, rs, base, c.entries);
  }
}

// ---- What the walk tells besides the entries
// ---------------------------------

// One walk with the options a caller can set, and the counts it left.
struct Counted {
  Walk walk;
  uint64_t declared = 0;
  uint64_t read = 0;
  int64_t shift = 0;
};

Counted WalkCounted(const std::string& path, bool findShift) {
  Counted c;
  ArchiveDirectory dir{};
  dir.FindShift = findShift;
  c.walk.open = zipread::OpenArchiveDirectory(path.c_str(), dir);
  if (c.walk.open == 0) {
    do c.walk.entries.push_back(dir.Entry);
    while ((c.walk.end = zipread::NextArchiveEntry(dir)) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
  c.declared = dir.EntriesDeclared;
  c.read = dir.EntriesRead;
  c.shift = dir.Shift;
  return c;
}

// A broken record signature ends the walk, but the entries the end record
// counts beyond it are known to be missing; data in front of an archive
// whose offsets count from the archive's start is looked past only when
// the caller asks (the installer does not), and then every offset moves.
TEST(DirectoryWalk, UnreadEntriesAndDataInFront) {
  const std::string folder = testsupport::Scratch("reader-counts");
  const std::vector<Record> rs = ThreeRecords();
  const Built sound = Build(rs);
  std::string broken = sound.bytes;
  broken[sound.recordOffsets[1] + 3] = 0x7F;
  const Counted b = WalkCounted(WriteArchive(folder, "b.zip", broken), false);
  EXPECT_EQ(b.walk.entries.size(), 1u);
  EXPECT_EQ(b.declared, 3u);
  EXPECT_EQ(b.read, 1u);

  Layout front;
  front.prefix = std::string(1234, 'S');
  front.absoluteOffsets = false;
  const Built shifted = Build(rs, front);
  const std::string path = WriteArchive(folder, "s.zip", shifted.bytes);
  const Counted plain = WalkCounted(path, false);
  EXPECT_EQ(plain.walk.open, 1);
  EXPECT_EQ(plain.declared, 3u);
  EXPECT_EQ(plain.read, 0u);
  const Counted found = WalkCounted(path, true);
  ASSERT_EQ(found.walk.open, 0);
  EXPECT_EQ(found.shift, 1234);
  ASSERT_EQ(found.walk.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found.walk.entries[i].LocalHeaderOffset64,
              shifted.localOffsets[i] + 1234u);
    EXPECT_EQ(found.walk.entries[i].LocalHeaderOffset,
              shifted.localOffsets[i] + 1234u);
  }
  // Offsets that already count the data in front need no shift.
  Layout adjusted;
  adjusted.prefix = front.prefix;
  const Counted none = WalkCounted(
      WriteArchive(folder, "a.zip", Build(rs, adjusted).bytes), true);
  EXPECT_EQ(none.shift, 0);
  EXPECT_EQ(none.walk.entries.size(), 3u);
}

// Names longer than 259 characters are marked as cut, whatever their last
// kept character; a name of exactly 259, or one ended early by a NUL, is
// whole. A Zip64 block gives the fields stored as 0xFFFFFFFF, in its order,
// and leaves the others as stored.
TEST(DirectoryWalk, CutNamesAndZip64Fields) {
  const std::string folder = testsupport::Scratch("reader-cut-zip64");
  std::vector<Record> rs = {
      Named(std::string(258, 'a') + "/b.txt"), Named(std::string(259, 'c')),
      Named(std::string(10, 'd') + '\0' + std::string(300, 'e')),
      Named("wide")};
  Record& wide = rs[3];
  wide.uncompressed = 0xFFFFFFFF;
  wide.compressed = 77;
  std::string block;
  ziptest::Put16(block, 0x0001);
  ziptest::Put16(block, 8);
  block += std::string("\x00\x00\x00\x00\x05\x00\x00\x00", 8);  // 5 << 32
  wide.centralExtra = std::string("\xFE\xCA\x01\x00z", 5) + block;
  const Built b = Build(rs);
  const Walk w = WalkArchive(WriteArchive(folder, "c.zip", b.bytes));
  ASSERT_EQ(w.entries.size(), 4u);
  EXPECT_TRUE(w.entries[0].NameCut);
  EXPECT_EQ(std::string(w.entries[0].Name).back(), '\\');
  EXPECT_FALSE(w.entries[1].NameCut);
  EXPECT_FALSE(w.entries[2].NameCut);
  EXPECT_FALSE(w.entries[3].NameCut);
  EXPECT_FALSE(w.entries[0].Zip64);
  EXPECT_TRUE(w.entries[3].Zip64);
  EXPECT_EQ(w.entries[3].UncompressedSize64, uint64_t{5} << 32);
  EXPECT_EQ(w.entries[3].CompressedSize64, 77u);
  EXPECT_EQ(w.entries[3].LocalHeaderOffset64, b.localOffsets[3]);
}

// ---- IsArchive --------------------------------------------------------------

// An MS-DOS header whose page counts make the image `image` bytes long.
std::string DosImage(uint32_t image, uint32_t fileBytes) {
  std::string s("MZ", 2);
  ziptest::Put16(s, image % 512);
  ziptest::Put16(s, (image + 511) / 512);
  s.resize(fileBytes, '\0');
  return s;
}

TEST(IsArchive, TellsArchivesFromOtherFiles) {
  const std::string folder = testsupport::Scratch("reader-isarchive");
  const std::string local("PK\x03\x04", 4);
  const std::string zip = Build(ThreeRecords()).bytes;
  // Bytes 4 and 5 of the header are the page count: 4 pages, last page
  // full, so byte 4 is 0x04, the byte a probe that looked at a stale
  // buffer would take for the fourth signature byte.
  std::string stale("MZ\x00\x00\x04\x00", 6);
  stale.resize(2048, 'z');
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    bool archive;
  };
  const Case cases[] = {
      {"archive", "plain.zip", zip, true},
      {"archive, name without any '.'", "plainzip", zip, false},
      {"a '.' in a folder's name is enough", "dotted.d/inner", zip, true},
      {"exactly 10 bytes with the signature", "ten.zip", local + "123456",
       true},
      {"9 bytes with the signature", "nine.zip", local + "12345", false},
      {"an end record first", "end.zip", ziptest::EndRecord(0, 0, 0, 0), false},
      {"text", "text.txt", "just some text here", false},
      {"empty", "empty.zip", "", false},
      {"image followed directly by an archive", "direct.exe",
       DosImage(1000, 1000) + zip, true},
      {"image of whole pages followed by an archive", "pages.exe",
       DosImage(1024, 1024) + zip, true},
      {"archive one byte after the image", "onebyte.exe",
       DosImage(700, 700) + "X" + zip, true},
      {"archive two bytes after the image", "twobytes.exe",
       DosImage(700, 700) + "XY" + zip, false},
      {"image with nothing after it", "bare.exe", DosImage(700, 700), false},
      {"image ending past the end of the file", "short.exe",
       DosImage(5000, 700) + zip, false},
      {"only 4 bytes after the image, a signature", "four.exe",
       DosImage(700, 700) + local, true},
      {"only 4 bytes after the image, the signature one byte late", "stale.exe",
       stale + std::string("xPK\x03", 4), false},
      {"3 bytes after the image", "three.exe",
       DosImage(700, 700) + local.substr(0, 3), false},
      {"page count 0: the image ends before the file starts", "zero.exe",
       std::string("MZ\x10\x00\x00\x00", 6) + zip, false},
      {"page count 0, last page empty: ends at 0", "zero2.exe",
       std::string("MZ\x00\x00\x00\x00", 6) + zip, false},
      {"'MZ' and a 5-byte header", "tiny.exe", std::string("MZ\x00\x00\x01", 5),
       false},
      {"'MZ' alone", "mz.exe", "MZ", false},
  };
  // Names relative to the test's folder, so that no '.' elsewhere in the
  // build's path plays a part.
  const std::string saved = platform::CurrentFolder();
  ASSERT_EQ(platform::EnterFolder(folder.c_str()), 0u);
  platform::CreateOneFolder("dotted.d");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.name;
    for (char& ch : name)
      if (ch == '/') ch = testsupport::kSep;
    ASSERT_TRUE(testsupport::WriteAll(name, c.bytes));
    EXPECT_EQ(zipread::IsArchive(c.name), c.archive);
  }
  EXPECT_FALSE(zipread::IsArchive("missing.zip"));
  EXPECT_FALSE(zipread::IsArchive(""));
  platform::EnterFolder(saved.c_str());
}

// A folder is never an archive, and asking makes it the current folder,
// with or without a trailing '\'.
TEST(IsArchive, FolderBecomesTheCurrentFolder) {
  const std::string saved = platform::CurrentFolder();
  const std::string root = testsupport::Scratch("reader-folder");
  const std::string folder = root + "folder.zip";
  platform::CreateOneFolder(folder.c_str());
  ASSERT_EQ(platform::EnterFolder(folder.c_str()), 0u);
  const std::string inside = platform::CurrentFolder();
  for (const char* trailing : {"", "\\"}) {
    SCOPED_TRACE(trailing);
    platform::EnterFolder(saved.c_str());
    EXPECT_FALSE(zipread::IsArchive((folder + trailing).c_str()));
    EXPECT_EQ(platform::CurrentFolder(), inside);
  }
  platform::EnterFolder(saved.c_str());
}

// A path of 260 characters or more does not fit the reader's buffer: it is
// refused without being copied, while one of 259 is read.
TEST(IsArchive, PathLengthLimit) {
  const std::string root = testsupport::Scratch("reader-longpath");
  std::string folder = root;
  while (folder.size() < 200) {
    folder += "dddddddddddddddddddd";
    folder += testsupport::kSep;
    platform::CreateOneFolder(folder.c_str());
  }
  const std::string zip = Build(ThreeRecords()).bytes;
#ifdef _WIN32
  // The system's own path limit would refuse the longer files.
  const size_t lengths[] = {259};
#else
  const size_t lengths[] = {259, 260, 300};
#endif
  for (size_t length : lengths) {
    if (length < folder.size() + 5) continue;  // build tree too deep
    SCOPED_TRACE(length);
    const std::string path =
        folder + std::string(length - folder.size() - 4, 'f') + ".zip";
    ASSERT_EQ(path.size(), length);
    ASSERT_TRUE(testsupport::WriteAll(path, zip));
    EXPECT_EQ(zipread::IsArchive(path.c_str()), length < 260);
  }
  // Far longer than any buffer: refused at once.
  const std::string huge(5000, 'x');
  EXPECT_FALSE(zipread::IsArchive((huge + ".zip").c_str()));
}

#ifndef _WIN32
// A read or a seek that fails, at each of the reader's calls in turn: in
// the search for the end record or the first fill of the directory, the
// open gives -1; in a refill of the window, the walk ends with 1 after the
// entries read so far, the buffer released; and a failed first read makes
// IsArchive say no.
TEST(ZipReadFaults, EachFailedReadOrSeekEndsTheWalkWithItsCode) {
  std::vector<Record> records;
  for (int i = 0; i < 4000; ++i) {
    Record r;
    r.name = "entry-" + std::to_string(i) + std::string(40, 'n') + ".txt";
    records.push_back(r);
  }
  const std::string path = WriteArchive(testsupport::Scratch("zipread_faults"),
                                        "big.zip", Build(records).bytes);

  platform::host::FailRead(0, 0);
  ASSERT_TRUE(zipread::IsArchive(path.c_str()));
  platform::host::FailRead(0, 0);
  ArchiveDirectory dir{};
  ASSERT_EQ(zipread::OpenArchiveDirectory(path.c_str(), dir), 0);
  const int callsToOpen = platform::host::ReadsSinceFailRead();
  // The reads after the open, and how many entries had come out before each.
  std::vector<size_t> entriesBeforeRefill;
  size_t entries = 1;
  int calls = callsToOpen;
  while (zipread::NextArchiveEntry(dir) == 0) {
    for (; calls < platform::host::ReadsSinceFailRead(); ++calls)
      entriesBeforeRefill.push_back(entries);
    ++entries;
  }
  zipread::CloseArchiveDirectory(dir);
  ASSERT_EQ(entries, records.size());
  ASSERT_FALSE(entriesBeforeRefill.empty()) << "the window was never refilled";

  const int total = callsToOpen + static_cast<int>(entriesBeforeRefill.size());
  for (int nth = 1; nth <= total; ++nth) {
    SCOPED_TRACE("failing call " + std::to_string(nth) + " of " +
                 std::to_string(total));
    platform::host::FailRead(nth, platform::ErrorReadFault);
    const Walk w = WalkArchive(path);
    if (nth <= callsToOpen) {
      EXPECT_EQ(w.open, -1);
    } else {
      EXPECT_EQ(w.open, 0);
      EXPECT_EQ(w.end, 1);
      EXPECT_EQ(w.entries.size(), entriesBeforeRefill[nth - callsToOpen - 1]);
      EXPECT_TRUE(w.closedAfter);
    }
  }
  platform::host::FailRead(1, platform::ErrorReadFault);
  EXPECT_FALSE(zipread::IsArchive(path.c_str()));
  platform::host::FailRead(0, 0);
}
#endif

}  // namespace
