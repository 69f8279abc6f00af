// unpack.cpp: the engine on the command line. Lists a ZIP archive's
// central directory in a stable line format for tests and comparisons
// (--list), extracts it under a folder the way the installer does, and for
// people: a listing (-l), a test of every entry (-t) and a copy of entries
// to standard output (-p), with names decoded from their code page.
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

#include <string>
#include <vector>

#include "archive/ArchiveInstall.h"
#include "archive/Overlaps.h"
#include "archive/SafeNames.h"
#include "archive/ZipRead.h"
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
  std::printf("\t%u\t%04x\t%08x\t%u\t%u\t%u\t%08x\t%02x\n", unsigned{e.Method},
              unsigned{e.Flags}, unsigned{e.Crc}, unsigned{e.CompressedSize},
              unsigned{e.UncompressedSize}, unsigned{e.LocalHeaderOffset},
              unsigned{e.ModifiedTime}, unsigned{e.Attributes});
}

// unpack --list ARCHIVE
int ListMode(const char* archive) {
  std::printf("is_archive\t%d\n", zipread::IsArchive(archive) ? 1 : 0);
  packdefs::ArchiveDirectory dir{};
  const int32_t opened = zipread::OpenArchiveDirectory(archive, dir);
  std::printf("open\t%d\n", static_cast<int>(opened));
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
    return "V:\\" + absolute.substr(cut + 1);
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
          // "CP866", "cp866" and "866" all name code page 866.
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

// ---- Entries -------------------------------------------------------------

struct Entry {
  packdefs::ArchiveEntry stored;  // as the directory reader gives it
  std::string name;               // UTF-8, '\' separating
  bool isFolder = false;
  bool selected = true;   // matched a pattern, or none was given
  unixattr::Stored unix;  // maker, modes and extra field, for Linux
};

// False when the file is not an archive whose directory can be read.
bool ReadEntries(const std::string& archive, int codePage,
                 std::vector<Entry>& entries) {
  if (!zipread::IsArchive(archive.c_str())) return false;
  packdefs::ArchiveDirectory dir{};
  uint32_t before = 0;  // the cursor before each step
  const bool opened = zipread::OpenArchiveDirectory(archive.c_str(), dir) == 0;
  if (opened) {
    do {
      Entry e;
      e.stored = dir.Entry;
      e.unix = unixattr::CaptureRecord(dir, before);
      before = dir.Position;
      const bool utf8 =
          (e.stored.Flags & 0x0800) != 0 ||
          (unixattr::FromUnix(e.unix) && codepage::LooksUtf8(e.stored.Name));
      e.name = codepage::DecodeName(e.stored.Name, utf8, codePage);
      e.isFolder = e.name.empty() || e.name.back() == '\\';
      entries.push_back(std::move(e));
    } while (zipread::NextArchiveEntry(dir) == 0);
  }
  zipread::CloseArchiveDirectory(dir);
  return opened;
}

// The name as people read it on Linux, safe to print.
std::string Shown(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return nameescape::Visible(out);
}

// Marks the entries the patterns select and the -x patterns do not leave
// out; says which patterns of either kind found none.
bool SelectEntries(std::vector<Entry>& entries,
                   const std::vector<std::string>& patterns,
                   const std::vector<std::string>& excluded) {
  std::vector<bool> used(patterns.size(), false);
  std::vector<bool> usedOut(excluded.size(), false);
  for (Entry& e : entries) {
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

// Runs the engine on one entry. Output goes to path, or to the sink the
// caller set; a progress line is drawn when the meter is on.
packdefs::UnzipResult RunEngine(const std::string& archive, const Entry& e,
                                const std::string& path,
                                progress::Meter& meter) {
  meter.BeginEntry(Shown(e.name), e.stored.UncompressedSize);
  // The engine holds the entry to what the directory says of it, as the
  // installer has it do.
  unzip::ExpectEntry({e.stored.CompressedSize, e.stored.UncompressedSize,
                      e.stored.Method, e.stored.Flags});
  const packdefs::UnzipResult result =
      unzip::ExtractEntry(archive.c_str(), path.c_str(), 0,
                          e.stored.LocalHeaderOffset, meter.Window(), 0);
  meter.EndEntry();
  return result;
}

// Entries that claim the same bytes of the archive make the installer
// refuse it whole; so does every mode here, before anything is decoded.
// Each selected file entry then counts as failed with ResultBadArchive.
bool RefusedForOverlaps(const std::string& archive,
                        const std::vector<Entry>& entries) {
  std::vector<overlaps::EntrySpan> spans;
  spans.reserve(entries.size());
  for (const Entry& e : entries)
    spans.push_back({e.stored.LocalHeaderOffset, e.stored.CompressedSize});
  return overlaps::EntriesOverlap(archive.c_str(), spans);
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
uint64_t SelectedBytes(const std::vector<Entry>& entries) {
  uint64_t total = 0;
  for (const Entry& e : entries)
    if (e.selected && !e.isFolder) total += e.stored.UncompressedSize;
  return total;
}

// ---- unpack -t / -p -----------------------------------------------------

int TestMode(const Options& o, std::vector<Entry>& entries,
             const std::string& archive, bool patternsFound) {
#ifndef _WIN32
  platform::host::SetOutputSink(platform::host::OutputSink::Discard);
#else
  std::fputs("unpack: -t is not available on this platform\n", stderr);
  return ExitUsage;
#endif
  const bool refused = RefusedForOverlaps(archive, entries);
  if (refused) SayRefused(o.archive, "no entry was decoded");
  progress::Meter meter(!o.quiet && progress::StderrIsTerminal());
  meter.SetTotal(SelectedBytes(entries));
  int files = 0, failed = 0;
  for (const Entry& e : entries) {
    if (!e.selected) continue;
    if (e.isFolder) {
      if (!o.quiet) meter.Line(stdout, Shown(e.name) + ": folder");
      continue;
    }
    ++files;
    const packdefs::UnzipResult result =
        refused ? packdefs::ResultBadArchive
                : RunEngine(archive, e, kNowhere, meter);
    if (result != packdefs::ResultOk) ++failed;
    std::string line = Shown(e.name) + ": " + Reason(result, e.stored.Method);
    if (result == packdefs::ResultOk && !NameIsSafe(e))
      line += " (its name would not be extracted)";
    if (result != packdefs::ResultOk || !o.quiet) meter.Line(stdout, line);
  }
  meter.Done();
  if (failed == 0)
    std::printf("No errors in %d file%s of %s\n", files, files == 1 ? "" : "s",
                nameescape::Visible(o.archive).c_str());
  else
    std::printf("%d of %d file%s failed in %s\n", failed, files,
                files == 1 ? "" : "s", nameescape::Visible(o.archive).c_str());
  if (Finish() != ExitOk) return ExitOutput;
  return failed == 0 && patternsFound ? ExitOk : ExitFailed;
}

int PipeMode(const std::string& given, std::vector<Entry>& entries,
             const std::string& archive, bool patternsFound) {
#ifndef _WIN32
  platform::host::SetOutputSink(platform::host::OutputSink::StandardOutput);
#else
  std::fputs("unpack: -p is not available on this platform\n", stderr);
  return ExitUsage;
#endif
  if (RefusedForOverlaps(archive, entries)) {
    SayRefused(given, "no entry was decoded");
    return ExitFailed;
  }
  progress::Meter meter(false);
  int failed = 0;
  for (const Entry& e : entries) {
    if (!e.selected || e.isFolder) continue;
    const packdefs::UnzipResult result = RunEngine(archive, e, kNowhere, meter);
    if (result != packdefs::ResultOk) {
      ++failed;
      std::fprintf(stderr, "unpack: %s: %s\n", Shown(e.name).c_str(),
                   Reason(result, e.stored.Method).c_str());
    }
  }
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

int PeopleMode(const Options& o, std::vector<Entry>& entries,
               bool patternsFound) {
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
  uint64_t totalSize = 0, totalPacked = 0;
  int count = 0;
  for (const Entry& e : entries) {
    if (!e.selected) continue;
    const packdefs::ArchiveEntry& s = e.stored;
    const platform::LocalTime t = unzip::DecodeDosDateTime(s.ModifiedTime);
    std::printf("%10u %10u %s  %-13s  %04u-%02u-%02u %02u:%02u  %08x  %s\n",
                unsigned{s.UncompressedSize}, unsigned{s.CompressedSize},
                Ratio(s.UncompressedSize, s.CompressedSize).c_str(),
                MethodName(s).c_str(), unsigned{t.year}, unsigned{t.month},
                unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                unsigned{s.Crc}, Shown(e.name).c_str());
    totalSize += s.UncompressedSize;
    totalPacked += s.CompressedSize;
    ++count;
  }
  std::printf(
      "---------- ---------- -----  "
      "                                    ----\n");
  std::printf("%10llu %10llu %s  %36s  %d entr%s\n",
              static_cast<unsigned long long>(totalSize),
              static_cast<unsigned long long>(totalPacked),
              Ratio(totalSize, totalPacked).c_str(), "", count,
              count == 1 ? "y" : "ies");
  if (Finish() != ExitOk) return ExitOutput;
  return patternsFound ? ExitOk : ExitFailed;
}

// ---- unpack [-v] [-n] ARCHIVE FOLDER [PATTERN...] ----------------------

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

int ExtractMode(const Options& o, const std::string& archivePath) {
  std::string target = AbsoluteWindowsPath(o.folder.c_str(), true);
  // The target exists before anything is read from the archive, as the
  // installer makes it.
#ifndef _WIN32
  // By the host's own rules: the engine's would read a ':' in a folder's
  // name as a drive's.
  MakeHostFolders(HostPath(target));
#else
  archiveinstall::CreateFolderChain(target);
#endif
  std::vector<Entry> entries;
  ReadEntries(archivePath, o.codePage, entries);
  if (entries.empty()) {
    SayNotOpened(o);
    return ExitUsage;
  }
  const bool patternsFound = SelectEntries(entries, o.patterns, o.excluded);
#ifndef _WIN32
  // The engine takes paths of at most 259 characters: a drive letter for
  // the target leaves all of them to the entry's own name, which decoding
  // may have made longer than it was stored.
  {
    std::string host = platform::host::ToHostPath(target.c_str());
    platform::host::MapDrive('U', host);
    target = "U:\\";
  }
  const std::string hostRoot = platform::host::ToHostPath(target.c_str());
  const uint32_t umask = unixattr::CurrentUmask();
  std::vector<const Entry*> folders;  // made by their entries, in order
#endif
  const bool refused = RefusedForOverlaps(archivePath, entries);
  if (refused) SayRefused(o.archive, "nothing was extracted");
  progress::Meter meter(!o.quiet && progress::StderrIsTerminal());
  meter.SetTotal(SelectedBytes(entries));
  bool clean = patternsFound && !refused;
  for (const Entry& e : entries) {
    if (!e.selected) continue;
    const char* kind = nullptr;
    int result = 0;
    if (refused) {
      // Nothing is made, folders included; file entries give 4.
      if (e.isFolder) continue;
      result = static_cast<int>(packdefs::ResultBadArchive);
    } else if (!NameIsSafe(e)) {
      clean = false;
      kind = "unsafe";
      meter.Line(stderr, "unpack: " + Shown(e.name) +
                             ": skipped, the name would leave the folder "
                             "or names a device");
    }
#ifndef _WIN32
    else if (unixlinks::PassesThroughLink(hostRoot, e.name)) {
      // Whatever the link is, following it could lead out of the folder.
      clean = false;
      kind = "unsafe";
      meter.Line(stderr, "unpack: " + Shown(e.name) +
                             ": skipped, a symbolic link stands on its path");
    } else if (unixattr::IsLink(e.unix) &&
               e.stored.UncompressedSize > unixlinks::kMaxTarget) {
      clean = false;
      kind = "unsafe";
      meter.Line(stderr, "unpack: " + Shown(e.name) +
                             ": link not made, its target is too long");
    }
#endif
    else if (e.isFolder) {
      archiveinstall::CreateFolderChain(target + e.name);
      kind = "folder";
      if (!archiveinstall::FolderExists(target + e.name)) {
        clean = false;
        kind = "failed";
        meter.Line(stderr,
                   "unpack: " + Shown(e.name) + ": cannot make the folder: " +
                       archivefile::WhyNoFolder(HostPath(target + e.name)));
      }
#ifndef _WIN32
      else {
        folders.push_back(&e);
      }
#endif
    } else {
      const std::string path = target + e.name;
      if (o.keep && platform::ReadAttributes(path.c_str()) !=
                        platform::InvalidAttributes) {
        kind = "kept";
        if (!o.quiet)
          meter.Line(stderr,
                     "unpack: " + Shown(e.name) + ": exists, kept as it is");
      } else {
        errno = 0;
        const packdefs::UnzipResult r = RunEngine(archivePath, e, path, meter);
        // The system's reason for a failed write is the engine's last one:
        // its clean-up after the failure succeeds without touching errno.
        const int error = errno;
        result = static_cast<int>(r);
        if (r != packdefs::ResultOk) {
          clean = false;
          std::string why = Reason(r, e.stored.Method);
          if (r == packdefs::ResultWriteError && error != 0)
            why += std::string(": ") + std::strerror(error);
          meter.Line(stderr, "unpack: " + Shown(e.name) + ": " + why);
        }
#ifndef _WIN32
        std::string why;
        bool link = false;
        if (r == packdefs::ResultOk &&
            !RestoreFile(hostRoot, platform::host::ToHostPath(path.c_str()), e,
                         umask, link, why)) {
          clean = false;
          if (link) kind = "unsafe";
          meter.Line(stderr, "unpack: " + Shown(e.name) +
                                 (link ? ": link not made, " : ": ") + why);
        } else if (r == packdefs::ResultOk && link) {
          kind = "link";
        }
#endif
      }
    }
    if (o.verbose) {
      meter.Clear();
      if (kind != nullptr)
        std::printf("%s\t", kind);
      else
        std::printf("%d\t", result);
      PrintName(e.stored.Name);
      std::putchar('\n');
    }
  }
#ifndef _WIN32
  for (const Entry* e : folders) {
    std::string why;
    if (!RestoreFolder(platform::host::ToHostPath((target + e->name).c_str()),
                       *e, umask, why)) {
      clean = false;
      meter.Line(stderr, "unpack: " + Shown(e->name) + ": " + why);
    }
  }
#endif
  meter.Done();
  if (Finish() != ExitOk) return ExitOutput;
  return clean ? ExitOk : ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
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
    return ListMode(argv[2]);
  Options o;
  std::string why;
  if (!ParseOptions(argc, argv, o, why)) return Usage(why.c_str());

  o.archiveHere = o.archive[0] == '/' || platform::CurrentFolder().empty()
                      ? o.archive
                      : platform::CurrentFolder() + "/" + o.archive;
  const std::string archivePath = EngineArchivePath(o.archive);
  if (o.mode == Mode::Extract) return ExtractMode(o, archivePath);

  std::vector<Entry> entries;
  if (!ReadEntries(archivePath, o.codePage, entries) || entries.empty()) {
    SayNotOpened(o);
    return ExitUsage;
  }
  const bool patternsFound = SelectEntries(entries, o.patterns, o.excluded);
  switch (o.mode) {
    case Mode::Test: return TestMode(o, entries, archivePath, patternsFound);
    case Mode::Pipe:
      return PipeMode(o.archive, entries, archivePath, patternsFound);
    case Mode::People: return PeopleMode(o, entries, patternsFound);
    case Mode::Extract: break;
  }
  return ExitUsage;
}
