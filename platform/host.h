// host.h: seams of the POSIX back end that tests and host tools set.
//
// On Linux there is no message queue, no window and no drive letter. These
// hooks stand in for them so the engine's pump, progress report and paths
// can be exercised on the host exactly as under Windows.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::host {

// Maps a drive letter ('C', any case) to a host folder, so "C:\a\b" becomes
// "<folder>/a/b". An empty folder removes the mapping. Paths on an unmapped
// drive fail with ErrorPathNotFound.
void MapDrive(char letter, const std::string& folder);

// Turns a Windows-form path into the host path the back end would use.
std::string ToHostPath(const char* path);

// A pending "message": TakeMessage pops it, DispatchTaken runs it.
void PostMessage(std::function<void()> handler);
void ClearMessages();

// Receives progress messages (window, id, percent word). Without a receiver
// SendProgressMessage does nothing.
using ProgressReceiver =
    std::function<void(std::uintptr_t, int32_t, uint16_t*)>;
void SetProgressReceiver(ProgressReceiver receiver);

// Answers KeyIsDown; without a hook every key is up.
void SetKeyPoll(std::function<bool(int32_t)> poll);

// Makes the Nth WriteBytes call from now (1 = the next) write only
// `bytesWritten` bytes and report `error`; 0 disables the fault.
void FailWrite(int nth, uint32_t bytesWritten, uint32_t error);

// Where files created for writing go. With a sink other than ToFiles the
// back end touches no file system at all while writing output:
// CreateForWriting opens nothing (whatever the path) and hands out a handle
// whose bytes are dropped (Discard) or written to standard output
// (StandardOutput); closing it, giving it a time, and removing a file or
// folder or changing the attributes of any path do nothing, and no folder
// is made. A test of
// an archive or a copy to a pipe can then run the engine unchanged without
// leaving a file anywhere, and never delete one it did not create.
enum class OutputSink { ToFiles, Discard, StandardOutput };
void SetOutputSink(OutputSink sink);

// The WriteBytes calls made since the last FailWrite call, so that a test
// can count the writes of a clean run and then fail each one of them.
int WritesSinceFailWrite();

// Makes the Nth ReadBytes or SeekTo call from now (1 = the next) fail with
// `error`, reading or moving nothing; 0 disables the fault.
void FailRead(int nth, uint32_t error);

// The ReadBytes and SeekTo calls made since the last FailRead call.
int ReadsSinceFailRead();

// Replaces the system's write() under WriteBytes (nullptr restores it), so
// a test can play a device that misbehaves, e.g. one that takes nothing.
using SystemWrite = long (*)(int fd, const void* buffer, unsigned long count);
void SetSystemWrite(SystemWrite write);

// Replaces the system's read() under ReadBytes (nullptr restores it), so a
// benchmark can serve an archive from memory and time the decoders alone.
using SystemRead = long (*)(int fd, void* buffer, unsigned long count);
void SetSystemRead(SystemRead read);

// Holds the file at path open for the rest of the process: every later
// OpenForReading of that path opens the file held, even once another file
// has taken its name. False when it cannot be opened (nothing is held).
bool HoldOpen(const char* path);

// Clears every hook above (drive mappings stay; the sink goes back to
// ToFiles).
void ResetHooks();

}  // namespace platform::host
