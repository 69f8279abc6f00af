// driver.cpp: ExtractEntry, one entry from its local header to a checked
// file, and the path, time and folder helpers it uses.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "unzip/decoders.h"
#include "unzip/zip_format.h"
#include "unzip/session.h"
#include "unzip/unzip.h"

namespace unzip {
namespace {

using namespace packdefs;

inline constexpr uint16_t FlagEncrypted = 0x0001;
inline constexpr uint16_t FlagDescriptor = 0x0008;  // CRC and sizes follow

inline constexpr uint16_t AttributeFolderBit = 0x10;
inline constexpr int MaxPathLength = PathBufferSize - 1;

// Where NextPathToken goes on; nullptr once the text is used up.
char* g_tokenScan = nullptr;

// What ExpectEntry announced for the next ExtractEntry call, which takes it.
EntryExpectation g_expected{};
bool g_hasExpected = false;

// True while an ExtractEntry call holds the engine. Busy alone cannot tell a
// running extraction from a flag left behind by one that never finished;
// only the latter may be dropped as stale.
bool g_extractionRunning = false;

// Holds the engine for one call: the busy flag, the window and the two
// files. Every way out of ExtractEntry releases them in the destructor.
class EngineHold {
 public:
  EngineHold() {
    Session.Busy = true;
    g_extractionRunning = true;
  }
  ~EngineHold() {
    CloseArchive();
    CloseOutput();
    Session.Window = nullptr;
    Session.Busy = false;
    g_extractionRunning = false;
  }
  EngineHold(const EngineHold&) = delete;
  EngineHold& operator=(const EngineHold&) = delete;

  bool AllocateWindow() {
    window_.reset(new (std::nothrow) uint8_t[WindowSize]());
    Session.Window = window_.get();
    return window_ != nullptr;
  }
  static void CloseArchive() {
    platform::Close(Session.ArchiveFile);
    Session.ArchiveFile = platform::InvalidFile;
  }
  static void CloseOutput() {
    platform::Close(Session.OutputFile);
    Session.OutputFile = platform::InvalidFile;
  }

 private:
  std::unique_ptr<uint8_t[]> window_;
};

// The busy test. A flag held by a running call always refuses; a flag left
// behind is stale once more than BusyStaleMs passed since the last pump.
// The elapsed time is taken modulo 2^32, so a wrap of the tick counter
// between the pump and now is not mistaken for a long pause. A flag whose
// last pump tick is still 0 was never pumped and is never stale.
bool EngineIsBusy() {
  if (!Session.Busy) return false;
  if (g_extractionRunning) return true;
  if (Session.LastPumpTick == 0) return true;
  const uint32_t elapsed = platform::TickCount() - Session.LastPumpTick;
  if (elapsed <= BusyStaleMs) return true;
  Session.Busy = false;
  return false;
}

// Walks the folders of path (a working copy, split in place), entering each
// and creating the ones that are missing, so that the output can then be
// created. The walk starts at the path's root (a drive, the current drive's
// root for a leading '\', or a network share) or at the current folder for
// a relative path, and leaves the process in the deepest folder entered.
// The file name itself (everything after the last '\') is never made a
// folder. The folders it makes stay, whatever becomes of the entry.
void WalkFolders(char* path) {
  char* last = std::strrchr(path, '\\');
  if (last == nullptr) {
    // No folder part. Only a drive prefix ("C:name") can be entered.
    if (path[0] != '\0' && path[1] == ':') {
      char root[] = "c:\\";
      root[0] = path[0];
      ChangeFolder(root);
    }
    return;
  }
  char* const fileName = last + 1;
  char* token = NextPathToken(path, '\\');
  if (token == nullptr) return;
  if (token[0] != '\0' && token[1] == ':') {
    char root[] = "c:\\";
    root[0] = token[0];
    ChangeFolder(root);  // a failure shows in the creates that follow
    token = NextPathToken(nullptr, '\\');
  } else if (token[0] == '\0') {
    token = NextPathToken(nullptr, '\\');
    if (token != nullptr && token != fileName && token[0] == '\0') {
      // "\\server\share\...": enter the share itself; nothing is ever
      // created above it.
      char* server = NextPathToken(nullptr, '\\');
      char* share = server ? NextPathToken(nullptr, '\\') : nullptr;
      if (share == nullptr || server == fileName || share == fileName ||
          server[0] == '\0' || share[0] == '\0')
        return;
      char root[PathBufferSize + 4];
      std::snprintf(root, sizeof root, "\\\\%s\\%s\\", server, share);
      if (ChangeFolder(root) != 0) return;
      token = NextPathToken(nullptr, '\\');
    } else {
      ChangeFolder("\\");  // the root of the current drive
    }
  }
  while (token != nullptr && token != fileName) {
    // An empty token comes from a doubled separator, which names no folder.
    if (token[0] != '\0' && ChangeFolder(token) != 0) {
      if (MakeFolder(token) != 0) break;
      if (ChangeFolder(token) != 0) break;
    }
    token = NextPathToken(nullptr, '\\');
  }
}

// The expected CRC-32 read from the data descriptor that follows the data.
struct Descriptor {
  uint32_t crc = 0;
  bool signed_ = false;  // the optional signature was there
};

// Reads the data descriptor straight from the archive at the first byte
// after the entry's data, so it is read whole however the last refill of
// the input buffer fell. A stored entry's data was copied from the file
// directly, which is therefore positioned there; for the other methods the
// bytes still unread in the input buffer and the whole bytes left in the
// bit buffer (after dropping to a byte boundary) are counted back from the
// file position. False when the descriptor's bytes cannot be had.
bool ReadDataDescriptor(uint16_t method, Descriptor* out) {
  int64_t at = platform::PositionOf(Session.ArchiveFile);
  if (at < 0) return false;
  if (method != 0) {
    // After the input ran out the buffer holds stale bytes, and where the
    // data ended is unknown.
    if (Session.InputExhausted) return false;
    DumpBits(static_cast<uint8_t>(Session.BitCount % 8));
    at -= UnusedInputBytes();
    // The bit reader is spent: nothing may take its bytes again.
    ResetInput();
  }
  uint8_t bytes[8];
  uint32_t got = 0;
  if (at < 0 || platform::SeekTo(Session.ArchiveFile, at) != 0 ||
      platform::ReadBytes(Session.ArchiveFile, bytes, sizeof bytes, &got) != 0)
    return false;
  if (got == sizeof bytes && Le32(bytes) == data_descriptor::Signature) {
    out->crc = Le32(bytes + 4);
    out->signed_ = true;
    return true;
  }
  // Without the signature the descriptor starts with the CRC-32.
  if (got < 4) return false;
  out->crc = Le32(bytes);
  out->signed_ = false;
  return true;
}

void SendProgress(uint16_t* word) {
  platform::SendProgressMessage(Session.ProgressWindow, Session.ProgressId,
                                word);
}

// A relative path (no drive, no leading separator) is resolved against the
// current folder before the folder walk, which moves the current folder:
// the create after the walk, the deletion and the attributes must all still
// name the same file. False when the whole path would not fit.
bool AnchorToCurrentFolder(char* path) {
  const bool rooted = path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
  if (rooted) return true;
  std::string folder = platform::CurrentFolder();
  if (folder.empty()) return true;  // leave it relative
  for (char& c : folder)
    if (c == '/') c = '\\';
  if (folder.back() != '\\') folder += '\\';
  const size_t length = std::strlen(path);
  if (folder.size() + length > static_cast<size_t>(MaxPathLength)) return false;
  std::memmove(path + folder.size(), path, length + 1);
  std::memcpy(path, folder.data(), folder.size());
  return true;
}

bool IsValidCalendarTime(const platform::LocalTime& t) {
  static constexpr uint8_t DaysIn[12] = {31, 29, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  if (t.day > DaysIn[t.month - 1]) return false;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  if (t.month == 2 && t.day == 29 && !leap) return false;
  return t.hour < 24 && t.minute < 60 && t.second < 60;
}

// What the local header says about the entry, as the extraction uses it.
struct LocalHeader {
  uint16_t method = 0;
  DosDateTime dosTime = 0;
  uint32_t expectedCrc = 0;    // 0 until the descriptor gives it, if it must
  int64_t dataStart = 0;       // offset of the first byte of data
  bool hasDescriptor = false;  // CRC and sizes follow the data
  // The size the output must have, -1 when nothing trustworthy says it.
  int64_t declaredSize = -1;
};

// Reads the local header at the offset (or takes the copy the caller
// already read, when it gives one) into the session (flags and sizes) and
// *header. ResultBadArchive when it is not there whole.
UnzipResult ReadLocalHeader(uint64_t localHeaderOffset,
                            const uint8_t* givenHeader, LocalHeader* header) {
  uint8_t* const bytes = Session.InputBuffer;
  uint32_t got = 0;
  if (givenHeader != nullptr) {
    std::memcpy(bytes, givenHeader, local_header::Size);
  } else if (localHeaderOffset > static_cast<uint64_t>(INT64_MAX) ||
             platform::SeekTo(Session.ArchiveFile,
                              static_cast<int64_t>(localHeaderOffset)) != 0 ||
             platform::ReadBytes(Session.ArchiveFile, bytes, local_header::Size,
                                 &got) != 0 ||
             got != local_header::Size) {
    return ResultBadArchive;
  }
  if (!HasSignature(bytes, local_header::Signature)) return ResultBadArchive;

  const LocalFields fields = ReadLocalFields(bytes);
  Session.GeneralFlags = fields.flags;
  header->method = fields.method;
  header->dosTime = fields.dosTime;
  header->expectedCrc = fields.crc;
  Session.CompressedSize = static_cast<int32_t>(fields.compressedSize);
  Session.UncompressedSize = static_cast<int32_t>(fields.uncompressedSize);
  // In 64 bits: an offset near 4 GB plus the lengths must not wrap.
  header->dataStart = static_cast<int64_t>(localHeaderOffset) +
                      local_header::Size + fields.variableLength;
  header->hasDescriptor = (Session.GeneralFlags & FlagDescriptor) != 0;
  return ResultOk;
}

// Refuses what the engine cannot or must not extract: headers that
// disagree with the directory (when the caller said what it expects), an
// unsupported method, encryption.
UnzipResult AcceptEntry(const EntryExpectation* expected, LocalHeader* header) {
  const uint16_t method = header->method;
  // The two headers of one entry must agree on how to read it: a method or
  // an encryption that differs means one of them lies. The local header
  // still decides everything else, as before.
  if (expected != nullptr && header->dosTime == 0)
    header->dosTime = expected->ModifiedTime;
  if (expected != nullptr &&
      (method != expected->Method ||
       ((Session.GeneralFlags ^ expected->Flags) & FlagEncrypted) != 0))
    return ResultBadArchive;

  // Sizes of 2 GB and more (from a Zip64 field) go to the stored copy and
  // to inflate, which count in 64 bits; the older methods count in 32, and
  // such an entry of theirs is refused, never cut. No size may reach 2^62.
  constexpr uint64_t Largest = uint64_t{1} << 62;
  const bool small =
      expected != nullptr &&
      expected->CompressedSize < static_cast<uint64_t>(UnknownSize) &&
      expected->UncompressedSize < static_cast<uint64_t>(UnknownSize);
  const bool fits =
      expected != nullptr &&
      (small || ((method == 0 || method == 8) && expected->Zip64 &&
                 expected->CompressedSize < Largest &&
                 expected->UncompressedSize < Largest));
  if (expected != nullptr && expected->Zip64 && !fits) return ResultUnsupported;
  // A local header that leaves its sizes to a Zip64 field (0xFFFFFFFF)
  // takes the directory's, which the caller read from that field or from
  // the record itself.
  if (expected != nullptr &&
      (static_cast<uint32_t>(Session.CompressedSize) == Zip64Marker ||
       static_cast<uint32_t>(Session.UncompressedSize) == Zip64Marker)) {
    if (!fits) return ResultUnsupported;
    Session.CompressedSize = static_cast<int64_t>(expected->CompressedSize);
    Session.UncompressedSize = static_cast<int64_t>(expected->UncompressedSize);
  }
  // A stored entry has no end marker: with its sizes after the data (as a
  // writer that cannot seek back leaves them) only the directory knows its
  // length. Copying the zero local size would lose the data and take its
  // first bytes for the CRC.
  if (header->hasDescriptor && method == 0 && expected != nullptr &&
      Session.CompressedSize == 0 && Session.UncompressedSize == 0) {
    if (!fits) return ResultUnsupported;
    Session.CompressedSize = static_cast<int64_t>(expected->CompressedSize);
    Session.UncompressedSize = static_cast<int64_t>(expected->UncompressedSize);
  }
  // The output must come out at the size the directory gives, or, without
  // it, at the local header's, unless that one is left for a descriptor.
  if (expected != nullptr)
    header->declaredSize = static_cast<int64_t>(expected->UncompressedSize);
  else if (!header->hasDescriptor)
    header->declaredSize = static_cast<uint32_t>(Session.UncompressedSize);
  // Sizes that follow the data: let the decoder run to its end-of-data. A
  // stored entry has no end marker and keeps the sizes it was given.
  if (header->hasDescriptor && method != 0 && Session.CompressedSize == 0) {
    Session.CompressedSize = UnknownSize;
    Session.UncompressedSize = UnknownSize;
    header->expectedCrc = 0;
  }
  // Methods from 32 up are refused outright, not folded onto a low one.
  if (method >= 32 || ((SupportedMethods() >> method) & 1) == 0)
    return ResultUnsupported;
  if (Session.GeneralFlags & FlagEncrypted) return ResultEncrypted;
  return ResultOk;
}

// The output path into path, with a trailing '\' for a folder and '\' as
// its only separator (Windows takes either). It must fit the engine's path
// buffer whole: a longer one is refused, never cut into a different path.
bool MakeOutputPath(const char* outputPath, uint16_t attributes,
                    char (&path)[PathBufferSize], bool* folderOnly) {
  if (outputPath == nullptr) return false;
  const size_t given = std::strlen(outputPath);
  const bool appendSeparator = (attributes & AttributeFolderBit) && given > 0 &&
                               outputPath[given - 1] != '\\' &&
                               outputPath[given - 1] != '/';
  if (given + (appendSeparator ? 1 : 0) > MaxPathLength) return false;
  std::memcpy(path, outputPath, given + 1);
  if (appendSeparator) {
    path[given] = '\\';
    path[given + 1] = '\0';
  }
  for (char* p = path; *p; ++p)
    if (*p == '/') *p = '\\';
  *folderOnly = given > 0 && path[std::strlen(path) - 1] == '\\';
  return true;
}

// Creates the output file, making the folders of its path that are missing.
// The file is made new (*created: the output path itself, or a temporary
// beside it when that name is taken); nothing that stands at the name is
// opened. For a folder, only the folders are made; ResultOk then means it
// exists.
UnzipResult CreateOutput(char (&path)[PathBufferSize], bool folderOnly,
                         std::string* created) {
  uint32_t error = 0;
  if (!folderOnly) {
    Session.OutputFile = platform::CreateNewOutput(path, created, &error);
  } else {
    error = platform::ErrorPathNotFound;
  }
  if (error == platform::ErrorPathNotFound) {
    if (!AnchorToCurrentFolder(path)) return ResultWriteError;
    // The walk splits its own copy: the create below needs the path whole.
    char walk[PathBufferSize];
    std::memcpy(walk, path, std::strlen(path) + 1);
    WalkFolders(walk);
    if (folderOnly) {
      const uint32_t found = platform::ReadAttributes(path);
      if (found != platform::InvalidAttributes &&
          (found & platform::AttributeFolder))
        return ResultOk;
      return ResultWriteError;
    }
    Session.OutputFile = platform::CreateNewOutput(path, created, &error);
  }
  if (error != 0 || Session.OutputFile == platform::InvalidFile)
    return ResultWriteError;
  return ResultOk;
}

// The file the output was created as, from its creation until it takes the
// output's name: every other way out closes and removes it, and leaves what
// stands at the name as it was.
class PendingOutput {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() {
    if (created_.empty()) return;  // nothing, or nothing left to undo
    EngineHold::CloseOutput();     // an open file cannot be removed everywhere
    platform::RemoveFile(created_.c_str());
  }
  std::string* Created() { return &created_; }
  // Moves the closed file over path (when it was made beside it); false,
  // the file then removed, when that cannot be done.
  bool MoveOver(const char* path) {
    if (created_.empty()) return true;  // no file was made (a sink)
    if (platform::ReplaceWith(created_.c_str(), path) != 0) return false;
    created_.clear();
    return true;
  }

 private:
  std::string created_;
};

// Readies the input and the progress report, and sends the first report.
void StartProgress(platform::WindowHandle progressWindow, int16_t progressId) {
  Session.InputExhausted = false;
  Session.ProgressWindow = progressWindow;
  Session.ProgressId = progressId;
  PumpMessages();
  Session.LastPercent = 0;
  if (Session.ProgressWindow != 0) {
    uint16_t word = 0;
    SendProgress(&word);  // the answer to the first report is not used
  }
}

// Runs the method's decoder from the start of the data into the output,
// keeping the CRC-32 register in the session.
UnzipResult RunDecoder(uint16_t method, bool checked, int64_t declaredSize) {
  Session.Crc = 0xFFFFFFFF;
  UnzipResult result;
  switch (method) {
    case 0: result = CopyStored(); break;
    case 1: result = Unshrink(); break;
    case 2:
    case 3:
    case 4:
    case 5: result = Unreduce(method); break;
    case 6: result = Explode(); break;
    case 8: result = Inflate(); break;
    default: result = ResultUnsupported; break;
  }
  // A stream that ended well may still have used more input than declared
  // (what it read ahead and did not use is given back). The stored copy
  // reads the archive directly and checks its bound as it goes.
  if (result == ResultOk && checked && method != 0 &&
      int64_t{Session.BytesRead} - UnusedInputBytes() > Session.InputLimit)
    Session.LimitExceeded = true;
  if (Session.LimitExceeded) result = ResultBadArchive;
  // A stream that stops early (or an input that simply ran out, which some
  // decoders take as the end) can still match its CRC by chance, or by
  // design: a short output is never a sound one.
  if (result == ResultOk && declaredSize >= 0 &&
      Session.BytesWritten != declaredSize)
    result = ResultBadArchive;
  return result;
}

// After the decoder: the data descriptor, the CRC comparison, the file time,
// both files closed, and the final report (whose reply may still abort).
UnzipResult FinishEntry(UnzipResult result, const LocalHeader& header) {
  uint32_t expectedCrc = header.expectedCrc;
  bool descriptorSigned = false;
  if (result == ResultOk && header.hasDescriptor) {
    Descriptor descriptor;
    if (ReadDataDescriptor(header.method, &descriptor)) {
      expectedCrc = descriptor.crc;
      descriptorSigned = descriptor.signed_;
    } else {
      result = ResultReadError;
    }
  }
  Session.Crc = ~Session.Crc;

  EngineHold::CloseArchive();
  SetFileTimeFromDos(Session.OutputFile, header.dosTime);
  EngineHold::CloseOutput();

  if (result == ResultOk && expectedCrc != Session.Crc &&
      // A signature followed by a CRC that is not ours may also be an
      // unsigned descriptor whose CRC happens to equal the signature.
      !(descriptorSigned && Session.Crc == data_descriptor::Signature))
    result = ResultCrcError;
  if (result == ResultOk) {
    Session.LastPercent = 100;
    if (Session.ProgressWindow != 0) {
      uint16_t word = 100;
      SendProgress(&word);
      if (word == ProgressAbortReply) result = ResultAborted;
    }
  }
  return result;
}

}  // namespace

uint32_t SupportedMethods() { return SupportedMethodMask; }

void ExpectEntry(const EntryExpectation& expected) {
  g_expected = expected;
  g_hasExpected = true;
}

char* NextPathToken(char* text, char separator) {
  if (text != nullptr) g_tokenScan = text;
  if (g_tokenScan == nullptr) return nullptr;
  char* const token = g_tokenScan;
  char* const end = std::strchr(token, separator);
  if (end != nullptr) {
    *end = '\0';
    g_tokenScan = end + 1;
  } else {
    g_tokenScan = nullptr;
  }
  return token;
}

platform::LocalTime DecodeDosDateTime(DosDateTime d) {
  const uint32_t date = d >> 16;
  const uint32_t time = d & 0xFFFF;
  platform::LocalTime t;
  t.year = static_cast<uint16_t>((date >> 9) + 1980);
  t.month = static_cast<uint16_t>((date >> 5) & 15);
  t.day = static_cast<uint16_t>(date & 31);
  t.hour = static_cast<uint16_t>(time >> 11);
  t.minute = static_cast<uint16_t>((time >> 5) & 63);
  t.second = static_cast<uint16_t>((time & 31) * 2);
  return t;
}

void SetFileTimeFromDos(platform::FileHandle file, DosDateTime d) {
  const platform::LocalTime t = DecodeDosDateTime(d);
  // The two back ends would treat an impossible date differently (one
  // refuses it, the other rolls it over into the next month): give it to
  // neither, and the file keeps the time of its writing.
  if (!IsValidCalendarTime(t)) return;
  platform::SetLastWriteTime(file, t);
}

uint32_t ChangeFolder(const char* path) { return platform::EnterFolder(path); }

uint32_t MakeFolder(const char* path) {
  return platform::CreateOneFolder(path);
}

UnzipResult ExtractEntry(const char* archivePath, const char* outputPath,
                         uint16_t attributes, uint32_t localHeaderOffset,
                         platform::WindowHandle progressWindow,
                         int16_t progressId) {
  Session.AbortRequested = false;
  // The expectation belongs to this call alone, whatever its outcome.
  const bool checked = g_hasExpected;
  const EntryExpectation expected = g_expected;
  g_hasExpected = false;
  if (EngineIsBusy()) return ResultBusy;
  Session.InputLimit =
      checked ? static_cast<int64_t>(expected.CompressedSize) : NoLimit;
  Session.OutputLimit =
      checked ? static_cast<int64_t>(expected.UncompressedSize) : NoLimit;
  const uint64_t headerOffset = checked && expected.Zip64
                                    ? expected.LocalHeaderOffset64
                                    : uint64_t{localHeaderOffset};
  Session.BytesWritten = 0;
  Session.LimitExceeded = false;
  EngineHold hold;
  if (!hold.AllocateWindow()) return ResultReadError;

  uint32_t error = 0;
  Session.ArchiveFile = platform::OpenForReading(archivePath, &error);
  if (Session.ArchiveFile == platform::InvalidFile) return ResultReadError;

  LocalHeader header;
  UnzipResult result = ReadLocalHeader(
      headerOffset, checked ? expected.LocalHeader : nullptr, &header);
  if (result == ResultOk)
    result = AcceptEntry(checked ? &expected : nullptr, &header);
  if (result != ResultOk) return result;

  Session.BytesRead = 0;
  if (platform::SeekTo(Session.ArchiveFile, header.dataStart) != 0)
    return ResultReadError;

  char path[PathBufferSize];
  bool folderOnly = false;
  if (!MakeOutputPath(outputPath, attributes, path, &folderOnly))
    return ResultWriteError;
  PendingOutput output;
  result = CreateOutput(path, folderOnly, output.Created());
  if (result != ResultOk || folderOnly) return result;

  StartProgress(progressWindow, progressId);
  result = RunDecoder(header.method, checked, header.declaredSize);
  result = FinishEntry(result, header);
  // A failed entry takes only its own new file away.
  if (result != ResultOk) return result;
  if (!output.MoveOver(path)) return ResultWriteError;
  platform::WriteAttributes(path, attributes);
  return ResultOk;
}

}  // namespace unzip
