// agreement_test.cpp: `unpack --list` against Python's zipfile, an
// independent reader, on real archives.
//
// Crafted bytes show the rules; only real archives show that the reader
// reads what real tools write. Every archive of the shared corpus and every
// archive that zip, Python, 7-Zip and jar make here must list the same
// entries, field for field and in directory order, as zipfile lists them
// with the installer's rules applied (zipfile_listing.py). Where the two
// readers part on a corpus archive, the table below says how and why.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// One archive's listing, from either reader.
struct Listing {
  std::string isArchive;             // unpack only
  std::string open;                  // unpack only
  std::string end;                   // unpack only
  int status = -1;                   // unpack only: exit status
  std::string python;                // zipfile only: "ok" or "error ..."
  long shift = 0;                    // zipfile only
  bool zip64 = false;                // zipfile only: 64-bit extra fields seen
  std::vector<std::string> entries;  // entry lines, as printed
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// "key\tvalue..." split once.
std::pair<std::string, std::string> Field(const std::string& line) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return {line, ""};
  return {line.substr(0, tab), line.substr(tab + 1)};
}

Listing Unpack(const std::string& archive) {
  Listing l;
  // A sanitizer report ends the tool with a nonzero status.
  const std::string out =
      Capture(Quote(ORV_UNPACK) + " --list " + Quote(archive), &l.status);
  for (const std::string& line : Lines(out)) {
    const auto [key, value] = Field(line);
    if (key == "is_archive") l.isArchive = value;
    if (key == "open") l.open = value;
    if (key == "end") l.end = value;
    if (key == "entry") l.entries.push_back(line);
  }
  return l;
}

// Python's listing of many archives at once (one interpreter start),
// keyed by the path given.
std::map<std::string, Listing> Zipfile(const std::vector<std::string>& paths,
                                       const std::string& folder) {
  std::string command =
      "cd " + Quote(folder) + " && python3 " +
      Quote(std::string(ORV_SOURCE_DIR) + "/tests/reader/zipfile_listing.py");
  for (const std::string& p : paths) command += " " + Quote(p);
  std::map<std::string, Listing> all;
  Listing* current = nullptr;
  for (const std::string& line : Lines(Capture(command))) {
    const auto [key, value] = Field(line);
    if (key == "archive") current = &all[value];
    if (current == nullptr) continue;
    if (key == "python") current->python = value;
    if (key == "shift") current->shift = std::atol(value.c_str());
    if (key == "zip64") current->zip64 = true;
    if (key == "entry") current->entries.push_back(line);
  }
  return all;
}

bool HavePython() {
  return Capture("python3 -c 'import zipfile; print(1)' 2>/dev/null") == "1\n";
}

// The two listings agree entry for entry; an archive without entries must
// leave the reader with nothing to walk.
void ExpectSameEntries(const Listing& ours, const Listing& python) {
  ASSERT_EQ(python.python, "ok");
  EXPECT_EQ(python.shift, 0);
  if (python.entries.empty()) {
    EXPECT_TRUE(ours.open == "1" || ours.open == "-2") << ours.open;
    return;
  }
  EXPECT_EQ(ours.open, "0");
  EXPECT_EQ(ours.end, "1");
  ASSERT_EQ(ours.entries.size(), python.entries.size());
  for (size_t i = 0; i < ours.entries.size(); ++i)
    EXPECT_EQ(ours.entries[i], python.entries[i]) << "entry " << i;
}

// Where the reader and zipfile part on a corpus archive.
enum class Outcome {
  Same,  // same entries; only IsArchive's answer is worth a note
  Own,   // the reader's own result, given here; zipfile's differs
};

struct Difference {
  const char* file;
  Outcome outcome;
  int open;               // Own: what opening gives
  size_t entries;         // Own: how many entries the walk delivers
  const char* isArchive;  // "" when not checked, else "0" or "1"
  const char* why;
};

const Difference kDifferences[] = {
    // Data in front of the archive with offsets counted from the archive's
    // start: zipfile moves every offset by the size of that data, the
    // reader takes the stored offsets as file positions, finds foreign
    // bytes where the directory should start, and lists nothing.
    {"commons-compress-odd/COMPRESS-621.zip", Outcome::Own, 1, 0, "0",
     "15 bytes in front, offsets relative to the archive"},
    {"go-archive-zip/test-prefix.zip", Outcome::Own, 1, 0, "0",
     "43 bytes in front, offsets relative to the archive"},
    {"libarchive/test_read_format_zip_padded1.zip", Outcome::Own, 1, 0, "0",
     "89 bytes in front, offsets relative to the archive"},
    {"libarchive/test_read_format_zip_padded3.zip", Outcome::Own, 1, 0, "0",
     "89 bytes in front and 189 behind, offsets relative to the archive"},
    {"libarchive/test_read_format_zip_sfx.exe", Outcome::Own, 1, 0, "0",
     "an executable with the archive behind it, offsets relative to the "
     "archive"},
    {"rust-zip-odd/zip64_demo.zip", Outcome::Own, 1, 0, "0",
     "14 bytes in front, offsets relative to the archive"},
    {"rust-zip-odd/invalid_cde_number_of_files_allocation_smaller_offset.zip",
     Outcome::Own, 1, 0, "",
     "zipfile moves the directory by 190 bytes and "
     "finds it empty; the stored offset holds no record either"},
    // The stored directory offset is wrong; zipfile recomputes it from the
    // directory's stored size, the reader does not use that size.
    {"commons-compress-odd/bla-stored-dd.zip", Outcome::Own, 1, 0, "1",
     "directory offset 16 bytes short of the directory"},
    {"commons-compress-odd/bla-stored-dd-contradicts-actualsize.zip",
     Outcome::Own, 1, 0, "1", "directory offset 17 bytes short"},
    {"commons-compress-odd/bla-stored-dd-nosig.zip", Outcome::Own, 1, 0, "1",
     "directory offset 12 bytes short"},
    {"commons-compress-odd/bla-stored-dd-sizes-differ.zip", Outcome::Own, 1, 0,
     "1", "directory offset 16 bytes short"},
    {"go-archive-zip/test-badbase.zip", Outcome::Own, 0, 2, "1",
     "the stored directory size is 78 bytes short: zipfile shifts the "
     "directory by 78 and starts at the second record; the reader ignores "
     "the size and walks both records from the stored offset"},
    {"go-archive-zip/test-baddirsz.zip", Outcome::Own, 0, 2, "1",
     "wrong directory size: zipfile refuses the archive, the reader does "
     "not use the size and lists both entries"},
    // zipfile refuses archives whose directory the reader walks.
    {"rust-zip-odd/extended_timestamp_bad.zip", Outcome::Own, 0, 2, "1",
     "zipfile refuses a corrupt extra field; the reader skips extra fields"},
    {"rust-zip-odd/zip64_magic_in_filename_3.zip", Outcome::Own, 0, 2, "1",
     "zipfile takes a zip64 locator signature inside a name for a "
     "multi-disk archive; the reader never looks for one"},
    // Executables whose archive follows the whole program, not the MS-DOS
    // image: the entries agree, but IsArchive does not see an archive.
    {"exe-with-zip/hellojs.com", Outcome::Same, 0, 0, "0",
     "archive at 294912, behind the program rather than the MS-DOS image"},
    {"node-stream-zip/ok_sfx.exe", Outcome::Same, 0, 0, "0",
     "archive at 141824, behind the program rather than the MS-DOS image"},
};

// The tool's own contract: usage errors give 2, a file that is no archive
// still gives a complete listing, and --help documents every line kind.
TEST(UnpackTool, ExitStatusAndHelp) {
  const std::string tool = Quote(ORV_UNPACK);
  int status = -1;
  for (const char* args :
       {"", " --list", " --lister x", " --list a b", " --help extra"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Capture(tool + args + " 2>/dev/null", &status), "");
    EXPECT_EQ(status, 2);
  }
  const std::string folder = testsupport::Scratch("reader-tool");
  EXPECT_EQ(Capture(tool + " --list " + Quote(folder + "missing.zip"), &status),
            "is_archive\t0\nopen\t-1\n");
  EXPECT_EQ(status, 0);
  const std::string help = Capture(tool + " --help", &status);
  EXPECT_EQ(status, 0);
  for (const char* word : {"is_archive", "open", "entry", "end", "%HH"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// Archives made here by zip, Python, 7-Zip and jar (make_archives.py
// writes them and says which answers each must give).
TEST(ZipfileAgreement, ToolMadeArchives) {
  if (!HavePython()) GTEST_SKIP() << "python3 with zipfile is not installed";
  const std::string folder = testsupport::Scratch("reader-made");
  const std::string made = Capture(
      "python3 " +
      Quote(std::string(ORV_SOURCE_DIR) + "/tests/reader/make_archives.py") +
      " " + Quote(folder) + " 2>&1");
  ASSERT_EQ(made, "");
  bool ok = false;
  const std::string table = testsupport::ReadAll(folder + "archives.tsv", &ok);
  ASSERT_TRUE(ok);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> oracles;
  for (const std::string& line : Lines(table)) {
    std::vector<std::string> row;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) row.push_back(f);
    ASSERT_EQ(row.size(), 5u) << line;
    rows.push_back(row);
    oracles.push_back(row[1]);
  }
  // The archives every machine of the project can make.
  ASSERT_GE(rows.size(), 10u);
  const std::map<std::string, Listing> python = Zipfile(oracles, folder);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + ": " + row[4]);
    const Listing ours = Unpack(folder + row[0]);
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(ours.isArchive, row[2]);
    EXPECT_EQ(ours.open, row[3]);
    ASSERT_EQ(python.count(row[1]), 1u);
    ExpectSameEntries(ours, python.at(row[1]));
  }
}

// Every file of the shared corpus, archive or not.
TEST(ZipfileAgreement, Corpus) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus is not present";
  if (!HavePython()) GTEST_SKIP() << "python3 with zipfile is not installed";
  bool ok = false;
  const std::string manifest =
      testsupport::ReadAll(corpus + "/manifest.tsv", &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> files;
  for (const std::string& line : Lines(manifest)) {
    const std::string file = Field(line).first;
    if (file != "file" && !file.empty()) files.push_back(file);
  }
  ASSERT_GT(files.size(), 100u);
  std::map<std::string, const Difference*> differences;
  for (const Difference& d : kDifferences) differences[d.file] = &d;
  const std::map<std::string, Listing> python = Zipfile(files, corpus);

  size_t agreed = 0;
  std::set<std::string> seen;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Listing ours = Unpack(corpus + "/" + file);
    ASSERT_EQ(ours.status, 0) << "unpack failed";
    ASSERT_EQ(python.count(file), 1u);
    const Listing& theirs = python.at(file);
    const auto d = differences.find(file);
    if (d == differences.end()) {
      if (theirs.python == "ok") {
        ExpectSameEntries(ours, theirs);
        agreed += theirs.entries.empty() ? 0 : 1;
      } else {
        // Neither reader finds entries: not an archive, or broken.
        EXPECT_NE(ours.open, "0") << "zipfile: " << theirs.python;
      }
      continue;
    }
    const Difference& diff = *d->second;
    seen.insert(file);
    SCOPED_TRACE(diff.why);
    if (*diff.isArchive) {
      EXPECT_EQ(ours.isArchive, diff.isArchive);
    }
    if (diff.outcome == Outcome::Same) {
      ExpectSameEntries(ours, theirs);
    } else {
      EXPECT_EQ(ours.open, std::to_string(diff.open));
      EXPECT_EQ(ours.entries.size(), diff.entries);
      if (diff.open == 0) {
        EXPECT_EQ(ours.end, "1");
      }
    }
  }
  // Each listed difference is a corpus file; a stale row is a fault too.
  for (const Difference& d : kDifferences)
    EXPECT_EQ(seen.count(d.file), 1u) << d.file << " is not in the corpus";
  // Most of the corpus are plain archives that must simply agree.
  EXPECT_GT(agreed, 200u);
}

}  // namespace
