// unpack.cpp: lists a ZIP archive's central directory, or extracts it under
// a folder, the way the installer does, in a stable line format for tests
// and comparisons.
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <string>

#include "archive/ArchiveInstall.h"
#include "archive/ZipRead.h"
#include "platform/platform.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitOutput = 1;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* kUsage =
    "usage: unpack --list ARCHIVE\n"
    "       unpack [-v] ARCHIVE FOLDER\n"
    "       unpack --help\n";

constexpr const char* kHelp =
    "unpack: reads a ZIP archive the way the installer does.\n"
    "\n"
    "unpack --list ARCHIVE\n"
    "  Asks whether ARCHIVE looks like an archive, then walks its central\n"
    "  directory (whatever the first answer was). One line per fact, fields\n"
    "  separated by one tab:\n"
    "    is_archive  1 or 0\n"
    "    open        result of opening the directory: 0 open, 1 no entry,\n"
    "                -1 unreadable or no end record, -2 end record too\n"
    "                close to the start of the file\n"
    "    entry       Name  Method  Flags  Crc  CompressedSize\n"
    "                UncompressedSize  LocalHeaderOffset  ModifiedTime\n"
    "                Attributes\n"
    "    end         the nonzero result that ended the walk (1 when the\n"
    "                directory ran out); only when open was 0\n"
    "  One entry line per entry, in directory order. Name is as the\n"
    "  installer holds it: at most 259 bytes, cut at a NUL, '/' turned\n"
    "  into '\\', bytes as stored (no character set conversion); the bytes\n"
    "  0x00-0x1F, 0x7F and '%' are written as %HH (two upper-case hex\n"
    "  digits) so that every line stays one line. Method, CompressedSize,\n"
    "  UncompressedSize and LocalHeaderOffset are decimal; Flags is 4 hex\n"
    "  digits, Crc and ModifiedTime (MS-DOS date in the high half, time in\n"
    "  the low half) 8, Attributes 2 (0 unless made on an MS-DOS host).\n"
    "  Hex digits are lower-case.\n"
    "\n"
    "  Exit status: 0 when the command ran, 1 when its output could not be\n"
    "  written, 2 on a usage error.\n"
    "\n"
    "unpack [-v] ARCHIVE FOLDER\n"
    "  Extracts every entry of ARCHIVE under FOLDER as the installer does:\n"
    "  the folder and its missing parents first, then in directory order a\n"
    "  folder entry makes its folder and a file entry is extracted with\n"
    "  attributes 0 and no progress report. Names that would leave FOLDER or\n"
    "  name a device (a '..' part, a ':', a leading separator, a part of\n"
    "  dots and spaces only, CON, NUL, COM1...) are skipped. Both paths are\n"
    "  made absolute first, since extraction moves the current folder.\n"
    "  With -v, one line per entry, two fields separated by one tab: the\n"
    "  entry's result (0 extracted; 1 CRC error; 2 write error; 3 read\n"
    "  error; 4 bad archive; 5 aborted; 6 unsupported method; 7 encrypted;\n"
    "  -1 busy), or 'folder' for a folder entry, or 'unsafe' for a skipped\n"
    "  name; then the Name, written as in --list.\n"
    "  An archive whose entries share a local header or whose data runs\n"
    "  into another entry is refused whole before anything is written: a\n"
    "  line on stderr says so, and every file entry gives 4.\n"
    "  Exit status: 0 when every file entry gave 0 and none was skipped, 1\n"
    "  otherwise (or when the lines could not be written), 2 when the\n"
    "  archive lists no entry or on a usage error.\n";

// A listing cut short by a full disk or a closed pipe must not pass for a
// complete one.
int Finish() {
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk
                                                          : ExitOutput;
}

// Writes a name so that it can neither split the line nor the fields.
void PrintName(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
       *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7F || *p == '%')
      std::printf("%%%02X", *p);
    else
      std::putchar(*p);
  }
}

void PrintEntry(const packdefs::ArchiveEntry& e) {
  std::printf("entry\t");
  PrintName(e.Name);
  std::printf("\t%u\t%04x\t%08x\t%u\t%u\t%u\t%08x\t%02x\n",
              unsigned{e.Method}, unsigned{e.Flags}, unsigned{e.Crc},
              unsigned{e.CompressedSize}, unsigned{e.UncompressedSize},
              unsigned{e.LocalHeaderOffset}, unsigned{e.ModifiedTime},
              unsigned{e.Attributes});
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
  const bool rooted = IsSeparator(path[0]) ||
                      (path.size() >= 3 && path[1] == ':' &&
                       IsSeparator(path[2]));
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

// unpack [-v] ARCHIVE FOLDER
int ExtractMode(const char* archive, const char* folder, bool verbose) {
  const std::string archivePath = AbsoluteWindowsPath(archive, false);
  const std::string target = AbsoluteWindowsPath(folder, true);
  archiveinstall::InstallReport report;
  archiveinstall::InstallArchive(
      archivePath, target, &report,
      [verbose](const archiveinstall::ListedEntry& entry,
                archiveinstall::EntryOutcome outcome,
                packdefs::UnzipResult result) {
        if (!verbose) return;
        switch (outcome) {
          case archiveinstall::EntryOutcome::File:
            std::printf("%d\t", static_cast<int>(result));
            break;
          case archiveinstall::EntryOutcome::Folder:
            std::fputs("folder\t", stdout);
            break;
          case archiveinstall::EntryOutcome::Unsafe:
            std::fputs("unsafe\t", stdout);
            break;
        }
        PrintName(entry.Name.c_str());
        std::putchar('\n');
      });
  if (report.FilesListed + report.FoldersListed == 0) return ExitUsage;
  if (report.ArchiveRefused)
    std::fprintf(stderr,
                 "unpack: %s: refused: entries overlap (they share a local "
                 "header or their data runs into each other); nothing was "
                 "extracted\n",
                 archive);
  const bool clean = report.FilesFailed == 0 && report.FilesRefused == 0 &&
                     report.FoldersRefused == 0;
  if (Finish() != ExitOk) return ExitOutput;
  return clean ? ExitOk : ExitFailed;
}

int Usage() {
  // Nothing more to say if stderr cannot be written.
  static_cast<void>(std::fputs(kUsage, stderr));
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in "\n" on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s", kHelp);
    return Finish();
  }
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
    return ListMode(argv[2]);
  const bool verbose = argc == 4 && std::strcmp(argv[1], "-v") == 0;
  if (argc == 3 + (verbose ? 1 : 0) && argv[argc - 2][0] != '-' &&
      argv[argc - 2][0] != '\0' && argv[argc - 1][0] != '\0')
    return ExtractMode(argv[argc - 2], argv[argc - 1], verbose);
  return Usage();
}
