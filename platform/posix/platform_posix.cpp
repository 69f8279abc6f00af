// platform_posix.cpp: the platform services on Linux, with Windows semantics.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <map>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/beside.h"
#include "platform/calendar.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/posix/errors.h"
#include "platform/posix/read_ahead.h"

namespace platform {
namespace {

std::map<char, std::string>& Drives() {
  static std::map<char, std::string> drives;
  return drives;
}

TickSource g_tickSource = nullptr;

std::deque<std::function<void()>>& Queue() {
  static std::deque<std::function<void()>> queue;
  return queue;
}
std::function<void()> g_taken;
host::ProgressReceiver g_progressReceiver;
std::function<bool(int32_t)> g_keyPoll;

int g_failWriteCountdown = 0;
uint32_t g_failWriteBytes = 0;
uint32_t g_failWriteError = 0;
int g_writeCount = 0;
host::SystemWrite g_systemWrite = nullptr;
host::SystemRead g_systemRead = nullptr;
int g_failReadCountdown = 0;
uint32_t g_failReadError = 0;
int g_readCount = 0;

// Counts one ReadBytes or SeekTo call and tells whether it must fail.
bool ReadFaultDue() {
  ++g_readCount;
  return g_failReadCountdown > 0 && --g_failReadCountdown == 0;
}

host::OutputSink g_sink = host::OutputSink::ToFiles;
// The handle CreateForWriting gives while a sink is set: never a real
// descriptor, so no call can reach a file through it.
constexpr FileHandle kSinkHandle = -2;

bool SinkActive() { return g_sink != host::OutputSink::ToFiles; }

int Fd(FileHandle file) { return static_cast<int>(file); }

// The read-ahead of each file open for reading, by descriptor.
std::unordered_map<int, posix::ReadAhead>& ReadAheads() {
  static std::unordered_map<int, posix::ReadAhead> buffers;
  return buffers;
}

// The system's read (or the test's), retried when a signal cut it short.
long SystemRead(int fd, void* buffer, unsigned long count) {
  for (;;) {
    const long got = g_systemRead ? g_systemRead(fd, buffer, count)
                                  : static_cast<long>(read(fd, buffer, count));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// A file held open by HoldOpen, and which file it is.
struct HeldFile {
  int fd;
  dev_t device;
  ino_t inode;
};

// The files held open by HoldOpen, by host path.
std::map<std::string, HeldFile>& Held() {
  static std::map<std::string, HeldFile> held;
  return held;
}

// Converts a path and reports the error for an unmapped drive.
bool Translate(const char* path, std::string* hostPath) {
  if (path == nullptr) return false;
  std::string rest = path;
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.size() >= 2 && rest[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const auto it = Drives().find(letter);
    if (it == Drives().end()) return false;
    rest = rest.substr(2);
    std::string root = it->second;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (rest.empty()) rest = "/";
    if (rest[0] != '/') rest = "/" + rest;
    *hostPath = root + rest;
    return true;
  }
  *hostPath = rest;
  return true;
}

}  // namespace

namespace host {

void MapDrive(char letter, const std::string& folder) {
  const char key =
      static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (folder.empty())
    Drives().erase(key);
  else
    Drives()[key] = folder;
}

std::string ToHostPath(const char* path) {
  std::string hostPath;
  return Translate(path, &hostPath) ? hostPath : std::string();
}

void PostMessage(std::function<void()> handler) {
  Queue().push_back(std::move(handler));
}

void ClearMessages() { Queue().clear(); }

void SetProgressReceiver(ProgressReceiver receiver) {
  g_progressReceiver = std::move(receiver);
}

void SetKeyPoll(std::function<bool(int32_t)> poll) {
  g_keyPoll = std::move(poll);
}

void FailWrite(int nth, uint32_t bytesWritten, uint32_t error) {
  g_failWriteCountdown = nth;
  g_failWriteBytes = bytesWritten;
  g_failWriteError = error;
  g_writeCount = 0;
}

void SetOutputSink(OutputSink sink) { g_sink = sink; }

int WritesSinceFailWrite() { return g_writeCount; }

void SetSystemWrite(SystemWrite write) { g_systemWrite = write; }
void SetSystemRead(SystemRead read) { g_systemRead = read; }

void FailRead(int nth, uint32_t error) {
  g_failReadCountdown = nth;
  g_failReadError = error;
  g_readCount = 0;
}

int ReadsSinceFailRead() { return g_readCount; }

bool HoldOpen(const char* path) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) return false;
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) return false;
  if (fstat(fd, &info) != 0 ||
      !Held().emplace(hostPath, HeldFile{fd, info.st_dev, info.st_ino}).second)
    close(fd);
  return true;
}

void ResetHooks() {
  g_sink = OutputSink::ToFiles;
  ClearMessages();
  g_progressReceiver = nullptr;
  g_keyPoll = nullptr;
  g_failWriteCountdown = 0;
  g_failReadCountdown = 0;
  g_systemWrite = nullptr;
  g_systemRead = nullptr;
  g_tickSource = nullptr;
}

}  // namespace host

FileHandle OpenForReading(const char* path, uint32_t* error) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) {
    *error = ErrorPathNotFound;
    return InvalidFile;
  }
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  int e = errno;
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) != 0) info = {};
  const auto held = Held().find(hostPath);
  if (held != Held().end() && (fd < 0 || info.st_dev != held->second.device ||
                               info.st_ino != held->second.inode)) {
    // Another file has taken the name (or none has it): the descriptor's
    // own link opens the file held anew, with a position of its own.
    if (fd >= 0) close(fd);
    fd = open(("/proc/self/fd/" + std::to_string(held->second.fd)).c_str(),
              O_RDONLY | O_CLOEXEC);
    e = errno;
    if (fd >= 0 && fstat(fd, &info) != 0) info = {};
  }
  if (fd < 0) {
    *error = posix::FromErrno(e, hostPath);
    return InvalidFile;
  }
  // Windows refuses to open a folder as a file.
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    *error = ErrorAccessDenied;
    return InvalidFile;
  }
  ReadAheads()[fd].Forget(0);
  *error = ErrorSuccess;
  return fd;
}

namespace {

// What both ways of creating a file settle before they open: while a sink
// takes the output nothing is opened (the sink's handle is the answer), and
// a name that does not translate, or ends in a separator as a folder's
// does, is refused as Windows refuses it. True when the caller is to open
// hostPath; otherwise *answer (with *error) is what it returns.
bool BeforeCreate(const char* path, std::string* hostPath, FileHandle* answer,
                  uint32_t* error) {
  *error = ErrorSuccess;
  *answer = kSinkHandle;
  if (SinkActive()) return false;
  *answer = InvalidFile;
  if (!Translate(path, hostPath)) {
    *error = ErrorPathNotFound;
    return false;
  }
  if (!hostPath->empty() && hostPath->back() == '/') {
    struct stat info {};
    *error = stat(hostPath->c_str(), &info) == 0 ? ErrorAccessDenied
                                                 : ErrorPathNotFound;
    return false;
  }
  return true;
}

}  // namespace

FileHandle CreateForWriting(const char* path, uint32_t* error) {
  std::string hostPath;
  FileHandle answer = InvalidFile;
  if (!BeforeCreate(path, &hostPath, &answer, error)) return answer;
  const int fd =
      open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = posix::FromErrno(errno, hostPath);
    return InvalidFile;
  }
  *error = ErrorSuccess;
  return fd;
}

uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t count,
                   uint32_t* transferred) {
  *transferred = 0;
  if (ReadFaultDue()) return g_failReadError;
  auto* out = static_cast<unsigned char*>(buffer);
  const auto ahead = ReadAheads().find(Fd(file));
  if (ahead != ReadAheads().end()) {
    if (ahead->second.Read(Fd(file), SystemRead, out, count, transferred))
      return ErrorSuccess;
    return errno == EBADF ? ErrorInvalidHandle : ErrorReadFault;
  }
  while (*transferred < count) {
    const long got =
        SystemRead(Fd(file), out + *transferred, count - *transferred);
    if (got < 0) return errno == EBADF ? ErrorInvalidHandle : ErrorReadFault;
    if (got == 0) break;
    *transferred += static_cast<uint32_t>(got);
  }
  return ErrorSuccess;
}

uint32_t WriteBytes(FileHandle file, const void* buffer, uint32_t count,
                    uint32_t* transferred) {
  *transferred = 0;
  uint32_t limit = count;
  uint32_t injected = ErrorSuccess;
  ++g_writeCount;
  if (g_failWriteCountdown > 0 && --g_failWriteCountdown == 0) {
    limit = g_failWriteBytes < count ? g_failWriteBytes : count;
    injected = g_failWriteError;
  }
  if (file == kSinkHandle) {
    if (g_sink != host::OutputSink::StandardOutput) {
      *transferred = limit;
      return injected;
    }
    file = STDOUT_FILENO;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (*transferred < limit) {
    const ssize_t put =
        g_systemWrite
            ? static_cast<ssize_t>(g_systemWrite(Fd(file), in + *transferred,
                                                 limit - *transferred))
            : write(Fd(file), in + *transferred, limit - *transferred);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) return ErrorInvalidHandle;
      return errno == ENOSPC || errno == EDQUOT || errno == EFBIG
                 ? ErrorDiskFull
                 : ErrorWriteFault;
    }
    // Nothing written and no error: the device takes no more. Trying
    // again would loop for ever, so it is a failed write.
    if (put == 0) return ErrorWriteFault;
    *transferred += static_cast<uint32_t>(put);
  }
  return injected;
}

uint32_t SeekTo(FileHandle file, int64_t position) {
  if (ReadFaultDue()) return g_failReadError;
  if (position < 0) return ErrorNegativeSeek;
  const auto ahead = ReadAheads().find(Fd(file));
  if (ahead != ReadAheads().end() && ahead->second.SeekWithin(position))
    return ErrorSuccess;
  if (lseek(Fd(file), static_cast<off_t>(position), SEEK_SET) < 0) {
    if (ahead != ReadAheads().end()) ahead->second.Forget(-1);
    return errno == EBADF ? ErrorInvalidHandle : ErrorInvalidParameter;
  }
  if (ahead != ReadAheads().end()) ahead->second.Forget(position);
  return ErrorSuccess;
}

int64_t PositionOf(FileHandle file) {
  const auto position = static_cast<int64_t>(lseek(Fd(file), 0, SEEK_CUR));
  const auto ahead = ReadAheads().find(Fd(file));
  if (position < 0 || ahead == ReadAheads().end()) return position;
  return position - ahead->second.Unread();
}

int64_t SizeOf(FileHandle file) {
  struct stat info {};
  if (fstat(Fd(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

void Close(FileHandle file) {
  if (file == InvalidFile || file == kSinkHandle) return;
  ReadAheads().erase(Fd(file));
  close(Fd(file));
}

uint32_t RemoveFile(const char* path) {
  if (SinkActive()) return ErrorSuccess;  // nothing was created
  std::string hostPath;
  if (!Translate(path, &hostPath)) return ErrorPathNotFound;
  struct stat info {};
  if (stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return ErrorAccessDenied;
  return unlink(hostPath.c_str()) == 0 ? ErrorSuccess
                                       : posix::FromErrno(errno, hostPath);
}

FileHandle CreateNewOutput(const char* path, std::string* created,
                           uint32_t* error) {
  created->clear();
  std::string hostPath;
  FileHandle answer = InvalidFile;
  if (!BeforeCreate(path, &hostPath, &answer, error)) return answer;
  // O_EXCL takes no name where anything stands, a dangling link included,
  // and O_NOFOLLOW refuses a link in the last place in any case.
  constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(hostPath.c_str(), kNew, 0644);
  if (fd >= 0) {
    *created = path;
    *error = ErrorSuccess;
    return fd;
  }
  int e = errno;
  static const auto processId = static_cast<uint32_t>(getpid());
  static uint32_t number = TickCount();
  for (int attempt = 0; attempt < beside::MaxAttempts; ++attempt) {
    // Taken, by a file or a link: another name.
    if (e != EEXIST && e != ELOOP) {
      *error = posix::FromErrno(e, hostPath);
      return InvalidFile;
    }
    const std::string name = beside::TemporaryName(path, processId, number++);
    Translate(name.c_str(), &hostPath);
    fd = open(hostPath.c_str(), kNew, 0644);
    e = errno;
    if (fd >= 0) {
      *created = name;
      *error = ErrorSuccess;
      return fd;
    }
  }
  *error = ErrorFileExists;
  return InvalidFile;
}

uint32_t ReplaceWith(const char* created, const char* path) {
  if (SinkActive() || std::strcmp(created, path) == 0) return ErrorSuccess;
  std::string from, to;
  if (!Translate(created, &from) || !Translate(path, &to))
    return ErrorPathNotFound;
  if (rename(from.c_str(), to.c_str()) == 0) return ErrorSuccess;
  return posix::FromErrno(errno, to);
}

bool NameIsTaken(const char* path) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) return false;
  struct stat info {};
  return lstat(hostPath.c_str(), &info) == 0;
}

uint32_t CreateOneFolder(const char* path) {
  if (SinkActive()) return ErrorAccessDenied;
  std::string hostPath;
  if (!Translate(path, &hostPath)) return ErrorPathNotFound;
  if (mkdir(hostPath.c_str(), 0755) == 0) return ErrorSuccess;
  return posix::FromErrno(errno, hostPath, posix::Operation::MakeFolder);
}

uint32_t EnterFolder(const char* path) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) return ErrorPathNotFound;
  if (hostPath.empty()) return ErrorPathNotFound;
  if (chdir(hostPath.c_str()) == 0) return ErrorSuccess;
  return posix::FromErrno(errno, hostPath, posix::Operation::EnterFolder);
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

uint32_t ReadAttributes(const char* path) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) return InvalidAttributes;
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0) return InvalidAttributes;
  uint32_t attributes =
      S_ISDIR(info.st_mode) ? AttributeFolder : AttributeArchive;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= AttributeReadOnly;
  return attributes;
}

uint32_t WriteAttributes(const char* path, uint32_t attributes) {
  if (SinkActive()) return ErrorSuccess;
  std::string hostPath;
  if (!Translate(path, &hostPath)) return ErrorPathNotFound;
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0)
    return posix::FromErrno(errno, hostPath);
  // Only the read-only bit has a POSIX counterpart.
  mode_t mode = info.st_mode & 07777;
  if (attributes & AttributeReadOnly)
    mode &= ~mode_t{0222};
  else
    mode |= S_IWUSR;
  // Most files already have the mode asked for: spare the second walk of
  // the path.
  if (mode == (info.st_mode & 07777)) return ErrorSuccess;
  return chmod(hostPath.c_str(), mode) == 0 ? ErrorSuccess
                                            : posix::FromErrno(errno, hostPath);
}

namespace {

// mktime looks at the zone's file again on every call (one stat each), and
// the entries of an archive mostly share a few times: the last conversion
// is kept, with the zone (TZ) it was made in.
struct LastConversion {
  bool made = false;
  LocalTime time{};
  std::string zone;
  bool zoneSet = false;
  std::time_t when = 0;

  bool Answers(const LocalTime& t, const char* tz) const {
    return made && t.year == time.year && t.month == time.month &&
           t.day == time.day && t.hour == time.hour &&
           t.minute == time.minute && t.second == time.second &&
           zoneSet == (tz != nullptr) && (tz == nullptr || zone == tz);
  }
};

}  // namespace

// The local time is read as LocalToSeconds reads it: with the offset in
// force at that date.
uint32_t SetLastWriteTime(FileHandle file, const LocalTime& time) {
  if (file == kSinkHandle) return ErrorSuccess;
  static LastConversion last;
  const char* const tz = std::getenv("TZ");
  if (!last.Answers(time, tz)) {
    std::time_t when = 0;
    if (!LocalToSeconds(time, &when)) return ErrorInvalidParameter;
    last = {true, time, tz ? tz : "", tz != nullptr, when};
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = last.when;
  times[1].tv_nsec = 0;
  return futimens(Fd(file), times) == 0 ? ErrorSuccess : ErrorInvalidHandle;
}

uint32_t GetLastWriteTime(const char* path, LocalTime* time) {
  std::string hostPath;
  if (!Translate(path, &hostPath)) return ErrorPathNotFound;
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0)
    return posix::FromErrno(errno, hostPath);
  std::tm calendar{};
  const std::time_t when = info.st_mtime;
  localtime_r(&when, &calendar);
  time->year = static_cast<uint16_t>(calendar.tm_year + 1900);
  time->month = static_cast<uint16_t>(calendar.tm_mon + 1);
  time->day = static_cast<uint16_t>(calendar.tm_mday);
  time->hour = static_cast<uint16_t>(calendar.tm_hour);
  time->minute = static_cast<uint16_t>(calendar.tm_min);
  time->second = static_cast<uint16_t>(calendar.tm_sec);
  return ErrorSuccess;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

uint32_t TickCount() {
  if (g_tickSource) return g_tickSource();
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SetTickSource(TickSource source) { g_tickSource = source; }

bool FindOwnResource(const char*, int, const void** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  return false;
}

bool TakeMessage(Message*) {
  if (Queue().empty()) return false;
  g_taken = std::move(Queue().front());
  Queue().pop_front();
  return true;
}

bool HandleDialogMessage(WindowHandle, Message*) { return false; }

void DispatchTaken(Message*) {
  auto handler = std::move(g_taken);
  g_taken = nullptr;
  if (handler) handler();
}

void SendProgressMessage(WindowHandle window, int32_t id, uint16_t* percent) {
  if (g_progressReceiver) g_progressReceiver(window, id, percent);
}

bool KeyIsDown(int32_t virtualKey) {
  return g_keyPoll ? g_keyPoll(virtualKey) : false;
}

}  // namespace platform
