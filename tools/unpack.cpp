// unpack.cpp: the engine on the command line. Lists a ZIP archive's
// central directory in a stable line format for tests and comparisons
// (--list), extracts it under a folder the way the installer does, and for
// people: a listing (-l), a test of every entry (-t) and a copy of entries
// to standard output (-p), with names decoded from their code page.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"
#endif

#include <new>
#include <string>
#include <vector>

#include "archive/ArchiveInstall.h"
#include "archive/Overlaps.h"
#include "archive/SafeNames.h"
#include "archive/ZipRead.h"
#include "orv_version.h"
#include "platform/platform.h"
#include "tools/codepage.h"
#include "tools/help.h"
#include "tools/name_escape.h"
#include "tools/archive_file.h"
#include "tools/progress.h"
#include "tools/unix_attributes.h"
#include "tools/unix_links.h"
#include "tools/wildcard.h"
#include "unzip/unzip.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitOutput = 1;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// A listing cut short by a full disk or a closed pipe must not pass for a
// complete one.
int Finish() {
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk : ExitOutput;
}

// Writes a name so that it can neither split the line nor the fields.
void PrintName(const char* name) {
  std::fputs(nameescape::Visible(name, true).c_str(), stdout);
}

void PrintEntry(const packdefs::ArchiveEntry& e) {
  std::printf("entry\t");
  PrintName(e.Name);
  std::printf("\t%u\t%04x\t%08x\t%llu\t%llu\t%llu\t%08x\t%02x\n",
              unsigned{e.Method}, unsigned{e.Flags}, unsigned{e.Crc},
              static_cast<unsigned long long>(e.CompressedSize64),
              static_cast<unsigned long long>(e.UncompressedSize64),
              static_cast<unsigned long long>(e.LocalHeaderOffset64),
              unsigned{e.ModifiedTime}, unsigned{e.Attributes});
}

// unpack --list ARCHIVE
// moved: looks past data in front of the archive, as the other modes do,
// instead of the installer's reading.
int ListMode(const char* archive, bool moved) {
  std::printf("is_archive\t%d\n", zipread::IsArchive(archive) ? 1 : 0);
  packdefs::ArchiveDirectory dir{};
  dir.FindShift = moved;
  const int32_t opened = zipread::OpenArchiveDirectory(archive, dir);
  std::printf("open\t%d\n", static_cast<int>(opened));
  if (moved) std::printf("shift\t%lld\n", static_cast<long long>(dir.Shift));
  if (opened == 0) {
    int32_t result = 0;
    do {
      PrintEntry(dir.Entry);
      result = zipread::NextArchiveEntry(dir);
    } while (result == 0);
    std::printf("end\t%d\n", static_cast<int>(result));
  }
  zipread::CloseArchiveDirectory(dir);
  return Finish();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// An absolute path in Windows form ('\\' separators), with a trailing '\\'
// for a folder. The current folder is asked for in the platform's own form,
// which the engine's paths accept on both back ends.
std::string AbsoluteWindowsPath(const char* given, bool folder) {
  std::string path = given;
#ifndef _WIN32
  // A plain path, whatever its spelling: "V:/out" is a folder named "V:"
  // here, not one of the drives the tool maps for the engine.
  const bool rooted = path[0] == '/';
#else
  const bool rooted =
      IsSeparator(path[0]) ||
      (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]));
#endif
  if (!rooted) {
    std::string base = platform::CurrentFolder();
    if (!base.empty() && !IsSeparator(base.back())) base += '\\';
    path = base + path;
  }
  for (char& c : path)
    if (c == '/') c = '\\';
  if (folder && path.back() != '\\') path += '\\';
  return path;
}

// The archive's path as the engine gets it. The engine holds paths of at
// most 259 characters; on the host the archive's folder becomes a drive,
// so that only the file's own name counts.
std::string EngineArchivePath(const std::string& given) {
  std::string absolute = AbsoluteWindowsPath(given.c_str(), false);
#ifndef _WIN32
  const size_t cut = absolute.find_last_of('\\');
  if (cut != std::string::npos && cut > 0) {
    const std::string folder = absolute.substr(0, cut);
    platform::host::MapDrive('V', platform::host::ToHostPath(folder.c_str()));
    std::string path = "V:\\" + absolute.substr(cut + 1);
    // An entry may bear the archive's own name and replace it: the engine,
    // which opens the archive again for every entry, still reads this one.
    platform::host::HoldOpen(path.c_str());
    return path;
  }
#endif
  return absolute;
}

// ---- The command line --------------------------------------------------

enum class Mode { Extract, Test, People, Pipe };

struct Options {
  Mode mode = Mode::Extract;
  bool verbose = false;  // -v: the result line of every entry
  bool quiet = false;    // -q: no progress, no line for sound entries
  bool keep = false;     // -n: an existing file is kept
  int codePage = codepage::DefaultCodePage;
  std::string archive;
  std::string archiveHere;  // the archive's path from the starting folder
  std::string folder;
  std::vector<std::string> patterns;
  std::vector<std::string> excluded;  // -x: entries left out
};

int Usage(const char* why = nullptr) {
  // Nothing more to say if stderr cannot be written.
  if (why != nullptr)
    static_cast<void>(std::fprintf(stderr, "unpack: %s\n", why));
  static_cast<void>(std::fputs(help::kUsage, stderr));
  return ExitUsage;
}

// False (after a message) on anything it cannot make sense of.
// -O's value: "CP866", "cp866" and "866" all name code page 866.
bool ParseCodePage(std::string value, Options& o, std::string& why) {
  if (value.size() > 2 && (value[0] == 'c' || value[0] == 'C') &&
      (value[1] == 'p' || value[1] == 'P'))
    value = value.substr(2);
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' ||
      !codepage::IsSupported(static_cast<int>(number))) {
    why = "unknown code page '" + value +
          "' (known: " + codepage::SupportedList() + ")";
    return false;
  }
  o.codePage = static_cast<int>(number);
  return true;
}

// The operands once the options are read: the archive, the folder when -d
// did not give it, the patterns; and the options that only extraction takes.
bool PlaceOperands(const std::vector<std::string>& operands, bool folderGiven,
                   Options& o, std::string& why) {
  if (operands.empty()) {
    why = "an archive is needed";
    return false;
  }
  if (o.verbose && o.mode != Mode::Extract) {
    why = "-v goes with extraction only";
    return false;
  }
  if (o.keep && o.mode != Mode::Extract) {
    why = "-n goes with extraction only";
    return false;
  }
  if (folderGiven && o.mode != Mode::Extract) {
    why = "-d goes with extraction only";
    return false;
  }
  o.archive = operands[0];
  size_t first = 1;  // the first PATTERN
  if (o.mode == Mode::Extract && !folderGiven) {
    // Without -d, a second operand is the folder, as it always was; with
    // the archive alone, the current folder.
    o.folder = operands.size() > 1 ? operands[1] : ".";
    first = operands.size() > 1 ? 2 : 1;
  }
  o.patterns.assign(operands.begin() + static_cast<long>(first),
                    operands.end());
  for (const std::string& s : operands)
    if (s.empty()) {
      why = "an empty name was given";
      return false;
    }
  bool empty = o.mode == Mode::Extract && o.folder.empty();
  for (const std::string& s : o.excluded) empty = empty || s.empty();
  if (empty) {
    why = "an empty name was given";
    return false;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& why) {
  bool modeGiven = false;
  bool optionsDone = false;
  bool folderGiven = false;  // by -d
  bool excluding = false;    // operands after -x are patterns to leave out
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsDone || arg.size() < 2 || arg[0] != '-') {
      (excluding ? o.excluded : operands).push_back(arg);
      continue;
    }
    excluding = false;
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    // Single-letter options may be grouped ("-tq"); -O and -d take the
    // rest of their word or the next one.
    for (size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      Mode mode;
      switch (letter) {
        case 'v': o.verbose = true; continue;
        case 'q': o.quiet = true; continue;
        case 'n': o.keep = true; continue;
        case 'x': excluding = true; continue;
        case 't': mode = Mode::Test; break;
        case 'l': mode = Mode::People; break;
        case 'p': mode = Mode::Pipe; break;
        case 'd':
        case 'O': {
          std::string value = arg.substr(k + 1);
          if (value.empty()) {
            if (i + 1 >= argc) {
              why =
                  letter == 'd' ? "-d needs a folder" : "-O needs a code page";
              return false;
            }
            value = argv[++i];
          }
          k = arg.size();
          if (letter == 'd') {
            o.folder = value;
            folderGiven = true;
            continue;
          }
          if (!ParseCodePage(value, o, why)) return false;
          continue;
        }
        default:
          why = "unknown option '-" + std::string(1, letter) + "'";
          return false;
      }
      if (modeGiven && o.mode != mode) {
        why = "-t, -l and -p cannot be combined";
        return false;
      }
      modeGiven = true;
      o.mode = mode;
    }
  }
  return PlaceOperands(operands, folderGiven, o, why);
}

// ---- Entries -------------------------------------------------------------

struct Entry {
  packdefs::ArchiveEntry stored;  // as the directory reader gives it
  std::string name;               // UTF-8, '\' separating
  bool isFolder = false;
  bool selected = true;   // matched a pattern, or none was given
  unixattr::Stored unix;  // maker, modes and extra field, for Linux
};

// What the directory walk found besides the entries.
struct WalkReport {
  int64_t shift = 0;    // data in front of the archive, offsets moved
  uint64_t unread = 0;  // entries the end record counts but the walk
                        // could not read
};

// What the walk of the archive given found; every mode reads it.
WalkReport g_walk;

// Says once that the offsets were moved, as other extractors do.
void SayShift(const std::string& given, int64_t shift) {
  if (shift == 0) return;
  std::fprintf(stderr,
               "unpack: warning: %s: %lld bytes in front of the archive "
               "(its offsets count from after them); offsets adjusted\n",
               nameescape::Visible(given).c_str(),
               static_cast<long long>(shift));
}

// Says how many entries the walk could not read; true when any.
bool SayUnread(const std::string& given, uint64_t unread) {
  if (unread == 0) return false;
  std::fprintf(stderr,
               "unpack: %s: %llu entr%s of the directory could not be read "
               "(damaged directory)\n",
               nameescape::Visible(given).c_str(),
               static_cast<unsigned long long>(unread),
               unread == 1 ? "y" : "ies");
  return true;
}

// Walks the directory, handing each entry to `take` as it comes: nothing
// of the directory is held beyond the current entry. False when the file
// is not an archive whose directory can be read. Data in front of the
// archive (a self-extractor's program, a script) is looked past, whatever
// it is.
template <typename Take>
bool WalkEntries(const std::string& archive, int codePage, WalkReport& walk,
                 Take take) {
  packdefs::ArchiveDirectory dir{};
  dir.FindShift = true;
  const int32_t result = zipread::OpenArchiveDirectory(archive.c_str(), dir);
  const bool opened = result == 0;
  walk.shift = dir.Shift;  // known from the opening on
  if (opened) {
    Entry e;
    do {
      e.stored = dir.Entry;
      e.unix = unixattr::StoredOf(dir.Entry);
      const bool utf8 =
          (e.stored.Flags & 0x0800) != 0 ||
          (unixattr::FromUnix(e.unix) && codepage::LooksUtf8(e.stored.Name));
      e.name = codepage::DecodeName(e.stored.Name, utf8, codePage);
      e.isFolder =
          !e.stored.NameCut && (e.name.empty() || e.name.back() == '\\');
      e.selected = true;
      take(e);
    } while (zipread::NextArchiveEntry(dir) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
  walk.unread = result >= 0 ? packdefs::EntriesUnread(dir) : 0;
  return opened || walk.unread > 0;
}

// The name as people read it on Linux, safe to print.
std::string Shown(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return nameescape::Visible(out);
}

// Which entries a walk takes: those the patterns select (all without
// patterns) and no -x pattern leaves out; and which patterns of either
// kind found an entry.
struct Selection {
  explicit Selection(const Options& o)
      : patterns(o.patterns),
        excluded(o.excluded),
        used(o.patterns.size(), false),
        usedOut(o.excluded.size(), false) {}

  void Mark(Entry& e) {
    e.selected = patterns.empty();
    for (size_t i = 0; i < patterns.size(); ++i)
      if (wildcard::Matches(patterns[i], e.name)) {
        e.selected = true;
        used[i] = true;
      }
    for (size_t i = 0; i < excluded.size(); ++i)
      if (wildcard::Matches(excluded[i], e.name)) {
        e.selected = false;
        usedOut[i] = true;
      }
  }

  // Says which patterns found none; true when all found one.
  bool SayUnused() const;

  const std::vector<std::string>& patterns;
  const std::vector<std::string>& excluded;
  std::vector<bool> used, usedOut;
};

bool Selection::SayUnused() const {
  bool all = true;
  for (size_t i = 0; i < excluded.size(); ++i)
    if (!usedOut[i]) {
      std::fprintf(stderr, "unpack: -x %s: no entry matches\n",
                   nameescape::Visible(excluded[i]).c_str());
      all = false;
    }
  for (size_t i = 0; i < patterns.size(); ++i)
    if (!used[i]) {
      std::fprintf(stderr, "unpack: %s: no entry matches\n",
                   nameescape::Visible(patterns[i]).c_str());
      all = false;
    }
  return all;
}

// Why the engine gave up on an entry, in words.
std::string Reason(packdefs::UnzipResult result, uint16_t method) {
  switch (result) {
    case packdefs::ResultOk: return "OK";
    case packdefs::ResultCrcError:
      return "CRC error: the data does not match its CRC-32";
    case packdefs::ResultWriteError: return "cannot write the file";
    case packdefs::ResultReadError:
      return "read error: the archive is cut short or unreadable";
    case packdefs::ResultBadArchive:
      return "bad archive: damaged header or compressed data";
    case packdefs::ResultAborted: return "stopped";
    case packdefs::ResultUnsupported:
      return "unsupported compression method " + std::to_string(method);
    case packdefs::ResultEncrypted: return "encrypted, not supported";
    case packdefs::ResultBusy: return "the engine is busy";
  }
  return "failed (" + std::to_string(static_cast<int>(result)) + ")";
}

bool NameIsSafe(const Entry& e) {
  return safenames::IsSafeEntryName(e.stored.Name) &&
         safenames::IsSafeEntryName(e.name.c_str());
}

// The reason given for an entry whose stored name had to be cut.
constexpr const char* kNameCut =
    "refused: its name is longer than 259 characters and would be cut";

// Runs the engine on one entry. Output goes to path, or to the sink the
// caller set; a progress line is drawn when the meter is on. An entry
// whose name was cut is refused (ResultWriteError) without running it.
packdefs::UnzipResult RunEngine(const std::string& archive, const Entry& e,
                                const std::string& path,
                                progress::Meter& meter) {
  if (e.stored.NameCut) return packdefs::ResultWriteError;
  meter.BeginEntry(Shown(e.name), e.stored.UncompressedSize64);
  // The engine holds the entry to what the directory says of it, as the
  // installer has it do; the offset in 64 bits wherever it had to be (a
  // Zip64 field, or data in front that moved it).
  const bool wide = e.stored.Zip64 ||
                    e.stored.LocalHeaderOffset64 != e.stored.LocalHeaderOffset;
  unzip::ExpectEntry({e.stored.CompressedSize64, e.stored.UncompressedSize64,
                      e.stored.Method, e.stored.Flags, nullptr, wide,
                      e.stored.LocalHeaderOffset64, e.stored.ModifiedTime});
  const packdefs::UnzipResult result =
      unzip::ExtractEntry(archive.c_str(), path.c_str(), 0,
                          e.stored.LocalHeaderOffset, meter.Window(), 0);
  meter.EndEntry();
  return result;
}

// Why an entry failed, in words.
std::string Why(const Entry& e, packdefs::UnzipResult result) {
  if (e.stored.NameCut && result == packdefs::ResultWriteError) return kNameCut;
  return Reason(result, e.stored.Method);
}

// Entries that claim the same bytes of the archive make the installer
// refuse it whole; so does every mode here, before anything is decoded.
// Each selected file entry then counts as failed with ResultBadArchive.
// The check has a walk of its own, which keeps where each entry lies and
// nothing else (16 bytes an entry); the mode then walks the directory
// again. *found tells whether the directory could be read at all, with
// or without entries (see WalkEntries), *entries how many it delivered.
bool RefusedForOverlaps(const std::string& archive, int codePage, bool* found,
                        uint64_t* entries) {
  std::vector<overlaps::EntrySpan> spans;
  *found = WalkEntries(archive, codePage, g_walk, [&spans](const Entry& e) {
    spans.push_back({e.stored.LocalHeaderOffset64, e.stored.CompressedSize64});
  });
  *entries = spans.size();
  return !spans.empty() && overlaps::EntriesOverlap(archive.c_str(), spans);
}

void SayRefused(const std::string& given, const char* consequence) {
  std::fprintf(stderr,
               "unpack: %s: refused: entries overlap (they share a local "
               "header or their data runs into each other); %s\n",
               nameescape::Visible(given).c_str(), consequence);
}

// A path the sink modes give the engine: on a drive no one maps, so that
// even without the sink nothing could be created under it.
constexpr const char* kNowhere = "Q:\\unpack-sink";

// The engine's reader may have moved the current folder: the archive is
// looked at again by the path it had from where the tool started.
void SayNotOpened(const Options& o) {
  std::fprintf(stderr, "unpack: %s: %s\n",
               nameescape::Visible(o.archive).c_str(),
               archivefile::WhyNotOpened(o.archiveHere).c_str());
}

// The path the file system knows for an engine path.
std::string HostPath(const std::string& enginePath) {
#ifndef _WIN32
  return platform::host::ToHostPath(enginePath.c_str());
#else
  return enginePath;
#endif
}

#ifndef _WIN32
// Makes the folder and its missing parents; a failure shows when the
// first entry is written.
void MakeHostFolders(const std::string& hostPath) {
  for (size_t at = hostPath.find('/', 1); at != std::string::npos;
       at = hostPath.find('/', at + 1))
    mkdir(hostPath.substr(0, at).c_str(), 0777);
  mkdir(hostPath.c_str(), 0777);
}
#endif

// The decoded bytes of the selected file entries: the whole work for the
// progress line.
uint64_t SelectedBytes(const Options& o, const std::string& archivePath) {
  Selection selection(o);
  uint64_t total = 0;
  WalkEntries(archivePath, o.codePage, g_walk, [&](Entry& e) {
    selection.Mark(e);
    if (e.selected && !e.isFolder) total += e.stored.UncompressedSize64;
  });
  return total;
}

// The progress line shows the whole work, which takes a walk of its own:
// done only where the line is shown.
void SetWorkTotal(progress::Meter& meter, const Options& o,
                  const std::string& archivePath) {
  if (meter.Window() != 0) meter.SetTotal(SelectedBytes(o, archivePath));
}

// ---- unpack -t / -p -----------------------------------------------------

// The first walk of -t, -p and extraction: the overlap check. False,
// after saying so, when there is nothing to work on.
bool FirstWalk(const Options& o, const std::string& archivePath,
               bool* refused) {
  bool found = false;
  uint64_t entries = 0;
  *refused = RefusedForOverlaps(archivePath, o.codePage, &found, &entries);
  SayShift(o.archive, g_walk.shift);
  if (found && (entries > 0 || g_walk.unread > 0)) return true;
  SayNotOpened(o);
  return false;
}

int TestMode(const Options& o, const std::string& archive) {
#ifndef _WIN32
  platform::host::SetOutputSink(platform::host::OutputSink::Discard);
#else
  std::fputs("unpack: -t is not available on this platform\n", stderr);
  return ExitUsage;
#endif
  bool refused = false;
  if (!FirstWalk(o, archive, &refused)) return ExitUsage;
  if (refused) SayRefused(o.archive, "no entry was decoded");
  progress::Meter meter(!o.quiet && progress::StderrIsTerminal());
  SetWorkTotal(meter, o, archive);
  Selection selection(o);
  uint64_t files = 0, failed = 0;
  WalkEntries(archive, o.codePage, g_walk, [&](Entry& e) {
    selection.Mark(e);
    if (!e.selected) return;
    if (e.isFolder) {
      if (!o.quiet) meter.Line(stdout, Shown(e.name) + ": folder");
      return;
    }
    ++files;
    const packdefs::UnzipResult result =
        refused ? packdefs::ResultBadArchive
                : RunEngine(archive, e, kNowhere, meter);
    if (result != packdefs::ResultOk) ++failed;
    std::string line = Shown(e.name) + ": " + Why(e, result);
    if (result == packdefs::ResultOk && !NameIsSafe(e))
      line += " (its name would not be extracted)";
    if (result != packdefs::ResultOk || !o.quiet) meter.Line(stdout, line);
  });
  meter.Done();
  const bool patternsFound = selection.SayUnused();
  // Entries the walk could not read count as files that failed.
  const uint64_t unread = g_walk.unread;
  const unsigned long long bad = failed + unread, all = files + unread;
  if (bad == 0)
    std::printf("No errors in %llu file%s of %s\n", all, all == 1 ? "" : "s",
                nameescape::Visible(o.archive).c_str());
  else
    std::printf("%llu of %llu file%s failed in %s\n", bad, all,
                all == 1 ? "" : "s", nameescape::Visible(o.archive).c_str());
  const bool unreadSaid = SayUnread(o.archive, unread);
  if (Finish() != ExitOk) return ExitOutput;
  return failed == 0 && !unreadSaid && patternsFound ? ExitOk : ExitFailed;
}

int PipeMode(const Options& o, const std::string& archive) {
#ifndef _WIN32
  platform::host::SetOutputSink(platform::host::OutputSink::StandardOutput);
#else
  std::fputs("unpack: -p is not available on this platform\n", stderr);
  return ExitUsage;
#endif
  bool refused = false;
  if (!FirstWalk(o, archive, &refused)) return ExitUsage;
  if (refused) {
    SayRefused(o.archive, "no entry was decoded");
    return ExitFailed;
  }
  progress::Meter meter(false);
  Selection selection(o);
  int failed = 0;
  WalkEntries(archive, o.codePage, g_walk, [&](Entry& e) {
    selection.Mark(e);
    if (!e.selected || e.isFolder) return;
    const packdefs::UnzipResult result = RunEngine(archive, e, kNowhere, meter);
    if (result != packdefs::ResultOk) {
      ++failed;
      std::fprintf(stderr, "unpack: %s: %s\n", Shown(e.name).c_str(),
                   Why(e, result).c_str());
    }
  });
  const bool patternsFound = selection.SayUnused();
  if (SayUnread(o.archive, g_walk.unread)) return ExitFailed;
  return failed == 0 && patternsFound ? ExitOk : ExitFailed;
}

// ---- unpack -l ------------------------------------------------------------

// The method by name, with what the decoder needs to know about it.
std::string MethodName(const packdefs::ArchiveEntry& e) {
  std::string name;
  switch (e.Method) {
    case 0: name = "Stored"; break;
    case 1: name = "Shrunk"; break;
    case 2:
    case 3:
    case 4:
    case 5: name = "Reduced:" + std::to_string(e.Method - 1); break;
    case 6:
      // Bit 1: an 8 KB dictionary (else 4 KB); bit 2: three trees, the
      // first for literals (else two).
      name = std::string("Imploded:") + ((e.Flags & 2) ? "8K" : "4K") + "/" +
             ((e.Flags & 4) ? "3" : "2");
      break;
    case 8: name = "Deflated"; break;
    case 9: name = "Deflate64"; break;
    case 12: name = "BZip2"; break;
    case 14: name = "LZMA"; break;
    case 93: name = "Zstandard"; break;
    case 95: name = "XZ"; break;
    case 98: name = "PPMd"; break;
    case 99: name = "AES"; break;
    default: name = "Method:" + std::to_string(e.Method); break;
  }
  if (e.Flags & 1) name += "*";  // encrypted
  return name;
}

std::string Ratio(uint64_t size, uint64_t packed) {
  if (size == 0) return "  0%";
  const double saved =
      100.0 * (static_cast<double>(size) - static_cast<double>(packed)) /
      static_cast<double>(size);
  char text[16];
  std::snprintf(text, sizeof text, "%3.0f%%", saved);
  return text;
}

// Lists as the directory is walked: an archive of millions of entries
// needs no more memory than one of ten.
int PeopleMode(const Options& o, const std::string& archivePath) {
  Selection selection(o);
  uint64_t totalSize = 0, totalPacked = 0;
  uint64_t count = 0, walked = 0;
  auto heading = [&o]() {
    SayShift(o.archive, g_walk.shift);
    std::printf("Archive: %s\n", nameescape::Visible(o.archive).c_str());
    // The comment line by line, each made safe to print.
    const std::string comment = archivefile::Comment(o.archiveHere);
    for (size_t at = 0; at < comment.size();) {
      size_t end = comment.find('\n', at);
      if (end == std::string::npos) end = comment.size();
      size_t cut = end;
      if (cut > at && comment[cut - 1] == '\r') --cut;
      std::printf("%s\n",
                  nameescape::Visible(comment.substr(at, cut - at)).c_str());
      at = end + 1;
    }
    std::printf(
        "   Length       Size Ratio  Method         Date       Time  "
        " CRC-32    Name\n");
    std::printf(
        "---------- ---------- -----  -------------  ---------- ----- "
        " --------  ----\n");
  };
  auto list = [&](Entry& e) {
    if (walked++ == 0) heading();
    selection.Mark(e);
    if (!e.selected) return;
    const packdefs::ArchiveEntry& s = e.stored;
    const platform::LocalTime t = unzip::DecodeDosDateTime(s.ModifiedTime);
    std::printf("%10llu %10llu %s  %-13s  %04u-%02u-%02u %02u:%02u  %08x  %s\n",
                static_cast<unsigned long long>(s.UncompressedSize64),
                static_cast<unsigned long long>(s.CompressedSize64),
                Ratio(s.UncompressedSize64, s.CompressedSize64).c_str(),
                MethodName(s).c_str(), unsigned{t.year}, unsigned{t.month},
                unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                unsigned{s.Crc}, Shown(e.name).c_str());
    totalSize += s.UncompressedSize64;
    totalPacked += s.CompressedSize64;
    ++count;
  };
  const bool read = WalkEntries(archivePath, o.codePage, g_walk, list);
  if (!read || (walked == 0 && g_walk.unread == 0)) {
    SayNotOpened(o);
    return ExitUsage;
  }
  // A directory none of whose entries could be read still has its heading.
  if (walked == 0) heading();
  const bool patternsFound = selection.SayUnused();
  std::printf(
      "---------- ---------- -----  "
      "                                    ----\n");
  std::printf("%10llu %10llu %s  %36s  %llu entr%s\n",
              static_cast<unsigned long long>(totalSize),
              static_cast<unsigned long long>(totalPacked),
              Ratio(totalSize, totalPacked).c_str(), "",
              static_cast<unsigned long long>(count), count == 1 ? "y" : "ies");
  const bool unreadSaid = SayUnread(o.archive, g_walk.unread);
  if (Finish() != ExitOk) return ExitOutput;
  return patternsFound && !unreadSaid ? ExitOk : ExitFailed;
}

// ---- unpack [-v] [-n] ARCHIVE FOLDER [PATTERN...] ----------------------

// Why an entry's file could not be written, when the reason is on its path:
// the first folder of the name that exists but is not a folder (a file, or
// a link to one). A link to a folder is a folder. Empty when there is none.
std::string NotAFolder(const std::string& target, const std::string& name) {
  for (size_t cut = name.find('\\'); cut != std::string::npos;
       cut = name.find('\\', cut + 1)) {
    const std::string folder = target + name.substr(0, cut);
    const uint32_t found = platform::ReadAttributes(folder.c_str());
    if (found == platform::InvalidAttributes) {
      if (!platform::NameIsTaken(folder.c_str())) return std::string();
    } else if (found & platform::AttributeFolder) {
      continue;
    }
    return " (" + Shown(name.substr(0, cut)) + " is not a folder)";
  }
  return std::string();
}

#ifndef _WIN32
// What Linux keeps of an entry beyond its bytes: its time from a UTC field
// (the engine has given it the DOS time already) and its permissions. A
// link entry's file, holding the target, becomes the link. False with why.
bool RestoreFile(const std::string& hostRoot, const std::string& hostPath,
                 const Entry& e, uint32_t umask, bool& link, std::string& why) {
  link = unixattr::IsLink(e.unix);
  if (link) return unixlinks::TurnIntoLink(hostRoot, e.name, why);
  unixattr::UtcTime time;
  const bool timed = unixattr::ModifiedTime(
      e.unix.extra.data(), static_cast<uint32_t>(e.unix.extra.size()), &time);
  const int32_t permissions = unixattr::Permissions(e.unix, false, umask);
  if (!timed && permissions < 0) return true;
  return unixattr::Apply(hostPath, false, permissions, timed ? &time : nullptr,
                         why);
}

// A folder's time and permissions, once everything in it is written:
// making its content changed its time.
bool RestoreFolder(const std::string& hostPath, const Entry& e, uint32_t umask,
                   std::string& why) {
  unixattr::UtcTime time;
  const bool timed = unixattr::ModifiedTime(
                         e.unix.extra.data(),
                         static_cast<uint32_t>(e.unix.extra.size()), &time) ||
                     unixattr::DosTime(e.stored.ModifiedTime, &time);
  return unixattr::Apply(hostPath, true,
                         unixattr::Permissions(e.unix, true, umask),
                         timed ? &time : nullptr, why);
}
#endif

// One extraction under a folder: the target, what the entries made that
// later entries and the end depend on, and whether everything went well.
class Extraction {
 public:
  Extraction(const Options& o, const std::string& archivePath)
      : o_(o),
        archivePath_(archivePath),
        meter_(!o.quiet && progress::StderrIsTerminal()) {}

  int Run();

 private:
  void MakeTarget();
  void Extract(Entry& e);
  // Each gives the kind the verbose listing shows, or nullptr for a result.
  const char* Refuse(const Entry& e);
  const char* MakeFolder(const Entry& e);
  const char* WriteFile(const Entry& e, int& result);
  void Fail(const Entry& e, const std::string& why) {
    clean_ = false;
    meter_.Line(stderr, "unpack: " + Shown(e.name) + why);
  }
#ifndef _WIN32
  const char* RestoreWritten(const Entry& e, const std::string& path);
  void RestoreFolders();
#endif

  const Options& o_;
  const std::string& archivePath_;
  progress::Meter meter_;
  std::string target_;
  bool refused_ = false;
  bool clean_ = true;
#ifndef _WIN32
  std::string hostRoot_;
  uint32_t umask_ = 0;
  // Folders made by their entries, in order: their times and permissions
  // are set once their content is written. Copies, as the walk reuses its
  // entry.
  std::vector<Entry> folders_;
  unixlinks::MadeLinks links_;
#endif
};

void Extraction::MakeTarget() {
  target_ = AbsoluteWindowsPath(o_.folder.c_str(), true);
  // The target exists before anything is read from the archive, as the
  // installer makes it.
#ifndef _WIN32
  // By the host's own rules: the engine's would read a ':' in a folder's
  // name as a drive's.
  MakeHostFolders(HostPath(target_));
#else
  archiveinstall::CreateFolderChain(target_);
#endif
}

int Extraction::Run() {
  MakeTarget();
  if (!FirstWalk(o_, archivePath_, &refused_)) return ExitUsage;
#ifndef _WIN32
  // The engine takes paths of at most 259 characters: a drive letter for
  // the target leaves all of them to the entry's own name, which decoding
  // may have made longer than it was stored.
  platform::host::MapDrive('U', platform::host::ToHostPath(target_.c_str()));
  target_ = "U:\\";
  hostRoot_ = platform::host::ToHostPath(target_.c_str());
  umask_ = unixattr::CurrentUmask();
#endif
  if (refused_) SayRefused(o_.archive, "nothing was extracted");
  SetWorkTotal(meter_, o_, archivePath_);
  clean_ = !refused_;
  Selection selection(o_);
  // The second walk: one entry at a time, as the directory gives them.
  WalkEntries(archivePath_, o_.codePage, g_walk, [&](Entry& e) {
    selection.Mark(e);
    if (e.selected) Extract(e);
  });
#ifndef _WIN32
  RestoreFolders();
#endif
  meter_.Done();
  if (!selection.SayUnused()) clean_ = false;
  if (SayUnread(o_.archive, g_walk.unread)) clean_ = false;
  if (Finish() != ExitOk) return ExitOutput;
  return clean_ ? ExitOk : ExitFailed;
}

void Extraction::Extract(Entry& e) {
  int result = 0;
  const char* kind = nullptr;
  if (refused_) {
    // Nothing is made, folders included; file entries give 4.
    if (e.isFolder) return;
    result = static_cast<int>(packdefs::ResultBadArchive);
  } else if ((kind = Refuse(e)) == nullptr) {
    kind = e.isFolder ? MakeFolder(e) : WriteFile(e, result);
  }
  if (!o_.verbose) return;
  meter_.Clear();
  if (kind != nullptr)
    std::printf("%s\t", kind);
  else
    std::printf("%d\t", result);
  PrintName(e.stored.Name);
  std::putchar('\n');
}

// Entries whose name could lead out of the target are not made at all.
const char* Extraction::Refuse(const Entry& e) {
  if (!NameIsSafe(e)) {
    Fail(e, ": skipped, the name would leave the folder or names a device");
    return "unsafe";
  }
#ifndef _WIN32
  if (links_.OnPathOf(e.name)) {
    // Whatever the link is, following it could lead out of the folder.
    Fail(e, ": skipped, a link the archive made stands on its path");
    return "unsafe";
  }
  if (unixattr::IsLink(e.unix) &&
      e.stored.UncompressedSize64 > unixlinks::kMaxTarget) {
    Fail(e, ": link not made, its target is too long");
    return "unsafe";
  }
#endif
  return nullptr;
}

const char* Extraction::MakeFolder(const Entry& e) {
  archiveinstall::CreateFolderChain(target_ + e.name);
  if (!archiveinstall::FolderExists(target_ + e.name)) {
    Fail(e, ": cannot make the folder: " +
                archivefile::WhyNoFolder(HostPath(target_ + e.name)));
    return "failed";
  }
#ifndef _WIN32
  folders_.push_back(e);
#endif
  return "folder";
}

const char* Extraction::WriteFile(const Entry& e, int& result) {
  const std::string path = target_ + e.name;
  // Anything at the name counts, a dangling link included: what a link
  // points to is never looked at, let alone created.
  if (o_.keep && platform::NameIsTaken(path.c_str())) {
    if (!o_.quiet)
      meter_.Line(stderr,
                  "unpack: " + Shown(e.name) + ": exists, kept as it is");
    return "kept";
  }
  errno = 0;
  const packdefs::UnzipResult r = RunEngine(archivePath_, e, path, meter_);
  // The system's reason for a failed write is the engine's last one: its
  // clean-up after the failure succeeds without touching errno.
  const int error = errno;
  result = static_cast<int>(r);
  if (r != packdefs::ResultOk) {
    // A part of the path that is no folder says more than the system's
    // "Not a directory".
    std::string why = Why(e, r);
    const std::string notAFolder = NotAFolder(target_, e.name);
    if (!notAFolder.empty())
      why += notAFolder;
    else if (r == packdefs::ResultWriteError && error != 0)
      why += std::string(": ") + std::strerror(error);
    Fail(e, ": " + why);
    return nullptr;
  }
#ifndef _WIN32
  return RestoreWritten(e, path);
#else
  return nullptr;
#endif
}

#ifndef _WIN32
const char* Extraction::RestoreWritten(const Entry& e,
                                       const std::string& path) {
  std::string why;
  bool link = false;
  if (!RestoreFile(hostRoot_, platform::host::ToHostPath(path.c_str()), e,
                   umask_, link, why)) {
    Fail(e, (link ? ": link not made, " : ": ") + why);
    return link ? "unsafe" : nullptr;
  }
  if (!link) return nullptr;
  links_.Add(e.name);
  return "link";
}

void Extraction::RestoreFolders() {
  for (const Entry& e : folders_) {
    std::string why;
    if (!RestoreFolder(platform::host::ToHostPath((target_ + e.name).c_str()),
                       e, umask_, why))
      Fail(e, ": " + why);
  }
}
#endif

int ExtractMode(const Options& o, const std::string& archivePath) {
  return Extraction(o, archivePath).Run();
}

int Run(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in "\n" on every platform, and -p's bytes go out unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s", help::kHelp);
    return Finish();
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("unpack %s\n", ORV_VERSION);
    return Finish();
  }
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
    return ListMode(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--list-moved") == 0)
    return ListMode(argv[2], true);
  Options o;
  std::string why;
  if (!ParseOptions(argc, argv, o, why)) return Usage(why.c_str());

  o.archiveHere = o.archive[0] == '/' || platform::CurrentFolder().empty()
                      ? o.archive
                      : platform::CurrentFolder() + "/" + o.archive;
  const std::string archivePath = EngineArchivePath(o.archive);
  if (o.mode == Mode::Extract) return ExtractMode(o, archivePath);
  if (o.mode == Mode::People) return PeopleMode(o, archivePath);

  if (o.mode == Mode::Test) return TestMode(o, archivePath);
  return PipeMode(o, archivePath);
}

}  // namespace

// Memory can run out on an archive of millions of entries: that is said,
// and the exit status tells it, instead of an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("unpack: out of memory\n", stderr);
    return ExitFailed;
  }
}
