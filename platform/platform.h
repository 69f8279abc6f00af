// platform.h: the operating-system services that the portable code calls.
//
// The portable layers (archive, unzip, text) speak Windows: paths use '\'
// (the POSIX back end also accepts '/'), a path may start with a drive
// letter, names are single-byte strings and failures are the system's error
// numbers. platform/win32 is the real API; platform/posix reproduces these
// semantics on Linux so that the same engine and tests run on both.
//
// No routine here throws. Each one that can fail returns the system's error
// number (0 for success), the value Windows' GetLastError would give.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Windows error numbers the portable code relies on. The POSIX back end maps
// errno onto these in one place (posix/errors.cpp).
inline constexpr uint32_t ErrorSuccess = 0;
inline constexpr uint32_t ErrorFileNotFound = 2;
inline constexpr uint32_t ErrorPathNotFound = 3;
inline constexpr uint32_t ErrorTooManyOpenFiles = 4;
inline constexpr uint32_t ErrorAccessDenied = 5;
inline constexpr uint32_t ErrorInvalidHandle = 6;
inline constexpr uint32_t ErrorWriteFault = 29;
inline constexpr uint32_t ErrorReadFault = 30;
inline constexpr uint32_t ErrorHandleEof = 38;
inline constexpr uint32_t ErrorFileExists = 80;
inline constexpr uint32_t ErrorInvalidParameter = 87;
inline constexpr uint32_t ErrorDiskFull = 112;
inline constexpr uint32_t ErrorInvalidName = 123;
inline constexpr uint32_t ErrorDirNotEmpty = 145;
inline constexpr uint32_t ErrorAlreadyExists = 183;
inline constexpr uint32_t ErrorFilenameTooLong = 206;
inline constexpr uint32_t ErrorNotAFolder = 267;  // entering a file
inline constexpr uint32_t ErrorNegativeSeek = 131;

// File attribute bits, as Windows numbers them.
inline constexpr uint32_t AttributeReadOnly = 0x01;
inline constexpr uint32_t AttributeHidden = 0x02;
inline constexpr uint32_t AttributeSystem = 0x04;
inline constexpr uint32_t AttributeFolder = 0x10;
inline constexpr uint32_t AttributeArchive = 0x20;
inline constexpr uint32_t AttributeNormal = 0x80;
inline constexpr uint32_t InvalidAttributes = 0xFFFFFFFFu;

// An open file. Wide enough for a Win32 HANDLE on both widths.
using FileHandle = std::intptr_t;
inline constexpr FileHandle InvalidFile = -1;

// ---- Files ---------------------------------------------------------------

// Opens an existing file for reading; other readers and writers may keep it
// open too. Returns InvalidFile and sets *error on failure.
FileHandle OpenForReading(const char* path, uint32_t* error);

// Creates a file for writing, truncating one that exists.
FileHandle CreateForWriting(const char* path, uint32_t* error);

// Reads up to count bytes at the current position. *transferred receives the
// bytes actually read (0 at the end of the file, which is not an error).
uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t count,
                   uint32_t* transferred);

// Writes count bytes at the current position; *transferred receives the
// bytes actually written, which is short when the disk fills.
uint32_t WriteBytes(FileHandle file, const void* buffer, uint32_t count,
                    uint32_t* transferred);

// Moves the position to an absolute offset from the start of the file.
// Negative offsets fail with ErrorNegativeSeek; offsets past the end are
// allowed (a later read gets 0 bytes).
uint32_t SeekTo(FileHandle file, int64_t position);

// Current position, or -1 on failure.
int64_t PositionOf(FileHandle file);

// Size in bytes, or -1 on failure.
int64_t SizeOf(FileHandle file);

void Close(FileHandle file);

uint32_t RemoveFile(const char* path);

// ---- Outputs that never go through what stands at their name --------------
//
// An output never writes through what already stands at its name (a link,
// a hard link shared with a file elsewhere, the archive being read). A free
// name is created new and exclusively; a taken one gets the file written
// under a temporary name in the same folder, which is then moved over it
// in one step: the entry there is replaced, and nothing it points to is
// followed. A failed output removes only the file it created.

// Creates a new file for writing, exclusively and without following a
// link: at path itself when nothing stands there, else under a fresh
// temporary name in its folder (a name that is taken is passed over for the
// next). *created receives the path of the file made, in the form path has
// (path itself, or the temporary). Nothing at path is opened. Fails as
// creating path would (ErrorPathNotFound for a missing folder).
FileHandle CreateNewOutput(const char* path, std::string* created,
                           uint32_t* error);

// Moves the closed file at created over path, replacing whatever entry
// stands there (a link is replaced, never followed; a folder is not). When
// created is path itself there is nothing to move.
uint32_t ReplaceWith(const char* created, const char* path);

// True when anything stands at the name: a file, a folder, or a link,
// dangling or not (the link itself counts, not what it points to).
bool NameIsTaken(const char* path);

// ---- Folders and attributes ----------------------------------------------

// Creates one folder level (the parent must exist).
uint32_t CreateOneFolder(const char* path);

// Makes the path the process's current folder.
uint32_t EnterFolder(const char* path);

// The process's current folder, in the platform's own form (Windows form on
// Windows, a host path on POSIX).
std::string CurrentFolder();

// Attribute bits of a file or folder, InvalidAttributes when it is missing.
uint32_t ReadAttributes(const char* path);

uint32_t WriteAttributes(const char* path, uint32_t attributes);

// A calendar time as the local clock shows it.
struct LocalTime {
  uint16_t year;    // e.g. 1994
  uint16_t month;   // 1..12
  uint16_t day;     // 1..31
  uint16_t hour;    // 0..23
  uint16_t minute;  // 0..59
  uint16_t second;  // 0..59
};

// Sets the last-write time of an open file from a local calendar time,
// converted to UTC as the system does. Creation and access times stay.
uint32_t SetLastWriteTime(FileHandle file, const LocalTime& time);

// Reads the last-write time of a file back as a local calendar time.
uint32_t GetLastWriteTime(const char* path, LocalTime* time);

// ---- Process ---------------------------------------------------------------

// The user's temporary folder with its trailing separator, or "" on failure.
std::string TempFolder();

#if defined(_WIN32)
// The system call TempFolder asks (GetTempPathA's contract: the length
// written, or the size needed when the buffer is too small, 0 on failure);
// tests put a fake in its place, nullptr restores the real one.
using TempPathSource = unsigned long (*)(unsigned long size, char* buffer);
void SetTempPathSource(TempPathSource source);
#endif

// Milliseconds since system start, wrapping at 2^32. Tests can replace the
// source (SetTickSource) to move time without sleeping.
uint32_t TickCount();
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);  // nullptr restores the real clock

// The module's own resource of a string type and integer id (Windows only;
// the POSIX back end has none). Returns false when it is not there, with
// data null and size 0.
bool FindOwnResource(const char* type, int id, const void** data,
                     uint32_t* size);

// ---- Messages (the engine's pump and progress report) ---------------------

// A window handle, carried at the platform's full width.
using WindowHandle = std::uintptr_t;

// One message taken from the thread's queue. Opaque storage, large enough
// for a Win32 MSG on both widths.
struct Message {
  alignas(8) unsigned char storage[64];
};

// Takes the next pending message of the thread, if any (PM_REMOVE, no
// filter). Returns false when the queue is empty.
bool TakeMessage(Message* message);

// Gives the message to the dialog keyboard handling of a window; true when
// it was handled there.
bool HandleDialogMessage(WindowHandle window, Message* message);

// Translates and dispatches a message taken by TakeMessage.
void DispatchTaken(Message* message);

// Sends WM_COMMAND synchronously with wParam = id (sign-extended) and
// lParam = the address of the percent word; the receiver may write 0xFFFF
// there before it returns.
void SendProgressMessage(WindowHandle window, int32_t id, uint16_t* percent);

// True when the virtual key is held down now.
bool KeyIsDown(int32_t virtualKey);

}  // namespace platform
