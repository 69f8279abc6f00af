// platform_win32.cpp: the platform services over the real Win32 API.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#include <windows.h>

#include <cstring>

#include "platform/beside.h"
#include "platform/platform.h"

namespace platform {
namespace {

// FileHandle carries the HANDLE's bits unchanged, so H only casts it back; F below is the one
// place where the system's failure value becomes InvalidFile.
HANDLE H(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle F(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? InvalidFile
                                        : reinterpret_cast<FileHandle>(handle);
}

// Null means TickCount asks GetTickCount; a function given to SetTickSource answers instead.
TickSource g_tickSource = nullptr;

// Message is opaque storage that AsMsg reinterprets as a MSG in place; this check stops any build
// where a MSG would overrun that storage.
static_assert(sizeof(MSG) <= sizeof(Message::storage),
              "Message must hold a MSG");

MSG* AsMsg(Message* message) {
  return reinterpret_cast<MSG*>(message->storage);
}

}  // namespace

// Others may still read and write the file while it is open; *error holds GetLastError only on
// failure, ErrorSuccess otherwise.
FileHandle OpenForReading(const char* path, uint32_t* error) {
  const HANDLE handle =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ErrorSuccess;
  return F(handle);
}

// CREATE_ALWAYS truncates an existing file to zero bytes or makes a new one; other openers may
// only read it meanwhile.
FileHandle CreateForWriting(const char* path, uint32_t* error) {
  const HANDLE handle =
      CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ErrorSuccess;
  return F(handle);
}

// *transferred is set even when ReadFile fails, so the bytes read before an error come back with
// its code; success with 0 bytes is the end of the file.
uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t count,
                   uint32_t* transferred) {
  DWORD got = 0;
  const BOOL ok = ReadFile(H(file), buffer, count, &got, nullptr);
  *transferred = got;
  return ok ? ErrorSuccess : GetLastError();
}

uint32_t WriteBytes(FileHandle file, const void* buffer, uint32_t count,
                    uint32_t* transferred) {
  DWORD put = 0;
  const BOOL ok = WriteFile(H(file), buffer, count, &put, nullptr);
  *transferred = put;
  return ok ? ErrorSuccess : GetLastError();
}

// A negative position is refused before any system call, with ErrorNegativeSeek rather than a
// system code; positions count from the file's start.
uint32_t SeekTo(FileHandle file, int64_t position) {
  if (position < 0) return ErrorNegativeSeek;
  LARGE_INTEGER to;
  to.QuadPart = position;
  return SetFilePointerEx(H(file), to, nullptr, FILE_BEGIN) ? ErrorSuccess
                                                            : GetLastError();
}

// Moving by zero from FILE_CURRENT reports the position without changing it.
int64_t PositionOf(FileHandle file) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER at;
  if (!SetFilePointerEx(H(file), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

int64_t SizeOf(FileHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(H(file), &size) ? size.QuadPart : -1;
}

void Close(FileHandle file) {
  if (file != InvalidFile) CloseHandle(H(file));
}

uint32_t RemoveFile(const char* path) {
  return DeleteFileA(path) ? ErrorSuccess : GetLastError();
}

// Creates path only where nothing stands yet; otherwise it tries names from beside::TemporaryName,
// so *created names the file actually opened and stays empty on failure, and ReplaceWith later
// moves it over path.
FileHandle CreateNewOutput(const char* path, std::string* created,
                           uint32_t* error) {
  created->clear();
  // A name ending in a separator names a folder, never a file.
  const size_t length = std::strlen(path);
  // For example "C:\out\" gives ERROR_ACCESS_DENIED when that folder exists and
  // ERROR_PATH_NOT_FOUND when nothing answers to it.
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/')) {
    *error = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES
                 ? ERROR_ACCESS_DENIED
                 : ERROR_PATH_NOT_FOUND;
    return InvalidFile;
  }
  // CREATE_NEW takes no name where anything stands (a file, a link, a
  // reparse point): nothing is opened through.
  const auto createNew = [](const char* name) {
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = createNew(path);
  if (handle != INVALID_HANDLE_VALUE) {
    *created = path;
    *error = ErrorSuccess;
    return F(handle);
  }
  // The error is read straight after each create, before another call can overwrite it.
  DWORD e = GetLastError();
  // Both statics last for the process, so number keeps counting across calls and a later call does
  // not retry names an earlier one tried.
  static const auto processId = static_cast<uint32_t>(GetCurrentProcessId());
  static uint32_t number = GetTickCount();
  for (int attempt = 0; attempt < beside::MaxAttempts; ++attempt) {
    // Only a clash with an existing name is retried; any other failure, such as a missing folder,
    // returns at once with its own code. With every tried name taken, the loop runs
    // beside::MaxAttempts times and ends with ErrorFileExists.
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
      *error = e;
      return InvalidFile;
    }
    const std::string name = beside::TemporaryName(path, processId, number++);
    handle = createNew(name.c_str());
    e = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      *created = name;
      *error = ErrorSuccess;
      return F(handle);
    }
  }
  *error = ErrorFileExists;
  return InvalidFile;
}

uint32_t ReplaceWith(const char* created, const char* path) {
  // Equal names mean CreateNewOutput opened path itself, so there is nothing to move.
  if (std::strcmp(created, path) == 0) return ErrorSuccess;
  // The move renames the entry at path away: a link or reparse point there
  // is replaced, not followed.
  return MoveFileExA(created, path, MOVEFILE_REPLACE_EXISTING) ? ErrorSuccess
                                                               : GetLastError();
}

bool NameIsTaken(const char* path) {
  // The attributes of a link or reparse point are its own.
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

uint32_t CreateOneFolder(const char* path) {
  return CreateDirectoryA(path, nullptr) ? ErrorSuccess : GetLastError();
}

uint32_t EnterFolder(const char* path) {
  return SetCurrentDirectoryA(path) ? ErrorSuccess : GetLastError();
}

std::string CurrentFolder() {
  // A path longer than the buffer makes n the size needed, at least sizeof buffer, and comes back
  // empty, as does a failure (n is 0).
  char buffer[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// A missing or unreadable path comes back as INVALID_FILE_ATTRIBUTES unchanged.
uint32_t ReadAttributes(const char* path) { return GetFileAttributesA(path); }

uint32_t WriteAttributes(const char* path, uint32_t attributes) {
  return SetFileAttributesA(path, attributes) ? ErrorSuccess : GetLastError();
}

// The local time is read with the offset in force now, whatever its date,
// as LocalFileTimeToFileTime does: a summer date stamped in winter is one
// hour off its own offset, as the system's own tools leave it.
uint32_t SetLastWriteTime(FileHandle file, const LocalTime& time) {
  // Zeroed first so that the milliseconds are 0 and no stray field reaches the conversion.
  SYSTEMTIME calendar{};
  calendar.wYear = time.year;
  calendar.wMonth = time.month;
  calendar.wDay = time.day;
  calendar.wHour = time.hour;
  calendar.wMinute = time.minute;
  calendar.wSecond = time.second;
  FILETIME local;
  FILETIME utc;
  // An impossible date, such as month 13, fails here with the system's code.
  if (!SystemTimeToFileTime(&calendar, &local)) return GetLastError();
  if (!LocalFileTimeToFileTime(&local, &utc)) return GetLastError();
  // Only the last-write time changes; the null pointers leave the creation and access times alone.
  return SetFileTime(H(file), nullptr, nullptr, &utc) ? ErrorSuccess
                                                      : GetLastError();
}

// The same present-offset rule as SetLastWriteTime, in reverse.
uint32_t GetLastWriteTime(const char* path, LocalTime* time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
    return GetLastError();
  FILETIME local;
  SYSTEMTIME calendar;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToSystemTime(&local, &calendar))
    return GetLastError();
  time->year = calendar.wYear;
  time->month = calendar.wMonth;
  time->day = calendar.wDay;
  time->hour = calendar.wHour;
  time->minute = calendar.wMinute;
  time->second = calendar.wSecond;
  return ErrorSuccess;
}

namespace {

unsigned long SystemTempPath(unsigned long size, char* buffer) {
  return GetTempPathA(size, buffer);
}

// SetTempPathSource can replace this; a null source restores GetTempPathA.
TempPathSource g_tempPath = SystemTempPath;

}  // namespace

void SetTempPathSource(TempPathSource source) {
  g_tempPath = source ? source : SystemTempPath;
}

std::string TempFolder() {
  // Example: a 1500-character path first answers 1501, its size with the terminator; the string
  // grows to 1501 and the second answer, 1500, is the length that resize keeps.
  std::string folder(1024, '\0');
  unsigned long n =
      g_tempPath(static_cast<unsigned long>(folder.size()), folder.data());
  if (n >= folder.size()) {
    // The buffer was too small and n is the size needed, not a length:
    // ask again with that; a path that still does not fit reads as none.
    folder.assign(n, '\0');
    const unsigned long again =
        g_tempPath(static_cast<unsigned long>(folder.size()), folder.data());
    // A path that grew between the two calls answers a size again, which is read as no folder.
    n = again < folder.size() ? again : 0;
  }
  folder.resize(n);
  return folder;
}

uint32_t TickCount() { return g_tickSource ? g_tickSource() : GetTickCount(); }

void SetTickSource(TickSource source) { g_tickSource = source; }

bool FindOwnResource(const char* type, int id, const void** data,
                     uint32_t* size) {
  *data = nullptr;
  *size = 0;
  // The resource lies in the running executable's own image; the locked pointer is never freed and
  // stays valid while that image is loaded.
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!info) return false;
  const HGLOBAL loaded = LoadResource(module, info);
  const void* locked = loaded ? LockResource(loaded) : nullptr;
  if (!locked) return false;
  *data = locked;
  *size = SizeofResource(module, info);
  return true;
}

// Never waits: false at once on an empty queue; PM_REMOVE takes the message so DispatchTaken
// handles it once.
bool TakeMessage(Message* message) {
  return PeekMessageA(AsMsg(message), nullptr, 0, 0, PM_REMOVE) != 0;
}

bool HandleDialogMessage(WindowHandle window, Message* message) {
  return IsDialogMessageA(reinterpret_cast<HWND>(window), AsMsg(message)) != 0;
}

// TranslateMessage posts the WM_CHAR of a key message before it is dispatched.
void DispatchTaken(Message* message) {
  TranslateMessage(AsMsg(message));
  DispatchMessageA(AsMsg(message));
}

// SendMessage runs the window's handler before returning, so the handler may read or write
// *percent through lParam; id rides in WPARAM, sign-extended through INT_PTR.
void SendProgressMessage(WindowHandle window, int32_t id, uint16_t* percent) {
  SendMessageA(reinterpret_cast<HWND>(window), WM_COMMAND,
               static_cast<WPARAM>(static_cast<INT_PTR>(id)),
               reinterpret_cast<LPARAM>(percent));
}

// Bit 15 of GetAsyncKeyState is set while the key is held; the low bit, pressed since the last
// call, is ignored.
bool KeyIsDown(int32_t virtualKey) {
  return (static_cast<uint16_t>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

}  // namespace platform
