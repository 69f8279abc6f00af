// unzip.h: the engine's entry point, ExtractEntry, and its small helpers.
//
// ExtractEntry extracts one entry, found by the offset of its local header,
// into one output file: it reads the header, refuses what the engine cannot
// handle, creates the output (and the folders on its path), runs the
// method's decoder, checks the CRC-32, and on success gives the file the
// entry's time and the caller's attributes. A failed entry leaves no output
// file. One extraction runs at a time: the engine pumps the thread's
// messages while it works, and a call made from a pumped message is refused
// with ResultBusy.
// Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
#pragma once

#include <cstdint>

#include "archive/packdefs.h"
#include "platform/platform.h"

namespace unzip {

using packdefs::DosDateTime;
using packdefs::UnzipResult;

// Bit i set: method i has a decoder (0 to 6 and 8).
inline constexpr uint32_t SupportedMethodMask = 0x17F;

// A flag left set with no extraction running (one that never finished) is
// dropped this long after the last message pump.
inline constexpr uint32_t BusyStaleMs = 30000;

// Progress messages carry the percent in a 16-bit word; a receiver that
// stores this value there asks the extraction to stop.
inline constexpr uint16_t ProgressAbortReply = 0xFFFF;

// Extracts the entry whose local header is at localHeaderOffset into
// outputPath (at most 259 characters; '\' or '/' separate). A path ending in
// a separator, or attributes with the folder bit 0x10, make the output a
// folder. With a progressWindow the window receives WM_COMMAND progress
// messages with progressId; without one, progressId is the virtual key that,
// held down, asks for abort (0 for none).
UnzipResult ExtractEntry(const char* archivePath, const char* outputPath,
                         uint16_t attributes, uint32_t localHeaderOffset,
                         platform::WindowHandle progressWindow,
                         int16_t progressId);

// What the archive's central directory says of an entry. A caller that has
// it passes it to ExpectEntry right before ExtractEntry; that one call then
// refuses with ResultBadArchive an entry whose local header disagrees on the
// method or on encryption (flag bit 0), and an entry whose data would need
// more than CompressedSize bytes of input or give more than
// UncompressedSize bytes of output, with or without a data descriptor. The
// output is never written past UncompressedSize. A call not preceded by
// ExpectEntry trusts the local header alone, as it always did. A caller
// that has just read the entry's 30-byte local header from the archive may
// hand it over in LocalHeader (it must stay valid for the call), which
// spares reading it again.
//
// An entry whose directory record had a Zip64 field (Zip64 true) is found
// at LocalHeaderOffset64, whatever the offset argument says, and the
// 0xFFFFFFFF sizes of its local header give way to the ones here. Sizes of
// 2 GB and more are taken by the stored copy and inflate only; an entry of
// another method that large is refused with ResultUnsupported.
struct EntryExpectation {
  uint64_t CompressedSize;
  uint64_t UncompressedSize;
  uint16_t Method;
  uint16_t Flags;
  const uint8_t* LocalHeader = nullptr;
  bool Zip64 = false;
  uint64_t LocalHeaderOffset64 = 0;
  // The directory's time, taken where the local header leaves its own 0
  // (as writers that put everything after the data may).
  DosDateTime ModifiedTime = 0;
};
void ExpectEntry(const EntryExpectation& expected);

// The mask of methods with a decoder.
uint32_t SupportedMethods();

// Splits text in place at separator: a non-null text starts a new scan,
// nullptr continues the last one. Returns the next token (possibly empty)
// or nullptr when the text is used up.
char* NextPathToken(char* text, char separator);

// The calendar fields of a DOS date and time (seconds in steps of 2).
platform::LocalTime DecodeDosDateTime(DosDateTime d);

// Gives an open file the DOS time as its last-write time, read as local
// time. An invalid calendar time is not applied. Failures are ignored.
void SetFileTimeFromDos(platform::FileHandle file, DosDateTime d);

// Make the path the current folder / create one folder. 0 on success, else
// the system's error number.
uint32_t ChangeFolder(const char* path);
uint32_t MakeFolder(const char* path);

}  // namespace unzip
